// Two processes adding to one archive at the same moment: the second waits for the first, reads
// the archive the first one left and keeps its entries; with "move" no source goes whose entry
// is not in the final archive. An Add that waits for another's lock reports meanwhile and can be
// cancelled; nothing at the lock file's name makes it wait for ever; an Add by another user
// leaves the archive its owner's.

#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int FilesPerSide = 20;

bool WaitForFile(const QString& path, int milliseconds) {
    for (int waited = 0; waited < milliseconds && !QFile::exists(path); waited += 10)
        QThread::msleep(10);
    return QFile::exists(path);
}

class ConcurrentAdds : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        EnsureApplication();
        for (const char* side : {"a", "b"})
            for (int i = 0; i < FilesPerSide; ++i) {
                const QString name = QString("%1/file%2.txt").arg(side).arg(i);
                const QByteArray contents = name.toUtf8() + NoiseBytes(3000 + i * 100, i);
                folder.write(name, contents);
                expected[name] = contents;
            }
    }
    void start(QProcess& process, const QString& side, const QString& hold, const QString& go) {
        process.setWorkingDirectory(folder.root());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(CONCURRENT_ADD_PROGRAM, {archive, side, GetParam() ? "1" : "0", hold, go});
        ASSERT_TRUE(process.waitForStarted());
    }

    ZipTestFolder folder;
    QString archive = folder.path("both.zip");
    std::map<QString, QByteArray> expected;
};

TEST_P(ConcurrentAdds, TheSecondAddKeepsTheFirstOnesEntries) {
    const QString hold = folder.path("first-holds");
    const QString go = folder.path("go");
    QProcess first, second;
    start(first, "a", hold, go);
    // The first Add stops while it writes its new archive, before the rename.
    ASSERT_TRUE(WaitForFile(hold, 20000));
    start(second, "b", "-", "-");
    // Time for the second Add to run to its end, were it not made to wait.
    QThread::msleep(500);
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);

    ExpectArchiveHolds(archive, expected);
    for (const auto& [name, contents] : expected)
        EXPECT_EQ(QFileInfo::exists(folder.path(name)), !GetParam()) << name.toStdString();
    EXPECT_EQ(FolderFiles(folder.root()), (QStringList{"both.zip", "first-holds", "go"}));
}

INSTANTIATE_TEST_SUITE_P(MoveOrNot, ConcurrentAdds, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Move" : "Keep";
                         });

// Runs the helper as another user: as root "nobody" through setpriv, from copies of the helper
// and the module that user can reach; otherwise the test's own user.
class OtherUser {
public:
    explicit OtherUser(const ZipTestFolder& folder) {
        m_environment = QProcessEnvironment::systemEnvironment();
        if (!m_root)
            return;
        const QString bin = folder.path("bin");
        EXPECT_TRUE(QDir().mkpath(bin));
        m_program = bin + "/concurrentadd";
        EXPECT_TRUE(QFile::copy(CONCURRENT_ADD_PROGRAM, m_program));
        EXPECT_TRUE(QFile::copy(QB_PROGRAM_DIR "/ZIPDLL.DLL", bin + "/ZIPDLL.DLL"));
        m_environment.insert("LD_LIBRARY_PATH", bin);
        EXPECT_EQ(::chmod(folder.root().toUtf8(), 0755), 0);
    }
    // A folder the user may write and enter but not read: a drop box. Without the superuser the
    // test's own user is kept out of reading it.
    void makeDropBox(const QString& path) const {
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_EQ(::chmod(path.toUtf8(), m_root ? 0733 : 0333), 0);
    }
    // Starts the helper in `folder` with `arguments`; as "nobody" also in `groups` (a list of
    // group numbers for setpriv), none when empty.
    void start(QProcess& add, const QString& folder, const QStringList& arguments,
               const QString& groups = {}) const {
        add.setWorkingDirectory(folder);
        add.setProcessEnvironment(m_environment);
        if (m_root)
            add.start("setpriv",
                      QStringList{"--reuid=65534", "--regid=65534",
                                  groups.isEmpty() ? "--clear-groups" : "--groups=" + groups,
                                  m_program} +
                          arguments);
        else
            add.start(CONCURRENT_ADD_PROGRAM, arguments);
        EXPECT_TRUE(add.waitForStarted());
    }

private:
    bool m_root = ::geteuid() == 0;
    QString m_program = CONCURRENT_ADD_PROGRAM;
    QProcessEnvironment m_environment;
};

// The helper's end, or a failure once `milliseconds` have passed: it is then killed, so a test
// of an Add that would wait for ever fails instead of hanging.
bool Finishes(QProcess& add, int milliseconds = 30000) {
    if (add.waitForFinished(milliseconds))
        return true;
    add.kill();
    add.waitForFinished();
    return false;
}

