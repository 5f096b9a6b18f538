// The wizard's Finish on a 1 GiB archive, against `cp ZIP T && cat STUB T > EXE` on the same files
// in the same run. Finish runs in a child process with the real window (offscreen), so its time
// and its memory are its own: the peak the process reached, and how far Finish raised it above
// the peak of the window's start-up.
//
// Run: build/bench/wizard_bench

#include "application.h"
#include "benchzip.h"
#include "lanternwiz.h"
#include "runtimetexts.h"

#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// The process's peak resident memory so far (VmHWM), in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct FinishFigures {
    double ms = 0;
    long peakKiB = 0;
    long raisedKiB = 0;
};

FinishFigures finishInChild(const std::string& folder, const std::string& zip)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // A failure is logged, not shown, so nothing waits for a click.
        setenv("QB_TEST_MESSAGE_LOG", (folder + "/messages.log").c_str(), 1);
        SetRuntimeLanguage(RuntimeLanguage::German);
        int argc = 1;
        char name[] = "lanternfold";
        char* argv[] = {name, nullptr};
        QApplication qt(argc, argv);
        Application::overrideProgramFile(QString::fromStdString(folder + "/lanternfold"));
        Application::instance().setTitle(QStringLiteral("Lanternfold"));
        ZipForm = new TZipForm();
        ZipForm->CommandLine = {QString::fromStdString(zip)};
        ZipForm->FormCreate();
        const long before = peakKiB();
        const auto start = std::chrono::steady_clock::now();
        ZipForm->ButtonOKClick();
        FinishFigures figures;
        figures.ms = MillisecondsSince(start);
        figures.peakKiB = peakKiB();
        figures.raisedKiB = figures.peakKiB - before;
        const bool written = std::filesystem::exists(std::filesystem::path(zip).replace_extension(".exe"));
        if (write(pipeFds[1], &figures, sizeof figures) != sizeof figures || !written)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    FinishFigures figures;
    const bool read = ::read(pipeFds[0], &figures, sizeof figures) == sizeof figures;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "Finish failed; see %s/messages.log\n", folder.c_str());
        std::exit(1);
    }
    return figures;
}

} // namespace

int main()
{
    const std::string folder = BenchFolder();
    const std::string zip = folder + "/big.zip";
    const std::string stub = folder + "/sfxstub-en.exe";
    if (std::filesystem::exists("/usr/bin/unzipsfx"))
        std::filesystem::copy_file("/usr/bin/unzipsfx", stub);
    else
        std::ofstream(stub, std::ios::binary) << std::string(200000, 'S');
    std::filesystem::copy_file(QB_SOURCE_DIR "/resources/Quillbox.stm", folder + "/Quillbox.stm");
    std::printf("writing a 1 GiB archive in %s ...\n", folder.c_str());
    const BenchZip written = WriteStoredZip(zip, 10, (1LL << 30) / 10);

    std::vector<double> copyCatTimes, syncedTimes, finishTimes;
    long peak = 0, raised = 0;
    for (int run = 0; run < 3; ++run) {
        std::filesystem::remove(folder + "/T");
        std::filesystem::remove(folder + "/cat.exe");
        auto start = std::chrono::steady_clock::now();
        const std::string command = "cp " + shellQuoted(zip) + " " + shellQuoted(folder + "/T") +
                                    " && cat " + shellQuoted(stub) + " " +
                                    shellQuoted(folder + "/T") + " > " +
                                    shellQuoted(folder + "/cat.exe");
        if (std::system(command.c_str()) != 0)
            return 1;
        copyCatTimes.push_back(MillisecondsSince(start));
        std::filesystem::remove(folder + "/T");
        std::filesystem::remove(folder + "/cat.exe");
        // Finish puts the EXE on disk before it takes the place of an old one; so does this.
        start = std::chrono::steady_clock::now();
        if (std::system((command + " && sync " + shellQuoted(folder + "/cat.exe")).c_str()) != 0)
            return 1;
        syncedTimes.push_back(MillisecondsSince(start));
        std::filesystem::remove(folder + "/T");
        std::filesystem::remove(folder + "/cat.exe");

        std::filesystem::remove(folder + "/big.exe");
        const FinishFigures figures = finishInChild(folder, zip);
        finishTimes.push_back(figures.ms);
        peak = std::max(peak, figures.peakKiB);
        raised = std::max(raised, figures.raisedKiB);
    }
    const double copyCat = *std::min_element(copyCatTimes.begin(), copyCatTimes.end());
    const double synced = *std::min_element(syncedTimes.begin(), syncedTimes.end());
    const double finish = *std::min_element(finishTimes.begin(), finishTimes.end());
    std::printf("archive %lld bytes, best of 3 runs\n", static_cast<long long>(written.size));
    std::printf("cp ZIP T && cat STUB T > EXE   %10.1f ms\n", copyCat);
    std::printf("the same, then sync EXE         %10.1f ms\n", synced);
    std::printf("Finish (copy, compose, commit) %10.1f ms  (%.2fx of cp and cat, %.2fx with sync)\n",
                finish, finish / copyCat, finish / synced);
    std::printf("peak memory of the wizard's process: %.1f MiB, of which Finish added %.1f MiB\n",
                peak / 1024.0, raised / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
