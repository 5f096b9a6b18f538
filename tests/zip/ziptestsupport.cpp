/*
 * Implements the test helpers: files in a temporary folder, outside programs run as child
 * processes, archives read back through a Python script, a recorder of the component's events,
 * Adds made the way archive creation makes them, and an flock held with a watchdog. RunCommand
 * underlies every outside check: ReadWithPython, ExpectOutsideReadersAccept and
 * ExpectExtractorGives each start a process through it and judge its exit code. ExpectArchiveHolds
 * runs unzip and 7z first, then compares names and SHA-256 digests taken from Python's output.
 * AddFolderEntry moves the process's current folder for one Add and puts it back, and
 * ZipTestFolder restores the folder that was current when it was made.
 */
#include "ziptestsupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The arguments are static because QApplication keeps referring to argc and argv while it lives;
// the application made here is never deleted, so it lasts until the process ends.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "zip_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // An empty file can give a null array; making it empty but not null keeps it apart from the
    // null returned when the file cannot be opened.
    if (data.isNull())
        data = QByteArray(""); // empty but readable
    return data;
}

void WriteFile(const QString& path, const QByteArray& contents) {
    // Parent folders are made first, so a path such as "a/b/c.txt" in a fresh folder can be
    // written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

void SetModificationTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QByteArray NoiseBytes(qsizetype size, unsigned seed) {
    std::mt19937 generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(generator() & 0xff);
    return data;
}

QStringList FolderFiles(const QString& folder) {
    // Hidden and system files count too; folders are left out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

CommandResult RunCommand(const QString& program, const QStringList& arguments,
                         const QString& workingFolder) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    process.closeWriteChannel(); // a reader asking for a password gets end of input
    CommandResult result;
    // After 120 seconds the child is killed and the result keeps exit code -1 with the output
    // "timed out".
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("timed out");
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // A child that crashed or was killed gets -1, so it never passes as a success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QByteArray Sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool ReadWithPython(const QString& archive, const QString& password,
                    std::map<QString, ArchiveEntry>& entries, QString& error) {
    QStringList arguments{QStringLiteral(QB_SOURCE_DIR "/tests/zip/zipcheck.py"), archive};
    if (!password.isEmpty())
        arguments << password;
    const CommandResult run = RunCommand(QStringLiteral("python3"), arguments);
    // When the script fails, the reason comes from its JSON "error" field, or is the raw output
    // when that field is missing.
    const QJsonObject result = QJsonDocument::fromJson(run.output.toUtf8()).object();
    if (run.exitCode != 0) {
        error = result.value("error").toString(run.output);
        return false;
    }
    entries.clear();
    for (const QJsonValue& value : result.value("entries").toArray()) {
        const QJsonObject object = value.toObject();
        ArchiveEntry entry;
        entry.name = object.value("name").toString();
        entry.flags = object.value("flags").toInt();
        entry.method = object.value("method").toInt();
        // JSON numbers arrive as doubles, which hold sizes exactly up to 2^53.
        entry.size = static_cast<qint64>(object.value("size").toDouble());
        entry.sha256 = object.value("sha256").toString().toLatin1();
        entry.zip64 = object.value("zip64").toBool();
        entry.time = object.value("time").toString();
        // An entry whose name occurs twice keeps only the last one read.
        entries[entry.name] = entry;
    }
    return true;
}

void ExpectOutsideReadersAccept(const QString& archive, const QString& password) {
    QStringList unzipArguments{QStringLiteral("-t")};
    QStringList sevenZipArguments{QStringLiteral("t")};
    if (!password.isEmpty()) {
        unzipArguments << QStringLiteral("-P") << password;
        // 7z wants the password joined to -p in one argument, while unzip takes -P and the
        // password as two.
        sevenZipArguments << QStringLiteral("-p") + password;
    }
    unzipArguments << archive;
    sevenZipArguments << archive;
    const CommandResult unzip = RunCommand(QStringLiteral("unzip"), unzipArguments);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    const CommandResult sevenZip = RunCommand(QStringLiteral("7z"), sevenZipArguments);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
}

void ExpectArchiveHolds(const QString& archive, const std::map<QString, QByteArray>& files,
                        const QString& password) {
    ExpectOutsideReadersAccept(archive, password);
    std::map<QString, ArchiveEntry> entries;
    QString error;
    ASSERT_TRUE(ReadWithPython(archive, password, entries, error)) << error.toStdString();
    QStringList expectedNames, actualNames;
    // Both maps are sorted by name, so comparing the two lists shows missing and extra names in
    // one failure.
    for (const auto& [name, contents] : files)
        expectedNames << name;
    for (const auto& [name, entry] : entries)
        actualNames << name;
    EXPECT_EQ(actualNames, expectedNames);
    for (const auto& [name, contents] : files) {
        const auto it = entries.find(name);
        if (it == entries.end())
            continue;
        EXPECT_EQ(it->second.sha256, Sha256(contents)) << name.toStdString();
        EXPECT_FALSE(it->second.zip64) << name.toStdString() << ": ZIP64 without need";
    }
}

void ExpectExtractorGives(const QString& exe, const std::map<QString, QByteArray>& files,
                          const QString& unpack) {
    QDir().mkpath(unpack);
    // No arguments are passed; the extractor runs with `unpack` as its working folder, so the
    // names in `files` are read relative to it.
    const CommandResult run = RunCommand(exe, {}, unpack);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const auto& [name, contents] : files)
        EXPECT_EQ(ReadAll(unpack + "/" + name), contents) << name.toStdString();
}

