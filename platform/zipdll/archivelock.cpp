#include "archivelock.h"

#include "archivesource.h"
#include "placefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace {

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

// The type (S_IFREG, S_IFDIR, ...) of what `path` names, links followed where `follow`; 0 where
// nothing is there or it cannot be looked at.
mode_t TypeAt(const std::string& path, bool follow) {
    struct stat st {};
    const int status = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return status == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::string LockFileFor(const std::string& folder, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (folder == "/" ? folder : folder + '/') + '.' + name + ".lock";
}

} // namespace

ArchiveLock::ArchiveLock(std::string archivePath, WaitStep waitStep)
    : m_path(std::move(archivePath)), m_folder(FolderOfPath(m_path)),
      m_waitStep(std::move(waitStep)) {
    const auto cannotOpen = [this](int error) {
        if (m_failure != Failure::CannotOpen || m_error != error)
            return false;
        clearFailure();
        return true;
    };
    for (;;) {
        Attempt attempt = lockArchive();
        if (attempt == Attempt::Failed && cannotOpen(ENOENT)) {
            attempt = lockFolder();
            if (attempt == Attempt::Failed && cannotOpen(EACCES))
                attempt = lockFileBeside();
        }
        if (attempt != Attempt::Again)
            return;
    }
}

ArchiveLock::~ArchiveLock() {
    // A lock file this Add made goes while it is still held, so nobody holds a lock on a file
    // nobody can find. One that was there before is somebody's, and stays.
    if (m_createdLockFile)
        removeLockFile(m_lockFile);
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// Removes the lock file this Add made and holds, while the name still leads to it: in a folder
// that is not sticky anyone who may write it may have put a file of their own there meanwhile.
void ArchiveLock::removeLockFile(const std::string& lockFile) const {
    if (NamesOpenFile(lockFile, m_fd))
        ::unlink(lockFile.c_str());
}

// Opens `path` and waits for the lock on it; -1 with the failure recorded. Only a file of
// `type` (S_IFREG or S_IFDIR) is opened: a pipe would make the open wait for a writer, and a
// device may act on being opened.
int ArchiveLock::openLocked(const std::string& path, int flags, mode_t mode, mode_t type) {
    const bool follow = (flags & O_NOFOLLOW) == 0;
    const mode_t before = TypeAt(path, follow);
    if (before != 0 && before != type)
        return refuseType(path);
    // O_NONBLOCK: whatever took the name since is not waited on either.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        // A link (O_NOFOLLOW), a folder (O_CREAT) or a socket that took the name meanwhile.
        const mode_t now = TypeAt(path, follow);
        if (now != 0 && now != type)
            return refuseType(path);
        m_failure = Failure::CannotOpen;
        m_error = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != type) {
        ::close(fd);
        return refuseType(path);
    }
    if (!waitForLock(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ArchiveLock::refuseType(const std::string& path) {
    m_failure = Failure::NotPlainFile;
    m_notPlainFile = path;
    return -1;
}

// Takes the lock, polling while another holder has it so that the wait step runs meanwhile.
bool ArchiveLock::waitForLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            m_failure = Failure::LockRefused;
            m_error = errno;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!std::exchange(m_waited, true))
            m_waitStart = now;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_waitStart).count();
        if (m_waitStep && !m_waitStep(waited)) {
            m_failure = Failure::Stopped;
            return false;
        }
        std::this_thread::sleep_for(LockPollStep);
    }
}

ArchiveLock::Attempt ArchiveLock::lockArchive() {
    const int fd = openLocked(m_path, O_RDONLY, 0, S_IFREG);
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
    const int fd = openLocked(m_folder, O_RDONLY | O_DIRECTORY, 0, S_IFDIR);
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
    // Whatever another user put at the name stays as it is: a link is not followed. O_EXCL tells
    // whether this Add made the file, and only such a file is removed again; one that was there
    // (another Add's, one a killed Add left, or anybody's) is locked as it is and left in place.
    bool created = true;
    int fd = openLocked(lockFile, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, S_IFREG);
    if (fd < 0 && m_failure == Failure::CannotOpen && m_error == EEXIST) {
        clearFailure();
        created = false;
        fd = openLocked(lockFile, O_RDONLY | O_NOFOLLOW, 0, S_IFREG);
        if (fd < 0 && m_failure == Failure::CannotOpen && m_error == ENOENT) {
            clearFailure();
            return Attempt::Again; // removed between the two opens
        }
    }
    if (fd < 0)
        return Attempt::Failed;
    if (!NamesOpenFile(lockFile, fd)) {
        ::close(fd); // its holder removed it before letting go
        return Attempt::Again;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_failure = Failure::CannotOpen;
        m_error = errno;
        ::close(fd);
        return Attempt::Failed;
    }
    // Lock files stay empty: a file with data at the name is somebody's own, and stays.
    if (st.st_size != 0) {
        ::close(fd);
        m_failure = Failure::HoldsData;
        m_notPlainFile = lockFile;
        return Attempt::Failed;
    }
    m_fd = fd;
    if (Exists(m_path)) {
        // Made by the Add this one waited for: lock that instead.
        if (created)
            removeLockFile(lockFile);
        ::close(std::exchange(m_fd, -1));
        return Attempt::Again;
    }
    m_lockFile = lockFile;
    m_createdLockFile = created;
    m_lockFileIdentity = IdentityOf(st);
    return Attempt::Held;
}

void ArchiveLock::clearFailure() {
    m_failure = Failure::None;
    m_error = 0;
}

int SyncArchiveFolder(const std::string& archivePath) {
    const int folderError = placefile::SyncFolder(FolderOfPath(archivePath));
    if (folderError != EACCES)
        return folderError;
    // A folder that may not be read cannot be opened to flush it: its whole file system then.
    const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    const int status = ::syncfs(fd);
    const int error = status == 0 ? 0 : errno;
    ::close(fd);
    return error;
}
