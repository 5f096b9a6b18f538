// Archives on a USB card: an exFAT volume through FUSE, which has no hard links, no "no replace"
// renames and no unnamed files. A new archive, a further Add and a move work there as anywhere.

#include "fusevolume.h"
#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
    QString messageTexts() const {
        QStringList texts;
        for (const auto& m : recorder.messages())
            texts << m.text;
        return texts.join('|');
    }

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

} // namespace
