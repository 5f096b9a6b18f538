#pragma once
// The application object: title, help file, creation of windows in order, the default error
// report at every handler boundary, and ending the process with an exit code. Every Qt
// application object also gets the key rule of the programs: a letter pressed with Alt that no
// active mnemonic or shortcut takes types nothing.

#include <QString>

class QWidget;

#include <exception>
#include <functional>

// How the default error report ends a message: Quillbox adds "." only when the last character
// sorts after "."; Lanternfold always adds it.
enum class FullStopRule { WhenLastSortsAfterDot, Always };

class Application {
public:
    static Application& instance();

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& helpFile() const { return m_helpFile; }
    void setHelpFile(const QString& file) { m_helpFile = file; }
    void setFullStopRule(FullStopRule rule) { m_fullStop = rule; }

    // Full path of the running program file, and its folder (no trailing "/" except the root).
    static QString programFile();
    // Tests run the windows as if the program file lay in another folder.
    static void overrideProgramFile(const QString& path);

    // Creates a window: the program-wide reference is set first, then its creation handler
    // runs behind the handler boundary, so a failure there is reported and the program goes on.
    // The first window created is the main window.
    template <class Form> void createForm(Form*& reference)
    {
        reference = new Form();
        if (!m_mainForm)
            m_mainForm = reference;
        guard([&] { reference->FormCreate(); });
    }
    QWidget* mainForm() const { return m_mainForm; }
    // Forgets the main window, for tests that build the windows again.
    void resetMainForm() { m_mainForm = nullptr; }

    // Shows the main window and runs the message loop until it has closed; returns 0.
    int runMessageLoop();
    // Called by the main window once it has closed: the message loop ends.
    void mainFormClosed();

    // Runs a handler; a failure that leaves it is shown by the default error report.
    void guard(const std::function<void()>& handler);
    void showException(const std::exception& error);
    QString errorReportText(const QString& message) const;

    // Opens the help file in the desktop's browser.
    void showHelp() const;

private:
    QString m_title;
    QString m_helpFile;
    FullStopRule m_fullStop = FullStopRule::WhenLastSortsAfterDot;
    QWidget* m_mainForm = nullptr;
};

// Shorthand for a handler body behind the boundary: guarded([&]{ ... }).
inline void guarded(const std::function<void()>& handler) { Application::instance().guard(handler); }

// Ends the process at once with the code; no close handling runs and nothing is saved.
[[noreturn]] void EndWithExitCode(int code);

// Thrown by EndWithExitCode while an ExitInterceptor exists. Not an std::exception, so no
// handler boundary swallows it: it reaches the test that caused it.
struct ExitRequested {
    int code;
};

class ExitInterceptor {
public:
    ExitInterceptor();
    ~ExitInterceptor();
    ExitInterceptor(const ExitInterceptor&) = delete;
    ExitInterceptor& operator=(const ExitInterceptor&) = delete;
};
