// Two processes adding to one archive at the same moment: the second waits for the first, reads
// the archive the first one left and keeps its entries; with "move" no source goes whose entry
// is not in the final archive.

#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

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

} // namespace
