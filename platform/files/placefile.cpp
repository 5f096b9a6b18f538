#include "placefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace placefile {

int OpenUnnamed(const std::string& folder, mode_t mode)
{
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool LacksUnnamedFiles(int error)
{
    // Kernels and file systems without O_TMPFILE answer in one of these ways.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int LinkUnnamed(int fd, const std::string& path)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    int status = ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself; the kernel allows that to privileged processes.
    if (status != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        status = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    return status == 0 ? 0 : errno;
}

void KeepOwnerAndMode(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

namespace {

// Answers of a file system that has no such call at all, as opposed to one that refused it here.
bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// exFAT through FUSE answers a hard link with EPERM, network shares with EOPNOTSUPP.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

} // namespace

int RenameOntoNothing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!Unsupported(errno))
        return errno;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str()); // the name that is left over; the file itself is in place
        return 0;
    }
    if (!NoHardLinks(errno))
        return errno;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

int SyncPath(const std::string& path, int extraFlags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return errno;
    int status;
    do {
        status = ::fsync(fd);
    } while (status != 0 && errno == EINTR);
    const int error = status == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

int SyncFolder(const std::string& folder) { return SyncPath(folder, O_DIRECTORY); }

int SyncFile(const std::string& path) { return SyncPath(path, 0); }

} // namespace placefile
