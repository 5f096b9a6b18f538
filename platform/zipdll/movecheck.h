#pragma once
// Whether a moved file may be deleted. The module deletes a file only while it is still the very
// file that was read into the archive (device, inode, size, modification and change time). A file
// system stamps times in steps, though: whole seconds, two on FAT, or the kernel's clock tick on
// finer ones. An edit in the step in which the file was read leaves its times as they were. As
// git does for its index, such a racy file is read again once the clock has left that step
// behind, and deleted only if it still holds the data that went into the archive.

#include "fileidentity.h"
#include "reporter.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// How near a time stamp an edit may come and still get the same stamp: two seconds and a tick
// for a stamp in whole seconds, a tick (with the coarsest file systems' hundredths) for a finer
// one.
std::int64_t StampWindowNs(std::int64_t stampNs);

// Whether an edit after `readAtNs` could leave the times of the file `identity` describes as they
// are: one of them is not older than that by its window, or lies ahead of it.
bool EditsMayHide(const FileIdentity& identity, std::int64_t readAtNs);

// From when on every edit stamps the file other than `identity` shows, judged at `nowNs`. Times
// further ahead of `nowNs` than their window are left out: an edit before them stamps the file
// with an earlier time.
std::int64_t EditsShowFrom(const FileIdentity& identity, std::int64_t nowNs);

// The move-check reports to the caller while the module waits and reads, every Step, so its
// windows stay alive and it can answer stop; each with the milliseconds since the first.
class MoveCheckReports {
public:
    static constexpr std::chrono::milliseconds Step{20};
    explicit MoveCheckReports(Reporter& reporter) : m_reporter(reporter) {}
    // Reports at the first call and where Step has passed since the last report; false once the
    // caller has answered stop.
    bool due();

private:
    Reporter& m_reporter;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    std::chrono::steady_clock::time_point m_last;
};

// Waits until FileClockNs() reaches `untilNs`; false when the caller answered stop meanwhile.
bool WaitForFileClock(std::int64_t untilNs, MoveCheckReports& reports);

enum class Recheck {
    Same,    // the file `identity` describes, with the data that went into the archive
    Changed, // another file, or other data
    Failed,  // it could not be read; `error` says why
    Stopped, // the caller answered stop
};

// Reads the file at `path` again and compares it with what went into the archive: the file
// `identity` describes, `size` bytes with CRC-32 `crc`.
Recheck ReadAgain(const std::string& path, const FileIdentity& identity, std::uint64_t size,
                  std::uint32_t crc, MoveCheckReports& reports, int& error);
