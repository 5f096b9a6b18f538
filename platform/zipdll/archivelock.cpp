#include "archivelock.h"

#include "archivesource.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Waits for an exclusive lock; 0 or the errno of the failure.
int WaitForLock(int fd) {
    int status;
    do {
        status = ::flock(fd, LOCK_EX);
    } while (status != 0 && errno == EINTR);
    return status == 0 ? 0 : errno;
}

// Whether `path` names the file open as `fd`.
bool NamesOpenFile(const std::string& path, int fd) {
    struct stat byPath {}, byFd {};
    return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 &&
           byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string LockFileFor(const std::string& folder, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (folder == "/" ? folder : folder + '/') + '.' + name + ".lock";
}

} // namespace

ArchiveLock::ArchiveLock(std::string archivePath)
    : m_path(std::move(archivePath)), m_folder(FolderOfPath(m_path)) {
    for (;;) {
        Attempt attempt = lockArchive();
        if (attempt == Attempt::Again)
            continue;
        if (attempt == Attempt::Failed && m_error == ENOENT) {
            m_error = 0;
            attempt = lockFolder();
            if (attempt == Attempt::Failed && m_error == EACCES) {
                m_error = 0;
                attempt = lockFileBeside();
            }
        }
        if (attempt != Attempt::Again)
            return;
    }
}

ArchiveLock::~ArchiveLock() {
    // A lock file goes while it is still held, so nobody holds a lock on a file nobody can find.
    if (!m_lockFile.empty())
        ::unlink(m_lockFile.c_str());
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// Opens `path` and waits for the lock on it; -1 with the reason in m_error.
int ArchiveLock::openLocked(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        m_error = errno;
        return -1;
    }
    if ((m_error = WaitForLock(fd)) != 0) {
        m_lockRefused = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

ArchiveLock::Attempt ArchiveLock::lockArchive() {
    // O_NONBLOCK: a pipe at the archive's path must not make the Add wait for a writer.
    const int fd = openLocked(m_path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Attempt::Failed;
    if (!NamesOpenFile(m_path, fd)) {
        ::close(fd); // replaced or removed while this Add waited
        return Attempt::Again;
    }
    m_fd = fd;
    return Attempt::Held;
}

ArchiveLock::Attempt ArchiveLock::lockFolder() {
    const int fd = openLocked(m_folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return Attempt::Failed;
    if (Exists(m_path)) {
        ::close(fd); // made by the Add this one waited for: lock that instead
        return Attempt::Again;
    }
    m_fd = fd;
    return Attempt::Held;
}

ArchiveLock::Attempt ArchiveLock::lockFileBeside() {
    const std::string lockFile = LockFileFor(m_folder, m_path);
    // Read-only is enough for flock, and lets another user of a shared drop box lock it too.
    const int fd = openLocked(lockFile, O_RDONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0)
        return Attempt::Failed;
    if (!NamesOpenFile(lockFile, fd)) {
        ::close(fd); // its holder removed it before letting go
        return Attempt::Again;
    }
    if (Exists(m_path)) {
        ::unlink(lockFile.c_str());
        ::close(fd);
        return Attempt::Again;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = errno;
        ::unlink(lockFile.c_str());
        ::close(fd);
        return Attempt::Failed;
    }
    m_fd = fd;
    m_lockFile = lockFile;
    m_lockFileIdentity = IdentityOf(st);
    return Attempt::Held;
}

int ArchiveLock::syncFolder() {
    int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const int status = ::fsync(fd);
        const int error = status == 0 ? 0 : errno;
        ::close(fd);
        return error;
    }
    if (errno != EACCES)
        return errno;
    // A folder that may not be read cannot be opened to flush it: its whole file system then.
    fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    const int status = ::syncfs(fd);
    const int error = status == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
