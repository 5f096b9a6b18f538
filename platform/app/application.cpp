#include "application.h"

#include "exceptions.h"
#include "messagebox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {
int g_interceptors = 0;
QString g_programFileOverride;
} // namespace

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
