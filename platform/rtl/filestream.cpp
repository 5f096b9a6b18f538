#include "filestream.h"

#include "exceptions.h"
#include "runtimetexts.h"
#include "sysutils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

int openFlags(FileStream::Mode mode)
{
    switch (mode) {
    case FileStream::Mode::Read:
        return O_RDONLY;
    case FileStream::Mode::ReadWrite:
        return O_RDWR;
    case FileStream::Mode::Create:
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

// Large enough to keep the system calls few, small enough to keep a copy's memory bounded.
constexpr std::int64_t kCopyBlock = 1 << 20;
// How much a stream that writes back while writing lets gather before it starts the write-back:
// large enough for long disk writes, small enough to keep the disk busy from early on (8 to 64
// MiB measured alike on ext4; none at all left a third more for the final sync).
constexpr std::int64_t kWriteBackStep = 8 << 20;

// FUSE file systems (statfs's f_type). The kernel's copy gains nothing there: every byte passes
// through the file system's own process either way, so plain reads and writes, the calls every
// such file system is made and tried with, carry the copy.
constexpr long kFuseMagic = 0x65735546;

bool OnFuse(int fd)
{
    struct statfs fileSystem {};
    return ::fstatfs(fd, &fileSystem) == 0 && fileSystem.f_type == kFuseMagic;
}

} // namespace

FileStream::FileStream(const std::string& fileName, Mode mode, Share share)
    : m_fileName(fileName)
{
    const auto fail = [&]() {
        if (mode == Mode::Create)
            throw EFCreateError(FormatPattern(CurrentRuntimeTexts().cannotCreateFile, {fileName}));
        throw EFOpenError(FormatPattern(CurrentRuntimeTexts().cannotOpenFile, {fileName}));
    };
    // An exclusive creation must not empty a file somebody else holds, so it locks first.
    const int flags = openFlags(mode);
    const bool truncateAfterLock = mode == Mode::Create && share == Share::Exclusive;
    // Opened without blocking: a pipe at the name would otherwise hold the open until a writer
    // comes, which may be never. Only a plain file is taken; the reads and writes that follow
    // block as usual.
    const int openAs = (truncateAfterLock ? flags & ~O_TRUNC : flags) | O_CLOEXEC | O_NONBLOCK;
    do {
        m_fd = ::open(fileName.c_str(), openAs, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        fail();
    struct stat st {};
    const int status = ::fcntl(m_fd, F_GETFL);
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
        ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        release();
        fail();
    }
    if (share == Share::Exclusive) {
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno == EWOULDBLOCK) {
            // Another holder: an Add of the compression module writing the archive, say. The
            // message names the cause, so the user knows to try again once it has finished.
            release();
            const std::string text = FormatPattern(CurrentRuntimeTexts().fileInUse, {fileName});
            if (mode == Mode::Create)
                throw EFCreateError(text);
            throw EFOpenError(text);
        }
        if (rc != 0 || (truncateAfterLock && ::ftruncate(m_fd, 0) != 0)) {
            release();
            fail();
        }
    }
}

FileStream::FileStream(int fd, const std::string& fileName) : m_fileName(fileName), m_fd(fd) {}

FileStream::~FileStream() { release(); }

bool FileStream::release() noexcept
{
    if (m_fd < 0)
        return true;
    // Never retried: Linux frees the descriptor even when close fails, and a retry could close
    // a descriptor opened meanwhile. Also releases the flock lock.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed;
}

void FileStream::Close()
{
    const bool wasWritten = m_written;
    m_written = false;
    if (!release() && wasWritten)
        throw EWriteError(CurrentRuntimeTexts().streamWriteError);
}

void FileStream::Commit()
{
    int rc;
    do {
        rc = ::fsync(m_fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw EWriteError(CurrentRuntimeTexts().streamWriteError);
}

void FileStream::written(std::int64_t from, std::int64_t to) noexcept
{
    if (!m_writeBackEarly || to <= from)
        return;
    if (m_unsentTo <= m_unsentFrom) {
        m_unsentFrom = from;
        m_unsentTo = to;
    } else {
        m_unsentFrom = std::min(m_unsentFrom, from);
        m_unsentTo = std::max(m_unsentTo, to);
    }
    if (m_unsentTo - m_unsentFrom < kWriteBackStep)
        return;
    // Only starts the writing; pages that are clean already are passed over.
    (void)::sync_file_range(m_fd, static_cast<off_t>(m_unsentFrom),
                            static_cast<off_t>(m_unsentTo - m_unsentFrom), SYNC_FILE_RANGE_WRITE);
    m_unsentFrom = m_unsentTo = 0;
}

std::int64_t FileStream::Read(void* buffer, std::int64_t count)
{
    if (m_readFromDisk && count > 0) {
        // Whole pages: the system keeps a page the range covers only in part.
        static const std::int64_t page = ::sysconf(_SC_PAGESIZE);
        const std::int64_t from = m_position / page * page;
        const std::int64_t to = (m_position + count + page - 1) / page * page;
        (void)::posix_fadvise(m_fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                              POSIX_FADV_DONTNEED);
    }
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(m_position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    m_position += done;
    return done;
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    m_written = m_written || count > 0;
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, in + done, static_cast<size_t>(count - done),
                                   static_cast<off_t>(m_position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    written(m_position, m_position + done);
    m_position += done;
    return done;
}

void FileStream::ReadBuffer(void* buffer, std::int64_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(CurrentRuntimeTexts().streamReadError);
}

void FileStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(CurrentRuntimeTexts().streamWriteError);
}

void FileStream::SetPosition(std::int64_t position)
{
    m_position = std::max<std::int64_t>(0, position);
}

std::int64_t FileStream::Size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) // a size of 0 would pass for an empty file
        throw EReadError(CurrentRuntimeTexts().streamReadError);
    return st.st_size;
}

void FileStream::CopyFrom(FileStream& source) { CopyFrom(source, 0, source.Size()); }

void FileStream::CopyFrom(FileStream& source, std::int64_t from, std::int64_t count)
{
    source.SetPosition(from);
    std::int64_t left = count;
    m_written = m_written || left > 0;
    // The kernel copies between the files without passing the bytes through this process. Where
    // it cannot (another file system, no support), or when it stops early, the plain copy below
    // goes on and reports a failure as a read or a write error.
    const bool kernelCopy = !OnFuse(m_fd) && !OnFuse(source.m_fd);
    while (kernelCopy && left > 0) {
        off_t from = static_cast<off_t>(source.m_position);
        off_t to = static_cast<off_t>(m_position);
        const auto chunk = static_cast<size_t>(
            std::min<std::int64_t>(left, m_writeBackEarly ? kWriteBackStep : 1 << 30));
        const ssize_t n = ::copy_file_range(source.m_fd, &from, m_fd, &to, chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        source.m_position += n;
        written(m_position, m_position + n);
        m_position += n;
        left -= n;
    }
    std::vector<char> buffer(static_cast<std::size_t>(std::min(left, kCopyBlock)));
    while (left > 0) {
        const std::int64_t chunk = std::min(left, kCopyBlock);
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= chunk;
    }
}
