// AddMove: only the files that went into a closed archive are deleted.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

class ZipMasterMove : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        for (const char* name :
             {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt", "src/keep.txt"})
            folder.write(name, QByteArray(name) + QByteArray(40000, '.'));
        ASSERT_EQ(::symlink("missing", folder.path("src/Sub/broken").toUtf8()), 0);
        QDir().mkpath(folder.path("out"));
        zip.AddOptions |= AddOption::AddMove;
    }
    bool exists(const QString& relative) const {
        return QFileInfo(folder.path(relative)).exists() ||
               QFileInfo(folder.path(relative)).isSymLink();
    }
    void expectSourcesThere() {
        for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt",
                                 "src/keep.txt", "src/Sub/broken"})
            EXPECT_TRUE(exists(name)) << name;
    }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_F(ZipMasterMove, AddedFilesAreGoneAndNothingElseIsTouched) {
    zip.ZipFilename = folder.path("out/moved.zip");
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 3);
    for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt"})
        EXPECT_FALSE(exists(name)) << name;
    for (const char* name : {"src/keep.txt", "src/Sub/broken", "src/Sub/x"})
        EXPECT_TRUE(exists(name)) << name;
    ExpectArchiveHolds(folder.path("out/moved.zip"),
                       {{"Sub/a.txt", "src/Sub/a.txt" + QByteArray(40000, '.')},
                        {"Sub/b.txt", "src/Sub/b.txt" + QByteArray(40000, '.')},
                        {"Sub/x/c.txt", "src/Sub/x/c.txt" + QByteArray(40000, '.')}});
}

TEST_F(ZipMasterMove, CancelledAddDeletesNothing) {
    zip.ZipFilename = folder.path("out/moved.zip");
    zip.OnProgress = [this](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep)
            zip.CancelRequested = true;
    };
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 0);
    expectSourcesThere();
    EXPECT_TRUE(FolderFiles(folder.path("out")).isEmpty());
}

TEST_F(ZipMasterMove, UnwritableTargetDeletesNothing) {
    const QString targets[] = {folder.path("src/keep.txt/moved.zip"),
                               folder.path("missing/folder/moved.zip")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        recorder.events.clear();
        zip.ZipFilename = target;
        AddFolderEntry(zip, folder.path("src/Sub"));
        EXPECT_EQ(zip.SuccessCount, 0);
        expectSourcesThere();
        const auto messages = recorder.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) {
            return m.number > 0 && m.text.contains("moved.zip");
        }));
    }
}

} // namespace
