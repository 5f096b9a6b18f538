// Adding to archives that other tools made or that the user keeps in unusual ways: a
// self-extractor with a program in front, bytes after its end, a read-only archive, another
// user's archive, a link to an archive not made yet, an archive without entries, and one that
// another program replaces while the Add runs. What is not the Add's to change stays byte for byte.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>

namespace {

const QString UnzipSfx = "/usr/bin/unzipsfx";

class ZipMasterTarget : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
        QDir().mkpath(folder.path("out"));
    }
    bool messageSays(const QString& part) const {
        const auto messages = recorder.messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const auto& m) { return m.number > 0 && m.text.contains(part); });
    }
    QString messageTexts() const { return recorder.messageTexts(); }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

// Debian's unzipsfx in front of an archive made by zip, its offsets fixed by zip -A, as a user
// makes a self-extractor by hand; some tools leave bytes after the end record.
struct SfxCase {
    const char* name;
    bool trailer;
    bool replaceFirst; // the Add replaces the first entry: the front is kept up to it
};

void PrintTo(const SfxCase& c, std::ostream* os) { *os << c.name; }

class ZipMasterSelfExtractor : public ZipMasterTarget,
                               public ::testing::WithParamInterface<SfxCase> {};

TEST_P(ZipMasterSelfExtractor, ProgramInFrontIsKeptAndStillRuns) {
    if (!QFileInfo::exists(UnzipSfx))
        GTEST_SKIP() << "Debian's unzipsfx is not installed (package unzip)";
    std::map<QString, QByteArray> expected{{"a.txt", "first file\n"},
                                           {"b.bin", NoiseBytes(70000, 3)}};
    for (const auto& [name, contents] : expected)
        folder.write("src/" + name, contents);
    const QString archive = folder.path("out/s.zip");
    const CommandResult made = RunCommand(
        "sh",
        {"-c", "zip -q ../out/plain.zip a.txt b.bin && cat " + UnzipSfx +
                   " ../out/plain.zip > ../out/s.zip && zip -qA ../out/s.zip" +
                   (GetParam().trailer ? " && printf TRAILER >> ../out/s.zip" : "")},
        folder.path("src"));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QByteArray stub = ReadAll(UnzipSfx);

    const QByteArray added = GetParam().replaceFirst ? "the first file, edited\n" : "new\n";
    const QString name = GetParam().replaceFirst ? "a.txt" : "new.txt";
    zip.ZipFilename = archive;
    AddFileEntry(zip, folder.write("more/" + name, added));
    expected[name] = added;

    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    const QByteArray after = ReadAll(archive);
    EXPECT_TRUE(after.startsWith(stub)) << "the program in front is gone";
    EXPECT_FALSE(after.endsWith("TRAILER"));
    ExpectArchiveHolds(archive, expected);
    ASSERT_TRUE(QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
    const QString unpack = folder.path("unpack");
    QDir().mkpath(unpack);
    const CommandResult run = RunCommand(archive, {}, unpack);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const auto& [entry, contents] : expected)
        EXPECT_EQ(ReadAll(unpack + "/" + entry), contents) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ZipMasterSelfExtractor,
    ::testing::Values(SfxCase{"EntryAdded", false, false},
                      SfxCase{"EntryAddedBytesAfterTheEnd", true, false},
                      SfxCase{"FirstEntryReplaced", false, true},
                      SfxCase{"FirstEntryReplacedBytesAfterTheEnd", true, true}),
    [](const ::testing::TestParamInfo<SfxCase>& info) { return std::string(info.param.name); });

