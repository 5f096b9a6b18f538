// An Add that ends early, by a stop, a failed write, a written archive that does not read back
// or a killed process, leaves the archive byte for byte as it was and no temporary file beside
// it; one that succeeds keeps the archive's mode.

#include "messagebox.h"
#include "support/filesizelimit.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QtEndian>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

extern char** environ;

namespace {

// A file system that loses a write it took: while set, the flush of a file in `folder` first
// puts zeros where the lost write went (as a page that never reached the disk reads), then
// flushes. The module is loaded into this process, and this program exports fsync, so the
// module's flushes come here.
struct LostWrite {
    enum class Where { Nowhere, EndRecord, NewLocalHeader } where = Where::Nowhere;
    std::string folder;
    std::int64_t headerAt = 0; // for NewLocalHeader: where the Add writes its first local header
};
LostWrite g_lostWrite;

} // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto realFsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (g_lostWrite.where != LostWrite::Where::Nowhere && ::fstat(fd, &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size >= 22 &&
        ::readlink(link.c_str(), path, sizeof path - 1) > 0 &&
        std::string(path).rfind(g_lostWrite.folder + '/', 0) == 0) {
        const bool end = g_lostWrite.where == LostWrite::Where::EndRecord;
        const char zeros[22] = {};
        if (::pwrite(fd, zeros, end ? 22 : 4, end ? st.st_size - 22 : g_lostWrite.headerAt) < 0)
            return -1;
    }
    return realFsync(fd);
}

namespace {

class ZipMasterInterrupt : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        QDir().mkpath(folder.path("out"));
        zip.ZipFilename = archive();
    }
    QString archive() const { return folder.path("out/result.zip"); }
    // An archive with one small entry, or none at all; its bytes (null when there is none).
    QByteArray makeArchive(bool exists) {
        if (!exists)
            return {};
        AddFileEntry(zip, folder.write("src/first.txt", "first"));
        EXPECT_EQ(zip.SuccessCount, 1);
        return ReadAll(archive());
    }
    void expectUnchanged(const QByteArray& before) {
        if (before.isNull()) {
            EXPECT_FALSE(QFile::exists(archive()));
            EXPECT_EQ(FolderFiles(folder.path("out")).join('|').toStdString(), "")
                << "temporary file left";
        } else {
            EXPECT_EQ(ReadAll(archive()), before);
            EXPECT_EQ(FolderFiles(folder.path("out")).join('|').toStdString(), "result.zip")
                << "temporary file left";
        }
    }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

