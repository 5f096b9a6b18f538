// Composing a self-extractor around a 1 GiB archive, against `cat stub zip > out` on the same
// files in the same run. Composition runs in a child process so that its peak memory can be read.

#include "benchzip.h"
#include "filestream.h"
#include "sfximage.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// Runs the composition in a child; returns its time in ms and its peak resident memory in KiB.
std::pair<double, long> composeInChild(const std::string& exe, const std::string& stub,
                                       const std::string& zip)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        try {
            FileStream out(exe, FileStream::Mode::Create);
            ComposeSelfExtractor(out, stub, false, {}, false, zip);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double ms = MillisecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "composition failed\n");
        std::exit(1);
    }
    return {ms, usage.ru_maxrss};
}

} // namespace

int main()
{
    const std::string folder = BenchFolder();
    const std::string zip = folder + "/big.zip";
    std::string stub = "/usr/bin/unzipsfx";
    if (!std::filesystem::exists(stub)) {
        stub = folder + "/stub.bin";
        std::ofstream(stub, std::ios::binary) << std::string(200000, 'S');
    }
    const std::int64_t stubSize = static_cast<std::int64_t>(std::filesystem::file_size(stub));
    std::printf("writing a 1 GiB archive in %s ...\n", folder.c_str());
    const BenchZip written = WriteStoredZip(zip, 10, (1LL << 30) / 10);
    const std::int64_t zipSize = written.size;

    std::vector<double> catTimes, composeTimes;
    long peakKiB = 0;
    for (int run = 0; run < 3; ++run) {
        std::filesystem::remove(folder + "/cat.exe");
        auto start = std::chrono::steady_clock::now();
        const std::string command = "cat " + shellQuoted(stub) + " " + shellQuoted(zip) + " > " +
                                    shellQuoted(folder + "/cat.exe");
        if (std::system(command.c_str()) != 0)
            return 1;
        catTimes.push_back(MillisecondsSince(start));

        std::filesystem::remove(folder + "/out.exe");
        const auto [ms, kib] = composeInChild(folder + "/out.exe", stub, zip);
        composeTimes.push_back(ms);
        peakKiB = std::max(peakKiB, kib); // the ZIP is only read: each run starts alike
    }
    const double cat = *std::min_element(catTimes.begin(), catTimes.end());
    const double compose = *std::min_element(composeTimes.begin(), composeTimes.end());
    std::printf("stub %lld bytes, archive %lld bytes, best of 3 runs\n",
                static_cast<long long>(stubSize), static_cast<long long>(zipSize));
    std::printf("cat stub zip > out      %10.1f ms\n", cat);
    std::printf("ComposeSelfExtractor    %10.1f ms  (%.2fx of cat)\n", compose, compose / cat);
    std::printf("peak memory of the composing process: %.1f MiB\n", peakKiB / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