// The owner took the write bits away: the Add may not replace the file either, also for root.
TEST_F(ZipMasterTarget, ReadOnlyArchiveIsLeftAsItWas) {
    const QString archive = folder.path("out/kept.zip");
    zip.ZipFilename = archive;
    AddFileEntry(zip, folder.write("src/one.txt", "one"));
    ASSERT_EQ(zip.SuccessCount, 1);
    ASSERT_EQ(::chmod(archive.toUtf8(), 0444), 0);
    const QByteArray before = ReadAll(archive);

    AddFileEntry(zip, folder.write("src/two.txt", "two"));

    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_TRUE(messageSays("read-only")) << messageTexts().toStdString();
    EXPECT_EQ(ReadAll(archive), before);
    struct stat st {};
    ASSERT_EQ(::stat(archive.toUtf8(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// The superuser adds to another user's archive: it stays that user's, who can still write it.
TEST_F(ZipMasterTarget, ArchiveOfAnotherUserStaysTheirs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser adds to another user's archive";
    const QString archive = folder.path("out/theirs.zip");
    zip.ZipFilename = archive;
    AddFileEntry(zip, folder.write("src/one.txt", "one"));
    ASSERT_EQ(zip.SuccessCount, 1);
    ASSERT_EQ(::chown(archive.toUtf8(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(archive.toUtf8(), 0640), 0);

    AddFileEntry(zip, folder.write("src/two.txt", "two"));

    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(archive.toUtf8(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ExpectArchiveHolds(archive, {{"one.txt", "one"}, {"two.txt", "two"}});
}

TEST_F(ZipMasterTarget, LinkToAnArchiveNotMadeYetStaysALink) {
    QDir().mkpath(folder.path("store"));
    const QString link = folder.path("out/link.zip");
    ASSERT_EQ(::symlink("../store/real.zip", link.toUtf8()), 0);
    zip.ZipFilename = link;
    AddFileEntry(zip, folder.write("src/one.txt", "one"));
    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ExpectArchiveHolds(folder.path("store/real.zip"), {{"one.txt", "one"}});
}

// Nothing goes in when the only file vanishes before it is read; the archive without entries,
// a program in front of it included, is not deleted.
TEST_F(ZipMasterTarget, ArchiveWithoutEntriesThatGetsNoneStays) {
    const QString archive = folder.path("out/empty.zip");
    const QByteArray empty("PK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    for (const QByteArray& front : {QByteArray(), QByteArray("#!/bin/sh\nexit 0\n")}) {
        SCOPED_TRACE(front.size());
        QByteArray bytes = front + empty;
        bytes[front.size() + 16] = static_cast<char>(front.size()); // the directory's offset
        WriteFile(archive, bytes);
        const QString file = folder.write("src/vanishing.txt", "here a moment");
        zip.ZipFilename = archive;
        zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
            if (type == ProgressType::NewFile)
                QFile::remove(file);
        };
        AddFileEntry(zip, file);
        EXPECT_EQ(zip.SuccessCount, 0);
        EXPECT_EQ(ReadAll(archive), bytes);
    }
}

// Another program writes the archive while the Add reads the files: its archive stays.
TEST_F(ZipMasterTarget, ArchiveReplacedMeanwhileIsNotOverwritten) {
    const QString archive = folder.path("out/shared.zip");
    zip.ZipFilename = archive;
    AddFileEntry(zip, folder.write("src/one.txt", "one"));
    ASSERT_EQ(zip.SuccessCount, 1);
    const QString theirs = folder.path("out/theirs.zip");
    const CommandResult made =
        RunCommand("zip", {"-q", theirs, "theirs.txt"}, QFileInfo(folder.write("src/theirs.txt",
                                                                               "theirs")).path());
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QByteArray theirBytes = ReadAll(theirs);
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::NewFile) {
            ASSERT_EQ(::rename(theirs.toUtf8(), archive.toUtf8()), 0);
        }
    };

    ASSERT_NO_FATAL_FAILURE(AddFileEntry(zip, folder.write("src/two.txt", "two")));

    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_TRUE(messageSays("another program changed it")) << messageTexts().toStdString();
    EXPECT_EQ(ReadAll(archive), theirBytes);
    EXPECT_EQ(FolderFiles(folder.path("out")), QStringList{"shared.zip"});
}

} // namespace
