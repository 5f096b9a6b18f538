// Archives on a USB card: an exFAT volume through FUSE, which has no hard links, no "no replace"
// renames and no unnamed files, and keeps whole seconds. A new archive, a further Add and a move
// work there as anywhere, and on FAT through FUSE too.

#include "fusevolume.h"
#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class ZipMasterOnCard : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SKIP_WITHOUT_FUSE_VOLUME(card);
        zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    }
    QString onCard(const QString& name) const {
        return QString::fromStdString(card.path()) + '/' + name;
    }
    QString messageTexts() const { return recorder.messageTexts(); }

    FuseVolume card;
    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_F(ZipMasterOnCard, NewArchiveThenFurtherAddLeaveNothingElseBehind) {
    const std::map<QString, QByteArray> first{{"a.txt", "first file\n"}};
    const std::map<QString, QByteArray> second{{"b.bin", NoiseBytes(300000, 7)}};
    folder.write("src/a.txt", first.at("a.txt"));
    folder.write("src/b.bin", second.at("b.bin"));
    const QString archive = onCard("x.zip");
    zip.ZipFilename = archive;

    AddFileEntry(zip, folder.path("src/a.txt"));
    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    ExpectArchiveHolds(archive, first);

    AddFileEntry(zip, folder.path("src/b.bin"));
    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    std::map<QString, QByteArray> both = first;
    both.insert(second.begin(), second.end());
    ExpectArchiveHolds(archive, both);

    // No temporary file or lock file is left on the card.
    EXPECT_EQ(FolderFiles(QString::fromStdString(card.path())), QStringList{"x.zip"});
}

TEST_F(ZipMasterOnCard, MovedFileGoesOnceTheNewArchiveIsInPlace) {
    const QString source = onCard("m.txt");
    WriteFile(source, "moved to the archive\n");
    zip.AddOptions |= AddOption::AddMove;
    zip.ZipFilename = onCard("m.zip");

    AddFileEntry(zip, source);
    EXPECT_EQ(zip.SuccessCount, 1) << messageTexts().toStdString();
    ExpectArchiveHolds(onCard("m.zip"), {{"m.txt", "moved to the archive\n"}});
    EXPECT_FALSE(QFileInfo::exists(source));
}

// The card keeps whole seconds: a file edited in place, same size, in the second in which it was
// read keeps its times, so only its content tells. The move keeps it; a file written just as
// long ago but not edited goes once that second has passed, and an old one at once.
class ZipMasterOnCardMove : public ZipMasterOnCard, public ::testing::WithParamInterface<int> {};

// Writes `text` over the start of the file and gives it back the times it had: an edit in the
// same second would leave them so, however long the Add took to get here.
void EditInTheSameSecond(const QString& path, const QByteArray& text) {
    struct stat before {};
    ASSERT_EQ(::stat(path.toUtf8(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8(), times, 0), 0);
}

TEST_P(ZipMasterOnCardMove, FileEditedInTheSecondItWasReadIsKept) {
    const QString box = onCard("Box");
    ASSERT_TRUE(QDir().mkpath(box));
    const QByteArray original = "original content\n";
    const QString edited = box + "/a_edited.txt";
    const QString unchanged = box + "/b_unchanged.txt";
    const QString old = box + "/c_old.txt";
    WriteFile(old, "written long ago\n");
    SetModificationTime(old, QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
    WriteFile(edited, original);
    WriteFile(unchanged, "not edited\n");
    zip.AddOptions |= AddOption::AddMove;
    zip.AddCompLevel = GetParam();
    zip.ZipFilename = onCard("m.zip");
    // When the second file is read, the first one has been.
    zip.OnProgress = [&](QObject*, ProgressType type, const QString& name, qint32) {
        if (type == ProgressType::NewFile && name.endsWith("b_unchanged.txt"))
            EditInTheSameSecond(edited, "EDITED");
    };

    AddFolderEntry(zip, box);

    EXPECT_EQ(zip.SuccessCount, 3) << messageTexts().toStdString();
    EXPECT_EQ(ReadAll(edited), "EDITED" + original.mid(6));
    EXPECT_FALSE(QFileInfo::exists(unchanged));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(messageTexts().toStdString(),
              "Box/a_edited.txt was changed while it was added and has not been moved; the "
              "archive holds it as it was read");
    ExpectArchiveHolds(onCard("m.zip"), {{"Box/a_edited.txt", original},
                                         {"Box/b_unchanged.txt", "not edited\n"},
                                         {"Box/c_old.txt", "written long ago\n"}});
}

INSTANTIATE_TEST_SUITE_P(Levels, ZipMasterOnCardMove, ::testing::Values(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Stored")
                                                    : std::string("Deflated");
                         });

// FAT through FUSE (fusefat) answers some reads wrongly: through the descriptor a file was
// written through until it is opened anew, and some that start inside a file's last cluster once
// it was read. An Add to an archive of three entries there leaves an archive that every outside
// reader accepts as the image holds it after a fresh mount, and nothing else on the card. The
// readers get a copy made by one plain read, since their reads back and forth meet the same
// faults however sound the image is.
TEST(ZipMasterOnFatCard, FurtherAddReadsBackFromTheImage) {
    EnsureApplication();
    FuseVolume card(FuseFileSystem::Fat);
    SKIP_WITHOUT_FUSE_VOLUME(card);
    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
    zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    std::map<QString, QByteArray> expected{{"Three/big.bin", NoiseBytes(3 << 20, 1)},
                                           {"Three/a.txt", "a\n"},
                                           {"Three/b/c.txt", QByteArray(70000, 'c')}};
    for (const auto& [name, contents] : expected)
        folder.write("src/" + name, contents);
    const QString archive = QString::fromStdString(card.path()) + "/x.zip";
    zip.ZipFilename = archive;
    AddFolderEntry(zip, folder.path("src/Three"));
    ASSERT_EQ(zip.SuccessCount, 3) << recorder.messageTexts().toStdString();
    ASSERT_TRUE(card.remount());

    AddFileEntry(zip, folder.write("src/four.txt", "the fourth file\n"));
    EXPECT_EQ(zip.SuccessCount, 1) << recorder.messageTexts().toStdString();
    expected["four.txt"] = "the fourth file\n";
    ASSERT_TRUE(card.remount());
    EXPECT_EQ(FolderFiles(QString::fromStdString(card.path())), QStringList{"x.zip"});
    const QString copy = folder.path("x-from-card.zip");
    ASSERT_TRUE(QFile::copy(archive, copy));
    ExpectArchiveHolds(copy, expected);
}

} // namespace
