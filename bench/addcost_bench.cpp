// What one Add costs as the archive grows, for two builds of the compression module side by
// side in one run: N one-file Adds (the bare component, one Add per file) beside one folder Add
// (also one that moves the files) and one zip run on the same files, the same one-file Adds at
// level 6 beside level 0 (where nothing is deflated, so the difference is what deflating a small
// file costs), and one small file added to a 1 GiB archive, on the work folder's file system
// and, where given, on a second one (an XFS image with reflink).
//
//   addcost_bench --before MODULE-DIR --after MODULE-DIR [--other-fs FOLDER] [work-folder]
//
// Each MODULE-DIR holds a ZIPDLL.DLL. bench/addcost_bench.sh builds the old one and the XFS
// image and runs this. The component runs in child processes of this same program (modes below).

#include "benchzip.h"
#include "childrun.h"
#include "corpus.h"
#include "zipmaster.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The Adds in front of each mark over which the time per Add is averaged.
constexpr int Window = 50;
const std::vector<int> Marks{100, 400, 1600};

void Configure(TZipMaster& zip, const std::string& moduleDir, const std::string& archive,
               int level = 6) {
    zip.Unattended = true;
    zip.AddCompLevel = level;
    zip.DLLDirectory = QString::fromStdString(moduleDir);
    zip.ZipFilename = QString::fromStdString(archive);
}

// Child mode: one Add per file for `count` files of the list from line `first` on, at `level`;
// with `fresh` each Add makes a new archive. Prints the seconds of each Add, one a line.
int AddFileEntries(const std::string& moduleDir, const std::string& archive,
                   const std::string& list, int first, int count, int level, bool fresh) {
    TZipMaster zip;
    Configure(zip, moduleDir, archive, level);
    zip.AddOptions = AddOption::AddHiddenFiles;
    std::ifstream in(list);
    int line = 0;
    for (std::string path; count > 0 && std::getline(in, path); ++line) {
        if (line < first)
            continue;
        --count;
        zip.FSpecArgs << QString::fromStdString(path);
        const auto start = Clock::now();
        zip.Add();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (zip.SuccessCount != 1)
            return 1;
        std::printf("%.6f\n", seconds);
        if (fresh)
            fs::remove(archive);
    }
    return 0;
}

// Child mode: one Add, of a folder entry or of one file, with `move` the move option. Prints its
// seconds.
int AddOnce(const std::string& moduleDir, const std::string& archive, const std::string& spec,
            bool folder, bool move = false) {
    TZipMaster zip;
    Configure(zip, moduleDir, archive);
    zip.AddOptions =
        folder ? AddOption::AddDirNames | AddOption::AddRecurseDirs | AddOption::AddHiddenFiles
               : AddOption::AddHiddenFiles;
    if (move)
        zip.AddOptions |= AddOption::AddMove;
    zip.FSpecArgs << QString::fromStdString(folder ? spec + "/*.*" : spec);
    const auto start = Clock::now();
    zip.Add();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (zip.SuccessCount < 1)
        return 1;
    std::printf("%.6f\n", seconds);
    return 0;
}

std::string Self;

// Runs this program in a child mode and returns what it printed, or "" when it failed.
std::string RunMode(const std::vector<std::string>& arguments) {
    std::string command = "'" + Self + "'";
    for (const std::string& argument : arguments)
        command.append(" '").append(argument).append("'");
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    return ::pclose(pipe) == 0 ? output : std::string();
}

struct Build {
    const char* name;
    std::string moduleDir;
};

