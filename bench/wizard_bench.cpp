// The wizard's Finish on a 1 GiB archive, against `cp ZIP T && cat STUB T > EXE` on the same files
// in the same run. Finish puts every EXE on the disk and reads it back before it is put in place,
// a new one or one in an old one's place, so both are set against the same copy followed by
// `sync EXE` too. The four take turns, round after round, each after a sync so none pays for the
// writing of another; the medians are compared.
//
// Memory: the wizard runs in a process of its own, started like the program (the window shown
// and painted), offscreen and, where Xvfb is installed, on an X server of its own. Its peak
// resident memory is taken with the window only, and with Finish; for Finish's own share the
// peak is reset just before Finish is pressed. Qt with an empty window is measured beside it.
//
// Run: build/bench/wizard_bench [rounds]     (5 rounds unless told)

#include "application.h"
#include "benchzip.h"
#include "lanternwiz.h"
#include "runtimetexts.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Set in the wizard's process: what it does ("finish" or "window"), and where its figures go.
constexpr char kChildTask[] = "QB_WIZARD_BENCH_TASK";
constexpr char kChildFigures[] = "QB_WIZARD_BENCH_FIGURES";

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// A figure of this process's /proc/self/status, in KiB: "VmHWM:" (peak resident memory so far),
// "VmRSS:", "RssAnon:".
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

long peakKiB() { return statusKiB("VmHWM:"); }

// Sets the peak back to what is resident now, so the next peak is that of what follows.
bool resetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

struct ChildFigures {
    double finishMs = 0;
    long residentBeforeFinishKiB = 0;
    long anonymousBeforeFinishKiB = 0;
    long peakDuringFinishKiB = 0; // from what was resident when Finish was pressed
    long anonymousAfterFinishKiB = 0;
    bool peakWasReset = false;
};

// The wizard's process, as the program's main runs it; the window is shown and painted before
// Finish is pressed (or the window closed).
int runWizardChild(int argc, char* argv[])
{
    const std::string task = std::getenv(kChildTask);
    const bool finish = task == "finish";
    const int figuresFd = std::atoi(std::getenv(kChildFigures));
    SetRuntimeLanguage(RuntimeLanguage::German);
    QApplication qt(argc, argv);
    ChildFigures figures;
    if (task == "bare") {
        // Qt alone: an empty window of the wizard's size, shown, painted and closed.
        QWidget window;
        window.setFixedSize(470, 317);
        window.show();
        auto* poll = new QTimer(&qt);
        int exposedTicks = 0;
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (window.windowHandle() && window.windowHandle()->isExposed() && ++exposedTicks >= 5)
                QCoreApplication::quit();
        });
        poll->start(50);
        QCoreApplication::exec();
        return write(figuresFd, &figures, sizeof figures) == sizeof figures ? 0 : 1;
    }
    Application& app = Application::instance();
    Application::overrideProgramFile(
        QString::fromLocal8Bit(std::getenv("QB_WIZARD_BENCH_PROGRAM")));
    app.setTitle(QStringLiteral("Lanternfold"));
    app.setFullStopRule(FullStopRule::Always);
    app.createForm(ZipForm);
    // Polled until the window is exposed, then some more, so its first paints are done.
    auto* poll = new QTimer(&qt);
    int exposedTicks = 0;
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWindow* window = ZipForm->windowHandle();
        if (!window || !window->isExposed() || ++exposedTicks < 5)
            return;
        poll->stop();
        if (finish) {
            figures.peakWasReset = resetPeak();
            figures.residentBeforeFinishKiB = statusKiB("VmRSS:");
            figures.anonymousBeforeFinishKiB = statusKiB("RssAnon:");
            const auto start = std::chrono::steady_clock::now();
            ZipForm->ButtonOKClick();
            figures.finishMs = MillisecondsSince(start);
            figures.peakDuringFinishKiB = peakKiB();
            figures.anonymousAfterFinishKiB = statusKiB("RssAnon:");
        } else {
            ZipForm->close();
        }
    });
    poll->start(50);
    app.runMessageLoop();
    if (write(figuresFd, &figures, sizeof figures) != sizeof figures)
        return 1;
    return 0;
}

struct WizardRun {
    ChildFigures figures;
    long peakKiB = 0; // the whole process, from the system's accounts
};

std::optional<WizardRun> runWizard(const std::string& folder, const std::string& zip,
                                   const char* task, const std::string& platform,
                                   const std::string& display)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        setenv(kChildTask, task, 1);
        setenv(kChildFigures, std::to_string(pipeFds[1]).c_str(), 1);
        setenv("QB_WIZARD_BENCH_PROGRAM", (folder + "/lanternfold").c_str(), 1);
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // A failure is logged, not shown, so nothing waits for a click.
        setenv("QB_TEST_MESSAGE_LOG", (folder + "/messages.log").c_str(), 1);
        execl("/proc/self/exe", "lanternfold", zip.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    WizardRun run;
    const bool read = ::read(pipeFds[0], &run.figures, sizeof run.figures) == sizeof run.figures;
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.peakKiB = usage.ru_maxrss;
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the wizard (%s, %s) failed; see %s/messages.log\n", task,
                     platform.c_str(), folder.c_str());
        return std::nullopt;
    }
    return run;
}

