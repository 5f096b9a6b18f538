#include "application.h"

#include "exceptions.h"
#include "messagebox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
int g_interceptors = 0;
QString g_programFileOverride;

// Text a key press would type: a character that is not a control character (Backspace, Return,
// Tab and Escape carry those and stay keys).
bool TypesText(const QString& text)
{
    return !text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

// As on Windows, a letter pressed with Alt goes to the window's mnemonics and never types. Qt
// offers such a key to the shortcuts first and, when none takes it (a disabled button's mnemonic,
// or a letter that is none), hands it to the focused control, which would type the letter. AltGr
// does not carry Qt::AltModifier on X11 and keeps typing.
class AltKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->modifiers().testFlag(Qt::AltModifier) || !TypesText(key->text()))
            return false;
        // An open menu takes Alt with a letter as one of its own mnemonics, as Windows menus do.
        return qobject_cast<QMenu*>(receiver) == nullptr &&
               qobject_cast<QMenuBar*>(receiver) == nullptr;
    }
};

void InstallAltKeyFilter()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new AltKeyFilter(application));
}

} // namespace

// Every application object of both programs (and of their tests) gets the filter as it is
// created. It lives in this file because every program links it for Application.
Q_COREAPP_STARTUP_FUNCTION(InstallAltKeyFilter)

Application& Application::instance()
{
    static Application application;
    return application;
}

void Application::overrideProgramFile(const QString& path) { g_programFileOverride = path; }

QString Application::programFile()
{
    if (!g_programFileOverride.isEmpty())
        return g_programFileOverride;
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

void Application::guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showException(error);
    }
}

QString Application::errorReportText(const QString& message) const
{
    if (m_fullStop == FullStopRule::Always)
        return message + QLatin1Char('.');
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void Application::showException(const std::exception& error)
{
    MessageRequest request;
    request.caption = m_title;
    request.text = errorReportText(QString::fromUtf8(error.what()));
    request.kind = MsgKind::Error;
    request.buttons = MsgButton::OK;
    request.defaultButton = MsgButton::OK;
    request.escapeResult = ModalResult::OK;
    ShowMessage(request);
}

void Application::showHelp() const
{
    if (!m_helpFile.isEmpty() && QFileInfo(m_helpFile).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile));
}

int Application::runMessageLoop()
{
    if (!m_mainForm)
        return 0;
    // Only the main window's close ends the loop: while it is hidden during archive creation,
    // closing the progress window must not end the program under the message boxes that follow.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_mainForm->show();
    QCoreApplication::exec();
    return 0;
}

void Application::mainFormClosed() { QCoreApplication::quit(); }

void EndWithExitCode(int code)
{
    if (g_interceptors > 0)
        throw ExitRequested{code};
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

ExitInterceptor::ExitInterceptor() { ++g_interceptors; }

ExitInterceptor::~ExitInterceptor() { --g_interceptors; }
