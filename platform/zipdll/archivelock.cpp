#include "archivelock.h"

#include "archivesource.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

ArchiveFolderLock::ArchiveFolderLock(const std::string& archivePath)
    : m_folder(FolderOfPath(ResolvedArchivePath(archivePath))) {
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return;
    int status;
    do {
        status = ::flock(m_folderFd, LOCK_EX);
    } while (status != 0 && errno == EINTR);
}

ArchiveFolderLock::~ArchiveFolderLock() {
    if (m_folderFd >= 0)
        ::close(m_folderFd); // releases the lock
}

int ArchiveFolderLock::syncFolder() {
    if (m_folderFd < 0) {
        m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return errno;
    }
    return ::fsync(m_folderFd) == 0 ? 0 : errno;
}