// A drop box: a folder the adding user may write and enter but not read. Three Adds at once by
// an ordinary user each keep the others' entries.
TEST(ConcurrentAddsInADropBox, EveryAddKeepsTheOthersEntries) {
    EnsureApplication();
    ZipTestFolder folder;
    std::map<QString, QByteArray> expected;
    const QStringList sides{"a", "b", "c"};
    for (const QString& side : sides)
        for (int i = 0; i < 8; ++i) {
            const QString name = QString("%1/file%2.txt").arg(side).arg(i);
            expected[name] = name.toUtf8() + NoiseBytes(2000 + i * 300, i);
            folder.write(name, expected[name]);
        }
    const OtherUser user(folder);
    const QString signalFolder = folder.path("signalFolder");
    ASSERT_TRUE(QDir().mkpath(signalFolder));
    ASSERT_EQ(::chmod(signalFolder.toUtf8(), 0777), 0);
    user.makeDropBox(folder.path("drop"));
    const QString archive = folder.path("drop/all.zip");
    const QString hold = signalFolder + "/first-holds", go = signalFolder + "/go";

    QProcess adds[3];
    for (int i = 0; i < 3; ++i) {
        adds[i].setProcessChannelMode(QProcess::ForwardedChannels);
        user.start(adds[i], folder.root(),
                   {archive, sides[i], "0", i == 0 ? hold : "-", i == 0 ? go : "-"});
        // The first Add stops while it writes its new archive; the others come meanwhile.
        if (i == 0) {
            ASSERT_TRUE(WaitForFile(hold, 20000));
        }
    }
    // Time for the others to run to their end, were they not made to wait.
    QThread::msleep(500);
    QFile(go).open(QIODevice::WriteOnly);
    for (QProcess& add : adds) {
        ASSERT_TRUE(add.waitForFinished(30000));
        EXPECT_EQ(add.exitCode(), 0);
    }

    ASSERT_EQ(::chmod(folder.path("drop").toUtf8(), 0755), 0);
    EXPECT_EQ(FolderFiles(folder.path("drop")), QStringList{"all.zip"}) << "a lock file is left";
    ExpectArchiveHolds(archive, expected);
}

// Whatever anyone who may write the drop box put at the lock file's name: the Add neither waits
// for it nor follows it, says so, writes nothing and leaves it there.
struct LockNameCase {
    const char* name;
    mode_t type;
    bool needsRoot;
    std::function<int(const QByteArray& path, const ZipTestFolder& folder)> make;
    const char* reason = "its lock file %1 is not a plain file";
};

void PrintTo(const LockNameCase& c, std::ostream* os) { *os << c.name; }

class SomethingAtTheLockFilesName : public ::testing::TestWithParam<LockNameCase> {};

