// Benchmark of the ZIP component beside Info-ZIP zip and 7-Zip on generated file trees:
// wall time, peak memory and archive size, each also as a ratio to zip at the same level.
//
//   zipbench [work-folder]       runs everything and prints the figures
//
// The component runs in a child process of this same program (modes below), so its peak
// memory is measured alone.

#include "childrun.h"
#include "corpus.h"
#include "zipmaster.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Child mode: one Add of "Name/*.*" from the folder's parent, as for a folder entry.
int AddFolderEntry(const std::string& archive, const std::string& name, int level) {
    TZipMaster zip;
    zip.Unattended = true;
    zip.AddCompLevel = level;
    zip.AddOptions = AddOption::AddDirNames | AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    zip.ZipFilename = QString::fromStdString(archive);
    zip.FSpecArgs << QString::fromStdString(name) + "/*.*";
    zip.Add();
    return zip.SuccessCount > 0 ? 0 : 1;
}

// Child mode: one Add per file named in the list, by full path without folder names.
int AddFileEntries(const std::string& archive, const std::string& list, int level) {
    TZipMaster zip;
    zip.Unattended = true;
    zip.AddCompLevel = level;
    zip.AddOptions = AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    zip.ZipFilename = QString::fromStdString(archive);
    std::ifstream in(list);
    int total = 0;
    for (std::string path; std::getline(in, path);) {
        zip.FSpecArgs << QString::fromStdString(path);
        zip.Add();
        total += zip.SuccessCount;
    }
    return total > 0 ? 0 : 1;
}

struct Row {
    std::string corpus;
    int level;
    std::string tool;
    ChildFigures figures;
    std::uintmax_t size;
};

std::string Self;

// Prefix and value as one argument. (Written with append: GCC 12 warns falsely on "literal" +
// string.)
std::string Flag(const char* prefix, const std::string& value) {
    return std::string(prefix).append(value);
}
std::vector<Row> Rows;

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

void Measure(const std::string& corpus, int level, const std::string& tool,
             const std::vector<std::string>& command, const std::string& folder,
             const std::string& archive) {
    fs::remove(archive);
    const ChildFigures figures = RunChild(command, folder);
    Rows.push_back({corpus, level, tool, figures, SizeOf(archive)});
    const Row& row = Rows.back();
    std::printf("  %-10s level %d  %-16s %8.2f s  %7.1f MiB  %12ju bytes%s\n", corpus.c_str(),
                level, tool.c_str(), figures.seconds, figures.peakMiB, row.size,
                figures.ok ? "" : "  (FAILED)");
    std::fflush(stdout);
    fs::remove(archive);
}

void CompareTools(const std::string& work, const std::string& corpus,
                  const std::vector<int>& levels) {
    const std::string archive = work + "/out.zip";
    for (const int level : levels) {
        const std::string l = std::to_string(level);
        Measure(corpus, level, "zip -r", {"zip", "-q", "-r", Flag("-", l), archive, corpus}, work,
                archive);
        Measure(corpus, level, "7z a -tzip",
                {"7z", "a", "-tzip", Flag("-mx=", l), "-bd", "-bso0", "-bsp0", archive, corpus},
                work, archive);
        Measure(corpus, level, "TZipMaster dir", {Self, "--folder-entry", archive, corpus, l}, work,
                archive);
    }
}

// One Add per file: each Add reads and writes the whole directory, so the time grows with N
// squared.
void FileEntries(const std::string& work, const std::string& corpus, std::size_t count, int level) {
    std::vector<std::string> files = FilesBelow(work + "/" + corpus);
    if (files.size() > count)
        files.resize(count);
    const std::string list = work + "/files.txt";
    {
        std::ofstream out(list);
        for (const std::string& f : files)
            out << f << '\n';
    }
    const std::string archive = work + "/out.zip";
    std::string name = corpus;
    name.append(1, ' ').append(std::to_string(files.size()));
    std::vector<std::string> zipCommand{"zip", "-q", "-j", Flag("-", std::to_string(level)),
                                        archive};
    zipCommand.insert(zipCommand.end(), files.begin(), files.end());
    Measure(name, level, "zip -j files", zipCommand, work, archive);
    Measure(name, level, "TZipMaster files",
            {Self, "--file-entries", archive, list, std::to_string(level)}, work, archive);
}

void PrintRatios() {
    std::printf("\nRatios to zip at the same level (time, peak memory, size):\n");
    std::map<std::pair<std::string, int>, const Row*> zipRows;
    for (const Row& row : Rows)
        if (row.tool.rfind("zip ", 0) == 0)
            zipRows[{row.corpus, row.level}] = &row;
    for (const Row& row : Rows) {
        const auto it = zipRows.find({row.corpus, row.level});
        if (it == zipRows.end() || it->second == &row)
            continue;
        const Row& zip = *it->second;
        std::printf("  %-10s level %d  %-16s time %5.2fx  memory %5.2fx  size %6.4fx\n",
                    row.corpus.c_str(), row.level, row.tool.c_str(),
                    row.figures.seconds / zip.figures.seconds,
                    row.figures.peakMiB / zip.figures.peakMiB, double(row.size) / double(zip.size));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Self = fs::canonical("/proc/self/exe").string();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--folder-entry")
        return AddFolderEntry(args[1], args[2], std::atoi(args[3].c_str()));
    if (args.size() == 4 && args[0] == "--file-entries")
        return AddFileEntries(args[1], args[2], std::atoi(args[3].c_str()));

    const std::string work =
        args.empty() ? (fs::temp_directory_path() / "zipbench").string() : args[0];
    fs::remove_all(work);
    fs::create_directories(work);
    std::printf("Generating corpora in %s ...\n", work.c_str());
    std::fflush(stdout);
    MakeSmallFilesCorpus(work + "/small", 5000);
    MakeLargeFilesCorpus(work + "/large");
    MakeMixedCorpus(work + "/mixed");

    std::printf("\nOne folder entry, beside zip and 7z:\n");
    for (const char* corpus : {"small", "large", "mixed"})
        CompareTools(work, corpus, {1, 6, 9});

    std::printf("\nOne entry per file (one Add each), beside one zip run on the same files:\n");
    for (const std::size_t count : {100, 200, 400, 800, 1600})
        FileEntries(work, "small", count, 6);
    FileEntries(work, "mixed", 1000, 6);

    std::printf("\nA 1 GiB file:\n");
    WriteTextFile(work + "/huge/one.log", 1ull << 30, 77);
    CompareTools(work, "huge", {1});

    PrintRatios();
    fs::remove_all(work);
    return 0;
}
