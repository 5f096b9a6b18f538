#pragma once
// The progress window: the name of the file being added, a progress bar and Cancel. Shown
// without being modal while the archive is made; its close box only hides it, and Escape does
// nothing.

#include "dialogbase.h"
#include "progresslogic.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TMsgForm : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget* parent = nullptr);
    ~TMsgForm() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void Button1Click();

    // The label and the bar as the progress arithmetic sees them, and back.
    ProgressDisplay Display() const;
    void SetDisplay(const ProgressDisplay& display);

    QLabel* WsLabel1 = nullptr;
    QLabel* FileBeingZipped = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

private:
    // QProgressBar has no step of its own.
    int m_step = 10;
};
