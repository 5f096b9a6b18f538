#pragma once
// What tells one state of a file from another: a file replaced, written, truncated, renamed or
// relinked since it was looked at differs in one of these.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // status change: also moves on a write, a rename or a new link
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

// Whether `path` (links followed) still names the file in the state `identity` describes.
inline bool StillNames(const std::string& path, const FileIdentity& identity) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && IdentityOf(st) == identity;
}

// The clock file systems stamp times with, in nanoseconds since the epoch.
inline std::int64_t FileClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
