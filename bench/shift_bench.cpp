// Shifting archives in place: the time follows the number of entries, not the archive's bytes.
// Prints one line per archive shape.

#include "benchzip.h"
#include "zipoffsets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

int main()
{
    struct Shape {
        int entries;
        std::int64_t bytesPerEntry;
    };
    const Shape shapes[] = {{100, 64}, {10000, 64}, {60000, 64}, {10, 100LL << 20}};
    const std::string folder = BenchFolder();
    const std::string path = folder + "/shift.zip";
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
