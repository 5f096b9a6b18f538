#pragma once
// One Add at a time per archive: two processes that each read the old archive, write a new one
// and rename it into place would lose the entries of whichever renamed first. The lock is an
// advisory flock, taken before the old archive is looked at and held until the new one is in
// place; the kernel drops it when the process ends, however it ends.
//   - An existing archive is locked itself. Once the lock is granted the path must still name
//     the locked file: an Add that waited while another replaced the archive locks the new one.
//   - A new archive is locked through its folder, or, where the folder may be written but not
//     read (a drop box), through a hidden lock file beside the archive, which its holder removes
//     while it still holds it; a waiter then finds its file gone from the path and starts over.

#include "fileidentity.h"

#include <sys/types.h>

#include <string>

class ArchiveLock {
public:
    // Waits until no other Add holds the archive at `archivePath` (links already followed).
    explicit ArchiveLock(std::string archivePath);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // 0 while the lock is held, else the errno of why none could be had: of opening what is
    // locked (the folder is missing, say), or, with lockRefused(), of the lock itself.
    int error() const { return m_error; }
    bool lockRefused() const { return m_lockRefused; }
    // The lock file, where one is held: the Add leaves it out of the archive.
    bool usesLockFile() const { return !m_lockFile.empty(); }
    const FileIdentity& lockFileIdentity() const { return m_lockFileIdentity; }

    // Makes the renames in the folder durable, before a file that only the new archive holds
    // may be deleted. 0, or the error that stopped the flush.
    int syncFolder();

private:
    enum class Attempt { Held, Again, Failed };
    Attempt lockArchive();
    Attempt lockFolder();
    Attempt lockFileBeside();
    int openLocked(const std::string& path, int flags, mode_t mode = 0);

    std::string m_path;
    std::string m_folder;
    std::string m_lockFile; // set while a lock file is held
    FileIdentity m_lockFileIdentity;
    int m_fd = -1;
    int m_error = 0;
    bool m_lockRefused = false;
};