void FileEntrySeries(const std::string& work, const std::vector<Build>& builds) {
    const std::string corpus = work + "/small";
    MakeSmallFilesCorpus(corpus, Marks.back());
    const std::vector<std::string> files = FilesBelow(corpus);
    const std::string list = work + "/files.txt";
    {
        std::ofstream out(list);
        for (const std::string& file : files)
            out << file << '\n';
    }
    const std::string archive = work + "/files.zip";
    std::printf("%zu small files, level 6: one Add per file (the bare component), time of the Adds "
                "so far and time per Add (mean of the %d Adds before the mark)\n",
                files.size(), Window);
    std::printf("  %-8s %8s %12s %12s\n", "module", "Adds", "total s", "ms per Add");
    // The builds take turns, a chunk of Adds each, each on its own archive, so a change in the
    // machine's load falls on both alike.
    std::map<std::string, std::vector<double>> seconds;
    for (const Build& build : builds)
        fs::remove(archive + "." + build.name);
    constexpr int Chunk = 100;
    for (int first = 0; first < static_cast<int>(files.size()); first += Chunk)
        for (const Build& build : builds) {
            std::istringstream out(RunMode({"--adds", build.moduleDir, archive + "." + build.name,
                                            list, std::to_string(first), std::to_string(Chunk),
                                            "6"}));
            for (double one; out >> one;)
                seconds[build.name].push_back(one);
        }
    std::map<std::string, std::map<int, std::pair<double, double>>> figures;
    for (const Build& build : builds) {
        const std::vector<double>& times = seconds[build.name];
        if (times.size() != files.size()) {
            std::printf("  %-8s FAILED\n", build.name);
            continue;
        }
        for (const int mark : Marks) {
            double total = 0, window = 0;
            for (int i = 0; i < mark; ++i) {
                total += times[i];
                if (i >= mark - Window)
                    window += times[i];
            }
            figures[build.name][mark] = {total, window * 1000.0 / Window};
            std::printf("  %-8s %8d %12.2f %12.2f\n", build.name, mark, total,
                        window * 1000.0 / Window);
        }
        fs::remove(archive + "." + build.name);
    }
    std::fflush(stdout);
    if (builds.size() == 2)
        for (const int mark : Marks) {
            const auto& before = figures[builds[0].name][mark];
            const auto& after = figures[builds[1].name][mark];
            if (before.first > 0 && after.first > 0)
                std::printf("  after/before at %4d Adds: total %.2fx, per Add %.2fx\n", mark,
                            after.first / before.first, after.second / before.second);
        }

    std::printf("The same %zu files in one run:\n", files.size());
    for (const Build& build : builds) {
        fs::remove(archive);
        const std::string out = RunMode({"--once-folder", build.moduleDir, archive, corpus});
        std::printf("  %-8s one folder Add   %8.2f s\n", build.name,
                    out.empty() ? -1.0 : std::atof(out.c_str()));
    }
    // The same Add moving copies of the files, made before the other builds' Adds and a pause:
    // files older than a file system's step in time stamps (two seconds on FAT) when they are
    // read, which no edit could have changed unseen, so they go without being read again.
    for (const Build& build : builds) {
        fs::remove_all(work + "/moved-" + build.name);
        fs::copy(corpus, work + "/moved-" + build.name, fs::copy_options::recursive);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    for (const Build& build : builds) {
        fs::remove(archive);
        const std::string copy = work + "/moved-" + build.name;
        const std::string out = RunMode({"--once-folder-move", build.moduleDir, archive, copy});
        std::printf("  %-8s one folder Add, moving the files %8.2f s%s\n", build.name,
                    out.empty() ? -1.0 : std::atof(out.c_str()),
                    FilesBelow(copy).empty() ? "" : " (files left)");
        fs::remove_all(copy);
    }
    fs::remove(archive);
    std::vector<std::string> zip{"zip", "-q", "-j", "-6", archive};
    zip.insert(zip.end(), files.begin(), files.end());
    const ChildFigures z = RunChild(zip, work);
    std::printf("  %-8s one zip -j run   %8.2f s%s\n", "zip", z.seconds, z.ok ? "" : " (FAILED)");
    fs::remove(archive);
    std::fflush(stdout);
}

// The first `Adds` files of the series once more, one Add each, at level 0 and at level 6, each
// Add making a new archive, so what the archive's growth costs stays out; builds and levels take
// turns chunk by chunk. Level 0 deflates nothing, so level 6 over level 0 is what deflating a
// small file adds to an Add.
void LevelSeries(const std::string& work, const std::vector<Build>& builds) {
    constexpr int Adds = 300;
    constexpr int Chunk = 50;
    const std::string list = work + "/files.txt";
    struct Run {
        const Build* build;
        int level;
        std::string archive;
        double seconds = 0;
        int done = 0;
    };
    std::vector<Run> runs;
    for (const Build& build : builds)
        for (const int level : {0, 6})
            runs.push_back({&build, level,
                            work + "/level" + std::to_string(level) + "-" + build.name + ".zip"});
    for (int first = 0; first < Adds; first += Chunk)
        for (Run& run : runs) {
            std::istringstream out(RunMode({"--adds", run.build->moduleDir, run.archive, list,
                                            std::to_string(first), std::to_string(Chunk),
                                            std::to_string(run.level), "fresh"}));
            for (double one; out >> one; ++run.done)
                run.seconds += one;
        }
    std::printf("%d one-file Adds of small files (200 B to 8 KB), each to a new archive, at level "
                "0 and level 6:\n",
                Adds);
    std::printf("  %-8s %10s %10s %10s   (goal: level 6 at most 1.25x level 0)\n", "module",
                "level 0 s", "level 6 s", "6 over 0");
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        const Run& stored = runs[i];
        const Run& deflated = runs[i + 1];
        if (stored.done != Adds || deflated.done != Adds) {
            std::printf("  %-8s FAILED\n", stored.build->name);
            continue;
        }
        std::printf("  %-8s %10.3f %10.3f %9.2fx\n", stored.build->name, stored.seconds,
                    deflated.seconds, deflated.seconds / stored.seconds);
    }
    for (const Run& run : runs)
        fs::remove(run.archive);
    std::fflush(stdout);
}

