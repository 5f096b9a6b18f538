#pragma once
// Helpers for the tests of the ZIP component: a temporary folder with files, the outside readers
// (unzip, 7z, Python's zipfile) and a recorder of the component's events.

#include "zipmaster.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Makes sure a QApplication exists, so the component can let window events run.
void EnsureApplication();

// The contents of a file, or a null array when it cannot be read.
QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& contents);
// Sets a file's modification time (local time, whole seconds).
void SetModificationTime(const QString& path, const QDateTime& time);
// Bytes that deflate can hardly shrink, the same for the same seed.
QByteArray NoiseBytes(qsizetype size, unsigned seed);
// Names of the files in a folder (not below), sorted.
QStringList FolderFiles(const QString& folder);

struct CommandResult {
    int exitCode = -1;
    QString output;
};
CommandResult RunCommand(const QString& program, const QStringList& arguments,
                         const QString& workingFolder = {});

struct ArchiveEntry {
    QString name;
    int flags = 0;
    int method = 0;
    qint64 size = 0;
    QByteArray sha256;
    bool zip64 = false;
    QString time; // local time as the entry stores it, "yyyy-MM-dd hh:mm:ss"
};

// Python's zipfile: the entries by stored name, or false with the reason in `error`.
bool ReadWithPython(const QString& archive, const QString& password,
                    std::map<QString, ArchiveEntry>& entries, QString& error);

// unzip -t and 7z t, with the password when one is given: both must accept the archive.
void ExpectOutsideReadersAccept(const QString& archive, const QString& password = {});
// Every outside reader agrees the archive holds exactly `files` (stored name -> contents).
void ExpectArchiveHolds(const QString& archive, const std::map<QString, QByteArray>& files,
                        const QString& password = {});

// The self-extractor exe runs in the empty folder `unpack` (made here) and puts `files` there.
void ExpectExtractorGives(const QString& exe, const std::map<QString, QByteArray>& files,
                          const QString& unpack);

QByteArray Sha256(const QByteArray& data);

struct RecordedEvent {
    bool progress = true; // false: a message
    ProgressType type = ProgressType::NewFile;
    QString text;      // file name or message
    qint32 number = 0; // file size or message code
};

// Binds both events of a component and records what they pass.
class EventRecorder {
public:
    explicit EventRecorder(TZipMaster& zip);
    std::vector<RecordedEvent> events;
    std::vector<RecordedEvent> messages() const;
    // The messages' texts joined by "|", to show what was said when a check fails.
    QString messageTexts() const;
};

// A temporary folder; the current folder is restored when it goes, so no test runs in a folder
// that a previous one deleted.
class ZipTestFolder {
public:
    ZipTestFolder();
    ~ZipTestFolder();
    ZipTestFolder(const ZipTestFolder&) = delete;
    ZipTestFolder& operator=(const ZipTestFolder&) = delete;
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString root() const { return m_dir.path(); }
    QString write(const QString& relative, const QByteArray& contents);

private:
    QString m_previousCurrent;
    QTemporaryDir m_dir;
};

// Adds the way archive creation does: a folder entry from its parent folder as "Name/*.*" with
// folder names, a file entry by its full path without them. One Add each.
void AddFolderEntry(TZipMaster& zip, const QString& folder);
void AddFileEntry(TZipMaster& zip, const QString& file);

// An exclusive flock on a file or folder, held as another Add holds its archive's lock. A watchdog
// lets go after `limit`, so that a test of an Add that would wait for it for ever fails instead
// of hanging.
class HeldLock {
public:
    explicit HeldLock(const QString& path, std::chrono::seconds limit = std::chrono::seconds(30));
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // Whether the lock was had at all.
    bool taken() const { return m_fd >= 0; }
    // Lets go now.
    void release();
    // Whether the watchdog let go: whatever waited for the lock did not end while it was held.
    bool watchdogFired() const { return m_fired; }

private:
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::atomic<bool> m_fired{false};
    std::thread m_watchdog;
};
