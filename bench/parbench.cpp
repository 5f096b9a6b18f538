// Benchmark of compression on every core: the component's bare Add (with this build's module
// and, when given, an older module beside it) next to zip, 7z and pigz, in one run:
//   - a 300 MB mixed tree as one folder entry at level 6 (pigz on a tar of the same tree),
//   - the ZIP benchmark's corpora at levels 1 and 9,
//   - a single 1 GiB file at level 6,
// with wall time (the best of three for runs under a minute), peak memory, size, and the ratios
// the goals are stated in.
//
//   parbench [--before FOLDER] [--tree-only] [work-folder]
//
// FOLDER holds an older ZIPDLL.DLL; this program copies itself beside it, so the same component
// drives both modules. The Adds run in child processes, so peak memory is theirs alone.

#include "childrun.h"
#include "corpus.h"
#include "folderentry.h"
#include "zipmaster.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Child mode: the Add is cancelled at a progress step in the middle of the folder's data;
// writes the milliseconds from the cancel to the Add's return into `result`.
int CancelledAdd(const std::string& archive, const std::string& name, int level,
                 const std::string& result) {
    TZipMaster zip;
    PrepareFolderEntry(zip, archive, name, level);
    int steps = 0;
    std::chrono::steady_clock::time_point cancelled;
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep && ++steps == 4000) { // 125 MiB in
            cancelled = std::chrono::steady_clock::now();
            zip.CancelRequested = true;
        }
    };
    zip.Add();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled)
            .count();
    std::ofstream(result) << (steps >= 4000 ? ms : -1.0);
    return 0;
}

struct Figures {
    std::string tool;
    ChildFigures run;
    std::uintmax_t size = 0;
};

std::string Self;
std::string Before; // this program beside the older module, or empty
std::string Cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));