// One small file added to a 1 GiB archive: each build makes its own archive and adds to it a few
// times in a row, as a user adding files one by one would; the builds take turns. The first Add
// after the archive was written also pays for dropping the written archive's pages from the
// cache when the rename replaces it, so it is shown apart; the figure compared is the median of
// the Adds after it.
void BigArchive(const std::string& folder, const char* label, const std::vector<Build>& builds) {
    constexpr int Rounds = 5;
    std::map<std::string, std::vector<double>> times;
    for (const Build& build : builds)
        WriteStoredZip(folder + "/big-" + build.name + ".zip", 64, 16ll << 20);
    for (int round = 0; round <= Rounds; ++round)
        for (const Build& build : builds) {
            const std::string file = folder + "/add" + std::to_string(round) + ".txt";
            WriteTextFile(file, 4000, static_cast<std::uint32_t>(round));
            // Earlier writes go to disk first, so no Add pays for them.
            ::sync();
            const std::string out = RunMode(
                {"--once-file", build.moduleDir, folder + "/big-" + build.name + ".zip", file});
            times[build.name].push_back(out.empty() ? -1.0 : std::atof(out.c_str()) * 1000.0);
            fs::remove(file);
        }
    std::printf("1 GiB archive + one 4 KB file, %s:\n", label);
    std::vector<double> medians;
    for (const Build& build : builds) {
        std::vector<double>& t = times[build.name];
        const double first = t.front();
        t.erase(t.begin());
        std::sort(t.begin(), t.end());
        medians.push_back(t[t.size() / 2]);
        std::printf("  %-8s %10.1f ms  (median of %d Adds in a row; the first one: %.1f ms)\n",
                    build.name, medians.back(), Rounds, first);
        fs::remove(folder + "/big-" + build.name + ".zip");
    }
    if (medians.size() == 2 && medians[0] > 0)
        std::printf("  after/before: %.3fx\n", medians[1] / medians[0]);
    std::fflush(stdout);
    ::sync();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Self = fs::canonical("/proc/self/exe").string();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if ((args.size() == 7 || args.size() == 8) && args[0] == "--adds")
        return AddFileEntries(args[1], args[2], args[3], std::atoi(args[4].c_str()),
                              std::atoi(args[5].c_str()), std::atoi(args[6].c_str()),
                              args.size() == 8 && args[7] == "fresh");
    bool levelsOnly = false;
    if (args.size() == 4 && (args[0] == "--once-folder" || args[0] == "--once-file" ||
                             args[0] == "--once-folder-move"))
        return AddOnce(args[1], args[2], args[3], args[0] != "--once-file",
                       args[0] == "--once-folder-move");

    std::vector<Build> builds;
    std::string otherFs;
    std::string work = (fs::temp_directory_path() / "addcost_bench").string();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--before" && i + 1 < args.size())
            builds.push_back({"before", args[++i]});
        else if (args[i] == "--after" && i + 1 < args.size())
            builds.push_back({"after", args[++i]});
        else if (args[i] == "--other-fs" && i + 1 < args.size())
            otherFs = args[++i];
        else if (args[i] == "--levels-only")
            levelsOnly = true;
        else
            work = args[i];
    }
    if (builds.empty()) {
        std::fprintf(stderr, "usage: addcost_bench --before DIR --after DIR [--other-fs FOLDER] "
                             "[--levels-only] [work-folder]\n");
        return 2;
    }
    fs::remove_all(work);
    fs::create_directories(work);
    if (levelsOnly) {
        // The files of the series, without the series.
        const std::string corpus = work + "/small";
        MakeSmallFilesCorpus(corpus, Marks.back());
        std::ofstream out(work + "/files.txt");
        for (const std::string& file : FilesBelow(corpus))
            out << file << '\n';
    } else {
        FileEntrySeries(work, builds);
        std::printf("\n");
    }
    LevelSeries(work, builds);
    std::printf("\n");
    if (levelsOnly) {
        fs::remove_all(work);
        return 0;
    }
    BigArchive(work, "work folder's file system", builds);
    if (!otherFs.empty())
        BigArchive(otherFs, otherFs.c_str(), builds);
    fs::remove_all(work);
    return 0;
}