EventRecorder::EventRecorder(TZipMaster& zip) {
    zip.OnProgress = [this](QObject*, ProgressType type, const QString& name, qint32 size) {
        events.push_back({true, type, name, size});
    };
    zip.OnMessage = [this](QObject*, qint32 code, const QString& text) {
        // A message keeps its code in `number` and its text in `text`; `type` is only a
        // placeholder, and `progress` set to false marks it.
        events.push_back({false, ProgressType::NewFile, text, code});
    };
}

std::vector<RecordedEvent> EventRecorder::messages() const {
    std::vector<RecordedEvent> list;
    for (const RecordedEvent& event : events)
        if (!event.progress)
            list.push_back(event);
    return list;
}

QString EventRecorder::messageTexts() const {
    QStringList texts;
    for (const RecordedEvent& message : messages())
        texts << message.text;
    return texts.join('|');
}

// The current folder is recorded before the temporary folder is made, as the members are declared
// in that order.
ZipTestFolder::ZipTestFolder() : m_previousCurrent(QDir::currentPath()) {
    EXPECT_TRUE(m_dir.isValid());
}

ZipTestFolder::~ZipTestFolder() {
    QDir::setCurrent(m_previousCurrent);
}

QString ZipTestFolder::write(const QString& relative, const QByteArray& contents) {
    const QString full = path(relative);
    WriteFile(full, contents);
    return full;
}

void AddFolderEntry(TZipMaster& zip, const QString& folder) {
    const QString previous = QDir::currentPath();
    const QFileInfo info(folder);
    QDir::setCurrent(info.path());
    // These options stay set on `zip` after the call.
    zip.AddOptions |= AddOption::AddDirNames | AddOption::AddHiddenFiles;
    zip.TempDir = info.fileName();
    zip.FSpecArgs.clear();
    zip.FSpecArgs << zip.TempDir + QStringLiteral("/*.*");
    zip.Add();
    QDir::setCurrent(previous);
}

void AddFileEntry(TZipMaster& zip, const QString& file) {
    // Removes AddDirNames, which an earlier AddFolderEntry leaves set.
    zip.AddOptions &= ~AddOptionSet(AddOption::AddDirNames);
    zip.FSpecArgs.clear();
    zip.FSpecArgs << file;
    zip.Add();
}

HeldLock::HeldLock(const QString& path, std::chrono::seconds limit) {
    // Opening read-only is enough for flock and also works on a folder.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes the constructor give up at once when another holder has the lock; taken() is
    // then false and no watchdog starts.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0)
        return;
    m_watchdog = std::thread([this, limit] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for returns false only when `limit` passed without release(); the lock is then
        // dropped and m_fired, read from the test's thread, is set.
        if (!m_wake.wait_for(lock, limit, [this] { return m_released; })) {
            m_fired = true;
            ::flock(m_fd, LOCK_UN);
        }
    });
}

HeldLock::~HeldLock() {
    // Releasing first wakes the watchdog, so join() returns at once rather than after `limit`.
    release();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void HeldLock::release() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    // Notifying after the mutex is released lets the watchdog's wait recheck m_released without
    // blocking on it.
    m_wake.notify_all();
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}