std::string Flag(const char* prefix, const std::string& value) {
    return std::string(prefix).append(value);
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The best of three runs for runs under a minute: the machine is shared, and a run that others
// slowed down says nothing about the tool.
Figures Measure(const std::string& tool, const std::vector<std::string>& command,
                const std::string& folder, const std::string& output) {
    Figures figures{tool, {}, 0};
    for (int run = 0; run < 3; ++run) {
        fs::remove(output);
        const ChildFigures figure = RunChild(command, folder);
        if (run == 0 || figure.seconds < figures.run.seconds)
            figures = {tool, figure, SizeOf(output)};
        if (figure.seconds >= 60)
            break;
    }
    std::printf("    %-22s %8.2f s  %7.1f MiB  %12ju bytes%s\n", tool.c_str(), figures.run.seconds,
                figures.run.peakMiB, figures.size, figures.run.ok ? "" : "  (FAILED)");
    std::fflush(stdout);
    fs::remove(output);
    return figures;
}

// `name` is a folder below `work`, added as one folder entry; pigz compresses `tarball`.
void Compare(const std::string& work, const std::string& name, const std::string& tarball,
             int level, bool oneCore) {
    const std::string l = std::to_string(level);
    std::printf("\n  %s at level %d\n", name.c_str(), level);
    const std::string zipOut = work + "/out.zip", gzOut = work + "/out.gz";
    std::vector<Figures> rows;
    rows.push_back(Measure("zip", {"zip", "-q", "-r", Flag("-", l), zipOut, name}, work, zipOut));
    rows.push_back(Measure(
        "7z a -tzip", {"7z", "a", "-tzip", Flag("-mx=", l), "-bd", "-bso0", "-bsp0", zipOut, name},
        work, zipOut));
    rows.push_back(
        Measure("pigz -p " + Cores,
                {"sh", "-c", "exec pigz -" + l + " -p " + Cores + " -c " + tarball + " > " + gzOut},
                work, gzOut));
    if (!Before.empty())
        rows.push_back(
            Measure("Add before", {Before, "--folder-entry", zipOut, name, l}, work, zipOut));
    rows.push_back(Measure("Add", {Self, "--folder-entry", zipOut, name, l}, work, zipOut));
    if (oneCore) {
        if (!Before.empty())
            rows.push_back(Measure(
                "Add before, 1 core",
                {"taskset", "-c", "0", Before, "--folder-entry", zipOut, name, l}, work, zipOut));
        rows.push_back(Measure("Add, 1 core",
                               {"taskset", "-c", "0", Self, "--folder-entry", zipOut, name, l},
                               work, zipOut));
    }
    const Figures& zip = rows[0];
    const Figures& sevenZip = rows[1];
    const Figures& pigz = rows[2];
    for (const Figures& row : rows) {
        if (row.tool.rfind("Add", 0) != 0)
            continue;
        std::printf("    %-22s time %5.2fx pigz, %5.2fx 7z, %5.2fx zip;  size %6.4fx zip\n",
                    row.tool.c_str(), row.run.seconds / pigz.run.seconds,
                    row.run.seconds / sevenZip.run.seconds, row.run.seconds / zip.run.seconds,
                    double(row.size) / double(zip.size));
    }
    std::fflush(stdout);
}

void MakeTarball(const std::string& work, const std::string& name) {
    RunChild({"tar", "-cf", name + ".tar", name}, work);
}

// Eight 25 MB text logs, four 8 MB random files, 3,000 small text files in 50 folders.
void MakeMixedTree(const std::string& root) {
    const std::uint64_t MB = 1000 * 1000;
    for (int i = 0; i < 8; ++i)
        WriteTextFile(root + "/logs/log" + std::to_string(i) + ".log", 25 * MB,
                      static_cast<std::uint32_t>(500 + i));
    for (int i = 0; i < 4; ++i)
        WriteNoiseFile(root + "/bin/random" + std::to_string(i) + ".bin", 8 * MB,
                       static_cast<std::uint32_t>(600 + i));
    std::uint64_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t size = 100 + (state >> 33) % 30000;
        WriteTextFile(root + "/docs/d" + std::to_string(i % 50) + "/note" + std::to_string(i) +
                          ".txt",
                      size, static_cast<std::uint32_t>(1000 + i));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--folder-entry")
        return AddFolderEntry(args[1], args[2], std::atoi(args[3].c_str()));
    if (args.size() == 5 && args[0] == "--cancel")
        return CancelledAdd(args[1], args[2], std::atoi(args[3].c_str()), args[4]);
    if (args.size() >= 2 && args[0] == "--before") {
        const fs::path folder = fs::absolute(args[1]);
        Before = (folder / "parbench").string();
        fs::copy_file(Self, Before, fs::copy_options::overwrite_existing);
        args.erase(args.begin(), args.begin() + 2);
    }
    bool treeOnly = false;
    if (!args.empty() && args[0] == "--tree-only") {
        treeOnly = true;
        args.erase(args.begin());
    }

    const std::string work =
        args.empty() ? (fs::temp_directory_path() / "parbench").string() : args[0];
    fs::remove_all(work);
    fs::create_directories(work);
    std::printf("Cores: %s. Generating corpora in %s ...\n", Cores.c_str(), work.c_str());
    std::fflush(stdout);
    MakeMixedTree(work + "/tree300");
    MakeTarball(work, "tree300");
    std::printf("\nThe 300 MB mixed tree as one folder entry:\n");
    Compare(work, "tree300", "tree300.tar", 6, true);
    if (treeOnly) {
        fs::remove_all(work);
        return 0;
    }
    MakeSmallFilesCorpus(work + "/small", 5000);
    MakeLargeFilesCorpus(work + "/large");
    MakeMixedCorpus(work + "/mixed");
    for (const char* name : {"small", "large", "mixed"})
        MakeTarball(work, name);

    std::printf("\nThe ZIP benchmark's corpora:\n");
    for (const int level : {1, 9})
        for (const char* name : {"small", "large", "mixed"})
            Compare(work, name, std::string(name) + ".tar", level, false);
    for (const char* name : {"tree300", "small", "large", "mixed"})
        fs::remove_all(work + "/" + name);

    std::printf("\nA single 1 GiB file:\n");
    WriteTextFile(work + "/huge/one.log", 1ull << 30, 77);
    Compare(work, "huge", "huge/one.log", 6, false);
    std::printf("\n  Cancel 125 MiB into it: from the cancel to the end of the Add\n");
    for (const int level : {1, 6, 9}) {
        const std::string result = work + "/cancel.txt";
        RunChild({Self, "--cancel", work + "/out.zip", "huge", std::to_string(level), result},
                 work);
        double ms = -1;
        std::ifstream(result) >> ms;
        std::printf("    level %d: %.1f ms%s\n", level, ms,
                    fs::exists(work + "/out.zip") ? "  (ARCHIVE LEFT)" : "");
    }

    fs::remove_all(work);
    return 0;
}
