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
    // Keeps the state without touching the widgets, for a step that no one can see before
    // window events next run: moving a QProgressBar costs a style query and an accessibility
    // event each time, and steps come thousands of times a second. ShowDisplay brings the
    // widgets up to date; it must run before events do.
    void KeepDisplay(const ProgressDisplay& display);
    void ShowDisplay();

    QLabel* WsLabel1 = nullptr;
    QLabel* FileBeingZipped = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

private:
    // What the widgets show, or will show at the next ShowDisplay when m_widgetsBehind. The
    // bar's step lives only here: QProgressBar has none of its own.
    ProgressDisplay m_display;
    bool m_widgetsBehind = false;
};
