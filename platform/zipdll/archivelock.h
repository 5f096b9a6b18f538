#pragma once
// One Add at a time per archive: two processes that each read the old archive, write a new one
// and rename it into place would lose the entries of whichever renamed first. The lock is an
// advisory flock on the folder that holds the archive (where the archive really lies, behind
// symbolic links), which exists even before the archive does. It is taken before the old archive
// is looked at and held until the new one is in place; the kernel drops it when the process
// ends, however it ends.

#include <string>

class ArchiveFolderLock {
public:
    // Waits until no other Add holds the archive's folder. A folder that cannot be opened or
    // locked (missing, or a file system without flock) is left unlocked: the Add then reports
    // its own failure or runs as before.
    explicit ArchiveFolderLock(const std::string& archivePath);
    ~ArchiveFolderLock();
    ArchiveFolderLock(const ArchiveFolderLock&) = delete;
    ArchiveFolderLock& operator=(const ArchiveFolderLock&) = delete;

    // Makes the renames in the folder durable, before a file that only the new archive holds
    // may be deleted. 0, or the error that stopped the flush.
    int syncFolder();

private:
    std::string m_folder;
    int m_folderFd = -1;
};