// Runs the helper that kills itself at progress report `step`; true when SIGKILL ended it.
bool RunKilledAdd(const QString& archive, const QString& file, int step) {
    const QByteArray archiveArg = archive.toLocal8Bit(), fileArg = file.toLocal8Bit();
    const QByteArray stepArg = QByteArray::number(step);
    char program[] = KILLED_ADD_PROGRAM;
    char* argv[] = {program, const_cast<char*>(archiveArg.data()),
                    const_cast<char*>(fileArg.data()), const_cast<char*>(stepArg.data()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KillCase {
    bool archiveExists;
    int step; // progress report at which the process dies
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << (c.archiveExists ? "existing archive" : "new archive") << ", killed at step " << c.step;
}

class ZipMasterKilled : public ZipMasterInterrupt,
                        public ::testing::WithParamInterface<KillCase> {};

TEST_P(ZipMasterKilled, KilledWhileWritingLeavesTheArchiveAndNoTemporaryFile) {
    const QByteArray before = makeArchive(GetParam().archiveExists);
    const QByteArray big = NoiseBytes(2 * 1024 * 1024, 9); // 64 progress reports
    const QString file = folder.write("src/big.bin", big);

    ASSERT_TRUE(RunKilledAdd(archive(), file, GetParam().step));
    expectUnchanged(before);

    // The archive is whole: the next Add goes through.
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 1);
    std::map<QString, QByteArray> expected{{"big.bin", big}};
    if (GetParam().archiveExists)
        expected.emplace("first.txt", "first");
    ExpectArchiveHolds(archive(), expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, ZipMasterKilled,
                         ::testing::Values(KillCase{true, 1}, KillCase{true, 40},
                                           KillCase{false, 20}));

enum class Ending { Cancel, FileTooLarge };

struct StopCase {
    Ending ending;
    bool archiveExists;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << (c.ending == Ending::Cancel ? "cancel" : "file too large") << ", "
        << (c.archiveExists ? "existing archive" : "new archive");
}

class ZipMasterStopped : public ZipMasterInterrupt,
                         public ::testing::WithParamInterface<StopCase> {};

TEST_P(ZipMasterStopped, EndedAddLeavesTheArchiveAndNoTemporaryFile) {
    const QByteArray before = makeArchive(GetParam().archiveExists);
    const QString file = folder.write("src/big.bin", NoiseBytes(300000, 4));
    recorder.events.clear();
    if (GetParam().ending == Ending::Cancel) {
        zip.OnProgress = [this](QObject*, ProgressType type, const QString&, qint32) {
            if (type == ProgressType::ProgressStep)
                zip.CancelRequested = true;
        };
        AddFileEntry(zip, file);
    } else {
        FileSizeLimit limit(64 * 1024);
        AddFileEntry(zip, file);
    }
    EXPECT_EQ(zip.SuccessCount, 0);
    expectUnchanged(before);
    if (GetParam().ending == Ending::FileTooLarge) {
        const auto messages = recorder.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const RecordedEvent& m) {
            return m.number > 0 && m.text.contains("result.zip") &&
                   m.text.contains("File too large") && m.text.contains("left as it was");
        })) << "no write failure reported";
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ZipMasterStopped,
                         ::testing::Values(StopCase{Ending::Cancel, true},
                                           StopCase{Ending::Cancel, false},
                                           StopCase{Ending::FileTooLarge, true},
                                           StopCase{Ending::FileTooLarge, false}));

struct LostWriteCase {
    LostWrite::Where where;
    bool archiveExists;
};

void PrintTo(const LostWriteCase& c, std::ostream* os) {
    *os << (c.where == LostWrite::Where::EndRecord ? "end record" : "new local header")
        << " lost, " << (c.archiveExists ? "existing archive" : "new archive");
}

class ZipMasterLostWrite : public ZipMasterInterrupt,
                           public ::testing::WithParamInterface<LostWriteCase> {
protected:
    void TearDown() override { g_lostWrite = {}; }
};

// The file system lost a write of the new archive: the Add checks what it wrote before it puts
// it in place, says so, keeps the old archive as it was and moves nothing. The new entry's local
// header goes where the old archive's directory began.
TEST_P(ZipMasterLostWrite, ArchiveThatDoesNotReadBackReplacesNothing) {
    const QByteArray before = makeArchive(GetParam().archiveExists);
    const QString file = folder.write("src/moved.bin", NoiseBytes(300000, 6));
    recorder.events.clear();
    zip.AddOptions |= AddOption::AddMove;
    const std::int64_t headerAt =
        before.isNull() ? 0 : qFromLittleEndian<quint32>(before.constData() + before.size() - 6);
    g_lostWrite = {GetParam().where, folder.path("out").toStdString(), headerAt};
    AddFileEntry(zip, file);
    g_lostWrite = {};

    EXPECT_EQ(zip.SuccessCount, 0);
    expectUnchanged(before);
    EXPECT_EQ(ReadAll(file), NoiseBytes(300000, 6)) << "a file was moved";
    const auto messages = recorder.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [this](const RecordedEvent& m) {
        return m.number == 3 &&
               m.text == "Cannot write archive " + archive() +
                             ": the written archive did not read back as written; it is left "
                             "as it was";
    })) << recorder.messageTexts().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Losses, ZipMasterLostWrite,
    ::testing::Values(LostWriteCase{LostWrite::Where::EndRecord, true},
                      LostWriteCase{LostWrite::Where::EndRecord, false},
                      LostWriteCase{LostWrite::Where::NewLocalHeader, true},
                      LostWriteCase{LostWrite::Where::NewLocalHeader, false}));

struct ModeCase {
    mode_t existingMode; // 0: no archive before the Add
    mode_t umask;
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << std::oct << "mode " << c.existingMode << ", umask " << c.umask;
}

class ZipMasterMode : public ZipMasterInterrupt, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ZipMasterMode, ArchiveKeepsItsModeAndANewOneGetsTheUsualMode) {
    const ModeCase& c = GetParam();
    std::map<QString, QByteArray> expected{{"second.txt", "second"}};
    if (c.existingMode != 0) {
        makeArchive(true);
        ASSERT_EQ(::chmod(archive().toLocal8Bit(), c.existingMode), 0);
        expected.emplace("first.txt", "first");
    }
    const mode_t previousUmask = ::umask(c.umask);
    AddFileEntry(zip, folder.write("src/second.txt", "second"));
    ::umask(previousUmask);
    EXPECT_EQ(zip.SuccessCount, 1);
    struct stat st {};
    ASSERT_EQ(::stat(archive().toLocal8Bit(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(FolderFiles(folder.path("out")), QStringList{"result.zip"});
    ExpectArchiveHolds(archive(), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZipMasterMode,
                         ::testing::Values(ModeCase{0640, 022, 0640}, ModeCase{0604, 077, 0604},
                                           ModeCase{0666, 022, 0666}, ModeCase{0, 022, 0644},
                                           ModeCase{0, 077, 0600}));

} // namespace
