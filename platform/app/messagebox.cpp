#include "messagebox.h"

#include "application.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace {

MessageScript* g_script = nullptr;

ModalResult resultOf(MsgButton button)
{
    switch (button) {
    case MsgButton::OK: return ModalResult::OK;
    case MsgButton::Cancel: return ModalResult::Cancel;
    case MsgButton::Yes: return ModalResult::Yes;
    case MsgButton::No: return ModalResult::No;
    }
    return ModalResult::None;
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::Plain: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

const char* kindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return "error";
    case MsgKind::Warning: return "warning";
    case MsgKind::Information: return "information";
    case MsgKind::Confirmation: return "confirmation";
    case MsgKind::Plain: return "plain";
    }
    return "plain";
}

// Runs of the real programs in tests: see QB_TEST_MESSAGE_LOG in the header.
bool logInsteadOfShowing(const MessageRequest& request)
{
    const QString logFile = qEnvironmentVariable("QB_TEST_MESSAGE_LOG");
    if (logFile.isEmpty())
        return false;
    QFile log(logFile);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString text = request.text;
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        log.write(QStringLiteral("%1\t%2\t%3\n")
                      .arg(QLatin1String(kindName(request.kind)), request.caption, text)
                      .toUtf8());
    }
    return true;
}

// Notes a close by the title bar's close box, which arrives as a close event; buttons and
// Escape end the box without one.
class CloseBoxWatch : public QObject {
public:
    bool closed = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed = true;
        return false;
    }
};

} // namespace

MessageScript::MessageScript() : m_previous(g_script) { g_script = this; }

MessageScript::~MessageScript() { g_script = m_previous; }

MessageScript* MessageScript::active() { return g_script; }

QStringList MessageScript::texts() const
{
    QStringList list;
    for (const auto& r : m_shown)
        list << r.text;
    return list;
}

ModalResult MessageScript::take(const MessageRequest& request)
{
    m_shown.push_back(request);
    if (m_hook)
        m_hook(request);
    if (m_answers.empty())
        return resultOf(request.defaultButton);
    const ModalResult result = m_answers.front();
    m_answers.pop_front();
    return result;
}

ModalResult ShowMessage(const MessageRequest& request)
{
    if (MessageScript* script = MessageScript::active())
        return script->take(request);
    if (logInsteadOfShowing(request))
        return resultOf(request.defaultButton);

    QMessageBox box(iconOf(request.kind), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    struct Entry {
        MsgButton button;
        QMessageBox::StandardButton standard;
        QString text;
    };
    const Entry entries[] = {
        {MsgButton::Yes, QMessageBox::Yes, request.yesText},
        {MsgButton::No, QMessageBox::No, request.noText},
        {MsgButton::OK, QMessageBox::Ok, request.okText},
        {MsgButton::Cancel, QMessageBox::Cancel, request.cancelText},
    };
    QAbstractButton* escapeButton = nullptr;
    for (const auto& e : entries) {
        if (!request.buttons.testFlag(e.button))
            continue;
        QPushButton* b = box.addButton(e.standard);
        if (!e.text.isEmpty())
            b->setText(e.text);
        if (e.button == request.defaultButton)
            box.setDefaultButton(b);
        if (resultOf(e.button) == request.escapeResult)
            escapeButton = b;
    }
    // Without an Escape answer the box ignores Escape; QMessageBox would otherwise pick one.
    QPushButton* sink = nullptr;
    if (!escapeButton) {
        sink = box.addButton(QString(), QMessageBox::RejectRole);
        sink->hide();
        escapeButton = sink;
    }
    box.setEscapeButton(escapeButton);
    // The title bar's close box answers as the default button does; QMessageBox alone would take
    // it for Escape.
    CloseBoxWatch closeBox;
    box.installEventFilter(&closeBox);
    for (;;) {
        closeBox.closed = false;
        box.exec();
        if (closeBox.closed)
            return resultOf(request.defaultButton);
        QAbstractButton* clicked = box.clickedButton();
        if (clicked && clicked == sink)
            continue; // Escape pressed where Escape answers nothing.
        for (const auto& e : entries)
            if (clicked && box.button(e.standard) == clicked)
                return resultOf(e.button);
        return request.escapeResult;
    }
}

ModalResult ShowMessage(const QString& text, MsgKind kind, MsgButtons buttons,
                        MsgButton defaultButton, ModalResult escapeResult)
{
    MessageRequest request;
    request.caption = Application::instance().title();
    request.text = text;
    request.kind = kind;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.escapeResult = escapeResult;
    return ShowMessage(request);
}
