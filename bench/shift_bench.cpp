// Shifting archives in place: the time follows the number of entries, not the archive's bytes.
// Prints one line per archive shape, and first how far the peak resident memory grows while a
// directory of two million bare central headers (92 MB) is shifted.

#include "benchzip.h"
#include "zipoffsets.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::int64_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024; // ru_maxrss is in KiB
}

// Central headers of 46 bytes, no name, extra field or comment, and an end record pointing at
// the first; written in slices, so that writing keeps the peak low.
std::int64_t writeBareDirectory(const std::string& path, int headers)
{
    std::string header("PK\x01\x02", 4);
    header.resize(46, '\0');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string slice;
    for (int i = 0; i < headers; ++i) {
        slice += header;
        if (slice.size() >= (1 << 20)) {
            out.write(slice.data(), static_cast<std::streamsize>(slice.size()));
            slice.clear();
        }
    }
    slice += std::string("PK\x05\x06", 4) + std::string(18, '\0');
    out.write(slice.data(), static_cast<std::streamsize>(slice.size()));
    return static_cast<std::int64_t>(out.tellp());
}

} // namespace

int main()
{
    struct Shape {
        int entries;
        std::int64_t bytesPerEntry;
    };
    const Shape shapes[] = {{100, 64}, {10000, 64}, {60000, 64}, {10, 100LL << 20}};
    const std::string folder = BenchFolder();
    const std::string path = folder + "/shift.zip";

    // Measured before anything else, since the peak of a process only ever rises.
    const int bareHeaders = 2000000;
    const std::int64_t bareSize = writeBareDirectory(path, bareHeaders);
    const std::int64_t peakBefore = peakResidentBytes();
    ShiftZipOffsets(path, 4096);
    std::printf("%d central headers, %lld bytes: peak resident memory grew by %.1f MiB\n\n",
                bareHeaders, static_cast<long long>(bareSize),
                static_cast<double>(peakResidentBytes() - peakBefore) / (1 << 20));

    std::printf("%10s %14s %12s %12s\n", "entries", "archive bytes", "median ms", "best ms");
    for (const Shape& s : shapes) {
        const BenchZip zip = WriteStoredZip(path, s.entries, s.bytesPerEntry);
        const std::string tail = ReadTail(path, zip.directoryAt);
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            const auto start = std::chrono::steady_clock::now();
            ShiftZipOffsets(path, 4096);
            times.push_back(MillisecondsSince(start));
            RestoreTail(path, zip.directoryAt, tail);
        }
        std::sort(times.begin(), times.end());
        std::printf("%10d %14lld %12.3f %12.3f\n", s.entries, static_cast<long long>(zip.size),
                    times[times.size() / 2], times.front());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
