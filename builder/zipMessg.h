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
    // Keeps the state without touching the widgets, for a report that is not to be painted
    // before the display is next due: moving a QProgressBar costs a style query and an
    // accessibility event each time, a new label a layout, and reports come thousands of times
    // a second. ShowDisplay brings the widgets up to date; a message box that opens over the
    // window does too, so that the window shows where the work stands while the box waits.
    void KeepDisplay(const ProgressDisplay& display);
    void ShowDisplay();

    QLabel* WsLabel1 = nullptr;
    QLabel* FileBeingZipped = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    // What the widgets show, or will show at the next ShowDisplay when m_widgetsBehind. The
    // bar's step lives only here: QProgressBar has none of its own.
    ProgressDisplay m_display;
    bool m_widgetsBehind = false;
};
