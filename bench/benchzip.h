#pragma once
// Stored ZIP archives of a chosen shape, written straight to disk for the benchmarks.

#include <chrono>
#include <cstdint>
#include <string>

struct BenchZip {
    std::int64_t size;
    std::int64_t directoryAt; // where the central directory starts; everything a shift changes
                              // lies from here to the end
};

// Writes entryCount stored entries of bytesPerEntry bytes each.
BenchZip WriteStoredZip(const std::string& path, int entryCount, std::int64_t bytesPerEntry);

// A shifted archive no longer reads as an archive by itself, so a benchmark that shifts the same
// file again first puts its directory and end record back as they were.
std::string ReadTail(const std::string& path, std::int64_t from);
void RestoreTail(const std::string& path, std::int64_t from, const std::string& bytes);

std::string BenchFolder(); // a new folder below $TMPDIR or /tmp

inline double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}
