#include "placefile.h"

#include "linktarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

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

namespace {

constexpr std::size_t SuffixLength = 7; // "." and six random characters

} // namespace

std::string TemporaryPrefixFor(const std::string& target)
{
    const auto slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::size_t room = NAME_MAX - 1 - SuffixLength;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return FolderOfPath(target) + "/." + name + ".";
}

namespace {

// Tries for a free name before giving up: a clash is rare, a run of them means something else
// is wrong.
constexpr int NameAttempts = 100;

std::string FreeNameCandidate(const std::string& prefix)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
        name += Letters[pick(generator)];
    return name;
}

// Calls make(candidate) with fresh names while it answers EEXIST; 0 or the last errno.
template <typename Make>
int AtFreeName(const std::string& prefix, std::string& name, Make make)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = FreeNameCandidate(prefix);
        error = make(candidate);
        if (error == 0)
            name = candidate;
    }
    return error;
}

} // namespace

int CreateAtFreeName(const std::string& prefix, mode_t mode, std::string& name)
{
    int fd = -1;
    const int error = AtFreeName(prefix, name, [&](const std::string& candidate) {
        do {
            fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? errno : 0;
    });
    errno = error;
    return fd;
}

int LinkUnnamedAtFreeName(int fd, const std::string& prefix, std::string& name)
{
    return AtFreeName(prefix, name,
                      [fd](const std::string& candidate) { return LinkUnnamed(fd, candidate); });
}

void KeepOwnerAndMode(int fd, const struct stat& old, mode_t extraModeBits)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, (old.st_mode | extraModeBits) & 07777);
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
