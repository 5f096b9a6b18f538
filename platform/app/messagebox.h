#pragma once
// The one way the programs show a message box. Tests script the answers and read what was shown
// through MessageScript, so no test ever waits on a modal box.

#include <QFlags>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

enum class MsgKind { Error, Warning, Information, Confirmation, Plain };

enum class MsgButton { OK = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

// What the user answered; None when the box was closed without a button (no Escape answer).
enum class ModalResult { None, OK, Cancel, Yes, No };

struct MessageRequest {
    QString caption;
    QString text;
    MsgKind kind = MsgKind::Plain;
    MsgButtons buttons = MsgButton::OK;
    // The button that Enter presses.
    MsgButton defaultButton = MsgButton::OK;
    // The answer Escape gives; None: Escape does nothing. The close box answers as the
    // default button does.
    ModalResult escapeResult = ModalResult::None;
    // Button captions other than the platform's, for the German wizard. Empty: the platform's.
    QString yesText, noText, okText, cancelText;
};

// Shows the box modally over the active window and returns the answer. The text wraps at its
// spaces, and within a word too wide for the box (a path), so all of it shows on the screen.
// Test hook for runs of the real programs: when the environment variable QB_TEST_MESSAGE_LOG
// names a file, no box is shown; a line "kind<TAB>caption<TAB>text" is appended to that file
// (UTF-8; backslash and line feed in the text written as \\ and \n) and the default button's
// answer is returned.
ModalResult ShowMessage(const MessageRequest& request);

// Convenience: caption from the application's title.
ModalResult ShowMessage(const QString& text, MsgKind kind, MsgButtons buttons = MsgButton::OK,
                        MsgButton defaultButton = MsgButton::OK,
                        ModalResult escapeResult = ModalResult::None);

// Test hook. While a script is installed every box is recorded and answered from the queue
// (OK, or the default button's answer, once the queue is empty); nothing is shown.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    void answer(ModalResult result) { m_answers.push_back(result); }
    // Runs inside the box's call, for tests that act while a box is up.
    void onShow(std::function<void(const MessageRequest&)> hook) { m_hook = std::move(hook); }
    const std::vector<MessageRequest>& shown() const { return m_shown; }
    QStringList texts() const;

    static MessageScript* active();
    ModalResult take(const MessageRequest& request);

private:
    std::deque<ModalResult> m_answers;
    std::vector<MessageRequest> m_shown;
    std::function<void(const MessageRequest&)> m_hook;
    MessageScript* m_previous = nullptr;
};
