/*
 * Implements the racy-file checks: the stamp windows, the paced move-check reports, the wait for
 * the file clock and the second read. StampWindowNs sizes the windows that EditsMayHide and
 * EditsShowFrom apply to both the modification and the change time. WaitForFileClock and ReadAgain
 * call MoveCheckReports::due on every turn, so a stop answered during the wait or the read ends
 * them.
 */
#include "movecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

namespace {

constexpr std::int64_t Second = 1000000000;
// The kernel's clock ticks at least 100 times a second and stamps lag it by up to a tick; exFAT
// keeps hundredths. With room to spare.
constexpr std::int64_t Tick = 50000000;
// FAT keeps even seconds.
constexpr std::int64_t WholeSecondsStep = 2 * Second;

constexpr std::size_t ReadStep = 256 * 1024;

class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::string& path)
        // Never waits on a pipe or device that took the file's place.
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::int64_t StampWindowNs(std::int64_t stampNs) {
    // A stamp with no fraction of a second is taken as coarse: 5000000000 gets 2.05 s, 5000000001
    // gets 0.05 s.
    return stampNs % Second == 0 ? WholeSecondsStep + Tick : Tick;
}

bool EditsMayHide(const FileIdentity& identity, std::int64_t readAtNs) {
    for (const std::int64_t stamp : {identity.modifiedNs, identity.changedNs})
        if (stamp + StampWindowNs(stamp) > readAtNs)
            return true;
    return false;
}

std::int64_t EditsShowFrom(const FileIdentity& identity, std::int64_t nowNs) {
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t stamp : {identity.modifiedNs, identity.changedNs}) {
        const std::int64_t window = StampWindowNs(stamp);
        // A stamp more than its window ahead of now is skipped; if both are skipped, the minimum
        // is returned and the wait ends at once.
        if (stamp - window <= nowNs)
            from = std::max(from, stamp + window);
    }
    return from;
}

bool MoveCheckReports::due() {
    const auto now = std::chrono::steady_clock::now();
    // The first call always reports; later calls within Step return true without asking the
    // reporter.
    if (!m_start)
        m_start = m_last = now;
    else if (now - m_last < Step)
        return true;
    else
        m_last = now;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_start);
    return m_reporter.moveCheck(since.count());
}

bool WaitForFileClock(std::int64_t untilNs, MoveCheckReports& reports) {
    for (;;) {
        if (!reports.due())
            return false;
        const std::int64_t left = untilNs - FileClockNs();
        if (left <= 0)
            return true;
        // Sleeps at most one Step, so reports keep coming while the clock catches up.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
            std::chrono::nanoseconds(left), MoveCheckReports::Step));
    }
}

Recheck ReadAgain(const std::string& path, const FileIdentity& identity, std::uint64_t size,
                  std::uint32_t crc, MoveCheckReports& reports, int& error) {
    const ReadDescriptor file(path);
    if (file.fd() < 0) {
        error = errno;
        // A name that is gone counts as Changed rather than Failed.
        return error == ENOENT ? Recheck::Changed : Recheck::Failed;
    }
    struct stat st {};
    // The identity is compared before reading, so data from a file that took the name is never
    // checked against the archive.
    if (::fstat(file.fd(), &st) != 0 || !(IdentityOf(st) == identity))
        return Recheck::Changed;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[ReadStep]);
    uLong sum = crc32(0, nullptr, 0);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer.get(), ReadStep);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return Recheck::Failed;
        }
        if (n == 0)
            break;
        sum = crc32(sum, buffer.get(), static_cast<uInt>(n));
        total += static_cast<std::uint64_t>(n);
        if (!reports.due())
            return Recheck::Stopped;
    }
    // Both the byte count and the CRC-32 must match.
    return total == size && sum == crc ? Recheck::Same : Recheck::Changed;
}
