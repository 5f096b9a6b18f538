#pragma once
// One Add at a time per archive: two processes that each read the old archive, write a new one
// and rename it into place would lose the entries of whichever renamed first. The lock is an
// advisory flock, taken before the old archive is looked at and held until the new one is in
// place; the kernel drops it when the process ends, however it ends.
//   - An existing archive is locked itself. Once the lock is granted the path must still name
//     the locked file: an Add that waited while another replaced the archive locks the new one.
//   - A new archive is locked through its folder, or, where the folder may be written but not
//     read (a drop box), through a hidden lock file beside the archive. The Add that made that
//     file removes it while it still holds it; a waiter then finds its file gone from the path
//     and starts over. A lock file that was there already is locked as it is and stays, since
//     it may be another user's.
// Only a plain file (or the folder) is opened for the lock: anyone who may write a drop box may
// put a pipe, a link or a folder at the lock file's name, and a pipe would make the open wait
// for a writer that never comes.
// The wait for another holder is polled, so the caller is called back while it lasts and can
// end it.

#include "fileidentity.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Makes the renames in the folder of the archive at `archivePath` (links already followed)
// durable, before a file that only the archive holds may be deleted: the folder flushed, or its
// whole file system where the folder may not be read. 0, or the error that stopped the flush.
int SyncArchiveFolder(const std::string& archivePath);

class ArchiveLock {
public:
    // Called every LockPollStep while another holder has the lock, with the milliseconds waited
    // so far; false ends the wait without the lock.
    using WaitStep = std::function<bool(std::int64_t waitedMs)>;
    // Short enough that a stop answers at once, long enough that the wait costs nothing.
    static constexpr std::chrono::milliseconds LockPollStep{50};

    // Waits until no other Add holds the archive at `archivePath` (links already followed).
    ArchiveLock(std::string archivePath, WaitStep waitStep);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // Why no lock is held, where none is.
    enum class Failure {
        None,
        CannotOpen,   // what is locked cannot be opened (the folder is missing, say): error()
        LockRefused,  // the file system refused the lock: error()
        NotPlainFile, // something other than a plain file stands at notPlainFile()
        HoldsData,    // a file with data, so none of the lock files, stands at notPlainFile()
        Stopped,      // the wait step ended the wait
    };
    Failure failure() const { return m_failure; }
    int error() const { return m_error; }
    // The archive's own path, or its lock file's, where Failure::NotPlainFile or HoldsData.
    const std::string& notPlainFile() const { return m_notPlainFile; }
    // The lock file, where one is held: the Add leaves it out of the archive.
    bool usesLockFile() const { return !m_lockFile.empty(); }
    const FileIdentity& lockFileIdentity() const { return m_lockFileIdentity; }

    // SyncArchiveFolder for the locked archive.
    int syncFolder() { return SyncArchiveFolder(m_path); }

private:
    enum class Attempt { Held, Again, Failed };
    Attempt lockArchive();
    Attempt lockFolder();
    Attempt lockFileBeside();
    int openLocked(const std::string& path, int flags, mode_t mode, mode_t type);
    int refuseType(const std::string& path);
    bool waitForLock(int fd);
    void removeLockFile(const std::string& lockFile) const;
    void clearFailure();

    std::string m_path;
    std::string m_folder;
    WaitStep m_waitStep;
    std::chrono::steady_clock::time_point m_waitStart;
    bool m_waited = false;
    std::string m_lockFile; // set while a lock file is held
    bool m_createdLockFile = false; // this Add made it, so it removes it
    FileIdentity m_lockFileIdentity;
    int m_fd = -1;
    Failure m_failure = Failure::None;
    int m_error = 0;
    std::string m_notPlainFile;
};