mode_t TypeAt(const QString& path) {
    struct stat st {};
    return ::lstat(path.toUtf8(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_P(SomethingAtTheLockFilesName, RefusesTheAddAndStays) {
    const LockNameCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only the superuser makes devices";
    EnsureApplication();
    ZipTestFolder folder;
    folder.write("a/file.txt", "contents");
    const QString elsewhere = folder.write("elsewhere.txt", "not the lock");
    const OtherUser user(folder);
    ASSERT_TRUE(QDir().mkpath(folder.path("drop")));
    const QString lockFile = folder.path("drop/.all.zip.lock");
    ASSERT_EQ(c.make(lockFile.toUtf8(), folder), 0) << std::strerror(errno);
    ASSERT_EQ(TypeAt(lockFile), c.type);
    user.makeDropBox(folder.path("drop"));
    const QString archive = folder.path("drop/all.zip");

    QProcess add;
    user.start(add, folder.root(), {archive, "a", "0", "-", "-"});
    ASSERT_TRUE(Finishes(add)) << "the Add hangs";
    const QString output = QString::fromLocal8Bit(add.readAllStandardOutput());
    EXPECT_EQ(add.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("message 3 Cannot write archive " + archive + ": " +
                                QString::fromUtf8(c.reason).arg(lockFile)))
        << output.toStdString();

    ASSERT_EQ(::chmod(folder.path("drop").toUtf8(), 0755), 0);
    EXPECT_EQ(TypeAt(lockFile), c.type);
    EXPECT_EQ(QDir(folder.path("drop"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{".all.zip.lock"});
    EXPECT_EQ(ReadAll(elsewhere), "not the lock");
    if (c.type == S_IFREG) {
        EXPECT_EQ(ReadAll(lockFile), "notes of my own");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SomethingAtTheLockFilesName,
    ::testing::Values(
        LockNameCase{"Pipe", S_IFIFO, false,
                     [](const QByteArray& path, const ZipTestFolder&) {
                         return ::mkfifo(path, 0666);
                     }},
        LockNameCase{"LinkToAFile", S_IFLNK, false,
                     [](const QByteArray& path, const ZipTestFolder& folder) {
                         return ::symlink(folder.path("elsewhere.txt").toUtf8(), path);
                     }},
        LockNameCase{"LinkToNothing", S_IFLNK, false,
                     [](const QByteArray& path, const ZipTestFolder&) {
                         return ::symlink("nowhere", path);
                     }},
        LockNameCase{"Folder", S_IFDIR, false,
                     [](const QByteArray& path, const ZipTestFolder&) {
                         return ::mkdir(path, 0777);
                     }},
        LockNameCase{"Device", S_IFCHR, true,
                     [](const QByteArray& path, const ZipTestFolder&) {
                         return ::mknod(path, S_IFCHR | 0666, ::makedev(1, 3)); // /dev/null's
                     }},
        // Lock files stay empty, so a file with data there is somebody's own.
        LockNameCase{"FileWithData", S_IFREG, false,
                     [](const QByteArray& path, const ZipTestFolder&) {
                         WriteFile(QString::fromUtf8(path), "notes of my own");
                         return 0;
                     },
                     "a file with data of its own stands at the name of its lock file %1"}),
    [](const ::testing::TestParamInfo<LockNameCase>& info) { return std::string(info.param.name); });

// Another Add holds the lock file of a new archive in a drop box: the waiting Add reports while
// it waits, ends at once when cancelled, and leaves the other's lock file alone.
TEST(ConcurrentAddsInADropBox, ACancelEndsTheWaitForTheLockFile) {
    EnsureApplication();
    ZipTestFolder folder;
    folder.write("a/file.txt", "contents");
    const OtherUser user(folder);
    const QString lockFile = folder.write("drop/.all.zip.lock", QByteArray());
    ASSERT_EQ(::chmod(lockFile.toUtf8(), 0666), 0);
    user.makeDropBox(folder.path("drop"));
    HeldLock other(lockFile);
    ASSERT_TRUE(other.taken());

    QProcess add;
    user.start(add, folder.root(), {folder.path("drop/all.zip"), "a", "0", "-", "-", "3"});
    ASSERT_TRUE(Finishes(add, 60000));
    EXPECT_FALSE(other.watchdogFired()) << "the Add waited until the lock was let go";
    EXPECT_EQ(add.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(add.readAllStandardOutput()), "waits 3\n");
    other.release();

    ASSERT_EQ(::chmod(folder.path("drop").toUtf8(), 0755), 0);
    EXPECT_EQ(FolderFiles(folder.path("drop")), QStringList{".all.zip.lock"});
}

// In a drop box that is not sticky, whoever may write it may remove any file in it. An empty file
// at the lock file's name that the Add did not make (another user's, or one a killed Add left) is
// locked as it is and stays, with its owner; a lock file the Add made is gone after it.
TEST(ConcurrentAddsInADropBox, OnlyTheLockFileTheAddMadeGoes) {
    EnsureApplication();
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "an empty file of the test's user at the name" : "nothing there");
        ZipTestFolder folder;
        folder.write("a/file.txt", "contents");
        const OtherUser user(folder);
        const QString lockFile = folder.path("drop/.all.zip.lock");
        if (there) {
            folder.write("drop/.all.zip.lock", QByteArray());
            ASSERT_EQ(::chmod(lockFile.toUtf8(), 0644), 0);
        }
        user.makeDropBox(folder.path("drop"));
        const QString archive = folder.path("drop/all.zip");

        QProcess add;
        user.start(add, folder.root(), {archive, "a", "0", "-", "-"});
        ASSERT_TRUE(Finishes(add)) << "the Add hangs";
        EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardOutput().toStdString();

        ASSERT_EQ(::chmod(folder.path("drop").toUtf8(), 0755), 0);
        EXPECT_EQ(QDir(folder.path("drop"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                 QDir::NoDotAndDotDot),
                  there ? QStringList({".all.zip.lock", "all.zip"}) : QStringList{"all.zip"});
        if (there) {
            struct stat st {};
            ASSERT_EQ(::lstat(lockFile.toUtf8(), &st), 0);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_size, 0);
        }
        ExpectArchiveHolds(archive, {{"a/file.txt", "contents"}});
    }
}

// An Add of a member of the archive's group keeps that group, though not the owner, which only
// the superuser may give away.
TEST(ArchiveOfAnotherUser, AnAddByAMemberOfItsGroupKeepsTheGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to add as another user";
    EnsureApplication();
    ZipTestFolder folder;
    const gid_t shared = 100;
    const QString archive = folder.path("shared/team.zip");
    ASSERT_TRUE(QDir().mkpath(folder.path("shared")));
    TZipMaster zip;
    zip.Unattended = true;
    zip.ZipFilename = archive;
    AddFileEntry(zip, folder.write("first.txt", "first"));
    ASSERT_EQ(zip.SuccessCount, 1);
    ASSERT_EQ(::chown(archive.toUtf8(), 0, shared), 0);
    ASSERT_EQ(::chmod(archive.toUtf8(), 0664), 0);
    ASSERT_EQ(::chmod(folder.path("shared").toUtf8(), 0777), 0);
    folder.write("a/second.txt", "second");
    const OtherUser user(folder);

    QProcess add;
    add.setProcessChannelMode(QProcess::ForwardedChannels);
    user.start(add, folder.root(), {archive, "a", "0", "-", "-"}, QString::number(shared));
    ASSERT_TRUE(Finishes(add));
    EXPECT_EQ(add.exitCode(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(archive.toUtf8(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, shared);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ExpectArchiveHolds(archive, {{"first.txt", "first"}, {"a/second.txt", "second"}});
}

// An Add that finds its archive's lock held by another: it reports while it waits, before
// anything else; a cancel ends it at once with nothing written and nothing said, and a lock let
// go lets it go on. The lock's holder here is the test; the watchdog lets go if the Add never
// ends while it is held.
enum class Target { Existing, New };
enum class Then { Cancel, LetGo };

struct WaitCase {
    const char* name;
    Target target;
    Then then;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitForTheLock : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForTheLock, ReportsWhileItWaitsAndEndsOrGoesOn) {
    const WaitCase& c = GetParam();
    EnsureApplication();
    ZipTestFolder folder;
    const QString archive = folder.path("out/shared.zip");
    ASSERT_TRUE(QDir().mkpath(folder.path("out")));
    TZipMaster zip;
    zip.Unattended = true;
    zip.ZipFilename = archive;
    std::map<QString, QByteArray> expected;
    if (c.target == Target::Existing) {
        AddFileEntry(zip, folder.write("src/old.txt", "old"));
        ASSERT_EQ(zip.SuccessCount, 1);
        expected["old.txt"] = "old";
    }
    const QByteArray before = ReadAll(archive);
    // An existing archive is locked itself, a new one through its folder.
    HeldLock other(c.target == Target::Existing ? archive : folder.path("out"));
    ASSERT_TRUE(other.taken());
    EventRecorder recorder(zip);
    const TProgressEvent record = zip.OnProgress;
    int waits = 0;
    zip.OnProgress = [&](QObject* sender, ProgressType type, const QString& name, qint32 size) {
        record(sender, type, name, size);
        if (type != ProgressType::WaitingForLock || ++waits != 3)
            return;
        if (c.then == Then::Cancel)
            zip.CancelRequested = true;
        else
            other.release();
    };

    AddFileEntry(zip, folder.write("src/new.txt", "new"));

    EXPECT_FALSE(other.watchdogFired()) << "the Add waited until the lock was let go";
    ASSERT_GE(recorder.events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(recorder.events[i].progress);
        EXPECT_EQ(recorder.events[i].type, ProgressType::WaitingForLock);
        EXPECT_TRUE(recorder.events[i].text.isEmpty());
    }
    EXPECT_EQ(recorder.events[0].number, 0);
    EXPECT_GT(recorder.events[2].number, recorder.events[0].number) << "the time waited";
    EXPECT_TRUE(recorder.messages().empty());
    if (c.then == Then::Cancel) {
        EXPECT_EQ(zip.SuccessCount, 0);
        EXPECT_EQ(recorder.events.size(), 3u);
        EXPECT_EQ(QFileInfo::exists(archive), c.target == Target::Existing);
        EXPECT_EQ(ReadAll(archive), before);
        EXPECT_EQ(FolderFiles(folder.path("out")),
                  c.target == Target::Existing ? QStringList{"shared.zip"} : QStringList{});
    } else {
        EXPECT_EQ(zip.SuccessCount, 1);
        expected["new.txt"] = "new";
        ExpectArchiveHolds(archive, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, WaitForTheLock,
    ::testing::Values(WaitCase{"ExistingArchiveCancelled", Target::Existing, Then::Cancel},
                      WaitCase{"NewArchiveCancelled", Target::New, Then::Cancel},
                      WaitCase{"ExistingArchiveLetGo", Target::Existing, Then::LetGo},
                      WaitCase{"NewArchiveLetGo", Target::New, Then::LetGo}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

} // namespace