// An X server of our own on a free display; -displayfd reports the display once it takes
// connections.
struct XServer {
    pid_t pid = -1;
    std::string display;
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void startXServer(XServer& server)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        return;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    server.pid = fork();
    if (server.pid == 0) {
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[32] = {};
    std::string number;
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        number.append(buffer, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(pipeFds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (!number.empty())
        server.display = ":" + number;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double mib(double kib) { return kib / 1024.0; }

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv(kChildTask))
        return runWizardChild(argc, argv);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string folder = BenchFolder();
    const std::string zip = folder + "/big.zip";
    const std::string stub = folder + "/sfxstub-en.exe";
    if (fs::exists("/usr/bin/unzipsfx"))
        fs::copy_file("/usr/bin/unzipsfx", stub);
    else
        std::ofstream(stub, std::ios::binary) << std::string(200000, 'S');
    fs::copy_file(QB_SOURCE_DIR "/resources/Quillbox.stm", folder + "/Quillbox.stm");
    std::printf("writing a 1 GiB archive in %s ...\n", folder.c_str());
    const BenchZip written = WriteStoredZip(zip, 10, (1LL << 30) / 10);
    const std::string exe = folder + "/big.exe";

    const std::string copyCat = "cp " + shellQuoted(zip) + " " + shellQuoted(folder + "/T") +
                                " && cat " + shellQuoted(stub) + " " + shellQuoted(folder + "/T") +
                                " > " + shellQuoted(exe);
    const std::string copyCatSync = copyCat + " && sync " + shellQuoted(exe);
    const auto clean = [&] {
        fs::remove(folder + "/T");
        fs::remove(exe);
        ::sync();
    };
    // An EXE made before, for Finish to replace (the question is answered Yes).
    const auto oldExe = [&] {
        fs::copy_file(stub, exe, fs::copy_options::overwrite_existing);
        ::sync();
    };
    const auto timedFinish = [&](std::vector<double>& times) {
        const auto run = runWizard(folder, zip, "finish", "offscreen", "");
        if (!run || static_cast<std::int64_t>(fs::file_size(exe)) <= written.size)
            return false;
        times.push_back(run->figures.finishMs);
        return true;
    };
    const auto timedCommand = [](const std::string& command, std::vector<double>& times) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return false;
        times.push_back(MillisecondsSince(start));
        return true;
    };

    constexpr int kContestants = 4;
    std::vector<double> copyCatTimes, syncedTimes, finishTimes, replacingTimes;
    for (int round = 0; round < rounds; ++round) {
        // Each takes the first place in turn.
        for (int turn = 0; turn < kContestants; ++turn) {
            clean();
            bool ran = false;
            switch ((round + turn) % kContestants) {
            case 0: ran = timedCommand(copyCat, copyCatTimes); break;
            case 1: ran = timedCommand(copyCatSync, syncedTimes); break;
            case 2: ran = timedFinish(finishTimes); break;
            default:
                oldExe();
                ran = timedFinish(replacingTimes);
                break;
            }
            if (!ran)
                return 1;
        }
    }

    const double copyCatMs = median(copyCatTimes);
    const double syncedMs = median(syncedTimes);
    const double finishMs = median(finishTimes);
    const double replacingMs = median(replacingTimes);
    std::printf("archive %lld bytes, median of %d rounds\n", static_cast<long long>(written.size),
                rounds);
    std::printf("cp ZIP T && cat STUB T > EXE        %8.1f ms\n", copyCatMs);
    std::printf("the same, then sync EXE             %8.1f ms\n", syncedMs);
    std::printf("Finish, a new EXE                   %8.1f ms   %.2fx of cp and cat, %.2fx of the "
                "same with sync\n",
                finishMs, finishMs / copyCatMs, finishMs / syncedMs);
    std::printf("Finish, replacing an EXE (on disk)  %8.1f ms   %.2fx of cp and cat, %.2fx of the "
                "same with sync\n",
                replacingMs, replacingMs / copyCatMs, replacingMs / syncedMs);

    // Memory: the window alone, then the window and Finish, on each platform.
    XServer xserver;
    startXServer(xserver);
    std::vector<std::pair<std::string, std::string>> platforms = {{"offscreen", ""}};
    if (!xserver.display.empty())
        platforms.emplace_back("xcb", xserver.display);
    else
        std::printf("(Xvfb is not installed: memory offscreen only)\n");
    std::printf("peak resident memory of the wizard's process (median of 3):\n");
    for (const auto& [platform, display] : platforms) {
        std::vector<double> barePeaks, windowPeaks, totalPeaks, finishOwn, anonymous;
        bool peakWasReset = true;
        for (int i = 0; i < 3; ++i) {
            const auto bare = runWizard(folder, zip, "bare", platform, display);
            const auto window = runWizard(folder, zip, "window", platform, display);
            clean();
            const auto finished = runWizard(folder, zip, "finish", platform, display);
            if (!bare || !window || !finished)
                return 1;
            const ChildFigures& f = finished->figures;
            barePeaks.push_back(static_cast<double>(bare->peakKiB));
            windowPeaks.push_back(static_cast<double>(window->peakKiB));
            totalPeaks.push_back(static_cast<double>(finished->peakKiB));
            finishOwn.push_back(
                static_cast<double>(f.peakDuringFinishKiB - f.residentBeforeFinishKiB));
            anonymous.push_back(static_cast<double>(std::max(f.anonymousBeforeFinishKiB,
                                                             f.anonymousAfterFinishKiB)));
            peakWasReset = peakWasReset && f.peakWasReset;
        }
        const double bare = median(barePeaks);
        const double window = median(windowPeaks);
        std::printf("  %-9s Qt and an empty window %5.1f MiB;  the wizard's window %5.1f MiB "
                    "(+%.1f);  with Finish %5.1f MiB\n",
                    platform.c_str(), mib(bare), mib(window), mib(window - bare),
                    mib(median(totalPeaks)));
        std::printf("  %-9s Finish's own peak %s%.2f MiB;  the process's anonymous memory "
                    "around Finish %.1f MiB\n",
                    "", peakWasReset ? "" : "(peak could not be reset: over the start-up's) ",
                    mib(median(finishOwn)), mib(median(anonymous)));
    }
    fs::remove_all(folder);
    return 0;
}
