// Two processes adding to one archive at the same moment: the second waits for the first, reads
// the archive the first one left and keeps its entries; with "move" no source goes whose entry
// is not in the final archive.

#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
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

// A drop box: a folder the adding user may write and enter but not read. Three Adds at once by
// an ordinary user each keep the others' entries. As root the Adds run as "nobody" from copies
// of the helper and the module, which that user can reach; otherwise the folder is made
// unreadable to its own owner.
TEST(ConcurrentAddsInADropBox, EveryAddKeepsTheOthersEntries) {
    EnsureApplication();
    ZipTestFolder folder;
    const bool root = ::geteuid() == 0;
    std::map<QString, QByteArray> expected;
    const QStringList sides{"a", "b", "c"};
    for (const QString& side : sides)
        for (int i = 0; i < 8; ++i) {
            const QString name = QString("%1/file%2.txt").arg(side).arg(i);
            expected[name] = name.toUtf8() + NoiseBytes(2000 + i * 300, i);
            folder.write(name, expected[name]);
        }
    const QString signalFolder = folder.path("signalFolder"), bin = folder.path("bin");
    for (const QString& made : {signalFolder, bin, folder.path("drop")})
        ASSERT_TRUE(QDir().mkpath(made));
    QString program = CONCURRENT_ADD_PROGRAM;
    QStringList prefix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (root) {
        program = bin + "/concurrentadd";
        ASSERT_TRUE(QFile::copy(CONCURRENT_ADD_PROGRAM, program));
        ASSERT_TRUE(QFile::copy(QB_PROGRAM_DIR "/ZIPDLL.DLL", bin + "/ZIPDLL.DLL"));
        environment.insert("LD_LIBRARY_PATH", bin);
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
        program = "setpriv";
        ASSERT_EQ(::chmod(folder.root().toUtf8(), 0755), 0);
        ASSERT_EQ(::chmod(signalFolder.toUtf8(), 0777), 0);
    }
    ASSERT_EQ(::chmod(folder.path("drop").toUtf8(), root ? 0733 : 0333), 0);
    const QString archive = folder.path("drop/all.zip");
    const QString hold = signalFolder + "/first-holds", go = signalFolder + "/go";

    QProcess adds[3];
    for (int i = 0; i < 3; ++i) {
        adds[i].setWorkingDirectory(folder.root());
        adds[i].setProcessEnvironment(environment);
        adds[i].setProcessChannelMode(QProcess::ForwardedChannels);
        adds[i].start(program, prefix + QStringList{archive, sides[i], "0", i == 0 ? hold : "-",
                                                    i == 0 ? go : "-"});
        ASSERT_TRUE(adds[i].waitForStarted());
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

} // namespace
