// Files deflated on several threads: at every level, with and without a password, files of
// every shape around the block size come out whole in every outside reader, with the entry
// headers libzip's own deflate gives; a stop in the middle of a large file leaves the archive.

#include "messagebox.h"
#include "support/wordtext.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

constexpr qsizetype Block = 128 * 1024;

QByteArray TextBytes(qsizetype size, unsigned seed)
{
    return QByteArray::fromStdString(WordText(static_cast<std::size_t>(size), seed));
}

struct CentralEntry {
    QString name;
    int flags = 0;
    int method = 0;
};

unsigned Get16(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
unsigned Get32(const QByteArray& bytes, qsizetype at) {
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

// The central directory's entries of an archive without ZIP64 records or comment.
std::vector<CentralEntry> ReadCentralDirectory(const QByteArray& bytes) {
    std::vector<CentralEntry> entries;
    const qsizetype end = bytes.size() - 22;
    if (end < 0 || Get32(bytes, end) != 0x06054b50)
        return entries;
    const unsigned count = Get16(bytes, end + 10);
    qsizetype at = Get32(bytes, end + 16);
    for (unsigned i = 0; i < count && at + 46 <= end && Get32(bytes, at) == 0x02014b50; ++i) {
        const qsizetype nameLength = Get16(bytes, at + 28);
        entries.push_back({QString::fromUtf8(bytes.mid(at + 46, nameLength)),
                           static_cast<int>(Get16(bytes, at + 8)),
                           static_cast<int>(Get16(bytes, at + 10))});
        at += 46 + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32);
    }
    return entries;
}

struct ShapeCase {
    int level;
    bool password;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << "level " << c.level << (c.password ? ", password" : "");
}

class ZipMasterParallel : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        QDir().mkpath(folder.path("out"));
        zip.ZipFilename = archive();
        zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    }
    QString archive() const { return folder.path("out/result.zip"); }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

class ZipMasterShapes : public ZipMasterParallel,
                        public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ZipMasterShapes, EveryShapeOfFileComesOutWhole) {
    const ShapeCase& c = GetParam();
    const std::map<QString, QByteArray> shapes{
        {"empty.txt", {}},
        {"one-block.txt", TextBytes(Block, 1)},
        {"one-block-and-a-byte.txt", TextBytes(Block + 1, 2)},
        {"several-blocks.txt", TextBytes(3 * Block + 333, 3)},
        {"noise.bin", NoiseBytes(2 * Block + 5, 4)},
    };
    std::map<QString, QByteArray> expected;
    for (const auto& [name, contents] : shapes) {
        folder.write("src/Tree/" + name, contents);
        expected.emplace("Tree/" + name, contents);
    }
    for (int i = 0; i < 60; ++i) { // many small files
        const QString name = QString("small/s%1/f%2.txt").arg(i % 6).arg(i);
        const QByteArray contents = TextBytes(10 + (i * 97) % 2000, 100 + i);
        folder.write("src/Tree/" + name, contents);
        expected.emplace("Tree/" + name, contents);
    }
    const QString password = c.password ? QStringLiteral("pa55 w\u00f6rd") : QString();
    zip.AddCompLevel = c.level;
    if (c.password) {
        zip.AddOptions |= AddOption::AddEncrypt;
        zip.Password = password;
    }
    recorder.events.clear();
    AddFolderEntry(zip, folder.path("src/Tree"));

    EXPECT_EQ(zip.SuccessCount, static_cast<int>(expected.size()));
    EXPECT_TRUE(recorder.messages().empty());
    ExpectArchiveHolds(archive(), expected, password);

    // The entries' method and level flags are those libzip's own deflate writes.
    const int levelFlags = c.level == 0 ? 0 : c.level < 3 ? 4 : c.level > 7 ? 2 : 0;
    const std::vector<CentralEntry> central = ReadCentralDirectory(ReadAll(archive()));
    EXPECT_EQ(central.size(), expected.size());
    for (const CentralEntry& entry : central) {
        EXPECT_EQ(entry.method, c.level == 0 ? 0 : 8) << entry.name.toStdString();
        EXPECT_EQ(entry.flags & 0x6, levelFlags) << entry.name.toStdString();
        EXPECT_EQ(entry.flags & 0x1, c.password ? 1 : 0) << entry.name.toStdString();
    }

    // One new-file report per file, in archive order, each followed by one step per 32 KiB.
    std::vector<QString> reported;
    qint64 steps = 0, expectedSteps = 0;
    for (const RecordedEvent& event : recorder.events) {
        if (event.type == ProgressType::NewFile) {
            reported.push_back(event.text);
            expectedSteps += event.number / 32768;
        } else if (event.type == ProgressType::ProgressStep) {
            ++steps;
        }
    }
    EXPECT_EQ(reported.size(), expected.size());
    EXPECT_EQ(steps, expectedSteps);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndPasswords, ZipMasterShapes,
                         ::testing::Values(ShapeCase{0, false}, ShapeCase{0, true},
                                           ShapeCase{1, false}, ShapeCase{1, true},
                                           ShapeCase{6, false}, ShapeCase{6, true},
                                           ShapeCase{9, false}, ShapeCase{9, true}));

// A stop while a file of many blocks is deflated: the archive stays byte for byte.
int ThreadsOfThisProcess() {
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// An Add of a file or two that fit in a block or two deflates them on the calling thread: it
// starts no thread. More blocks start workers, never more than there are blocks.
TEST_F(ZipMasterParallel, SmallAddsStartNoThread) {
    struct Case {
        const char* name;
        std::vector<qsizetype> sizes;
        int mostNewThreads; // reader and workers
    };
    const Case cases[] = {
        {"one small file", {3000}, 0},
        {"two small files", {3000, 5000}, 0},
        {"one file of two blocks", {2 * Block}, 0},
        {"three small files", {100, 200, 300}, 1 + 3},
    };
    zip.AddCompLevel = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.path("src")).removeRecursively();
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            folder.write(QString("src/Sub/f%1.txt").arg(i), TextBytes(c.sizes[i], unsigned(i)));
        const int before = ThreadsOfThisProcess();
        int most = before;
        zip.OnProgress = [&](QObject*, ProgressType, const QString&, qint32) {
            most = std::max(most, ThreadsOfThisProcess());
        };
        AddFolderEntry(zip, folder.path("src/Sub"));
        EXPECT_EQ(zip.SuccessCount, static_cast<int>(c.sizes.size()));
        EXPECT_LE(most - before, c.mostNewThreads);
    }
    zip.OnProgress = nullptr;
    ExpectOutsideReadersAccept(archive());
}

TEST_F(ZipMasterParallel, CancelInTheMiddleOfALargeFileLeavesTheArchive) {
    AddFileEntry(zip, folder.write("src/first.txt", "first"));
    ASSERT_EQ(zip.SuccessCount, 1);
    const QByteArray before = ReadAll(archive());
    const QByteArray big = TextBytes(24 * Block, 11); // 96 progress steps
    const QString file = folder.write("src/big.txt", big);

    int steps = 0;
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep && ++steps == 40)
            zip.CancelRequested = true;
    };
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_EQ(steps, 40) << "steps after the stop";
    EXPECT_EQ(ReadAll(archive()), before);
    EXPECT_EQ(FolderFiles(folder.path("out")).join('|').toStdString(), "result.zip")
        << "temporary file left";

    zip.OnProgress = nullptr;
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"first.txt", "first"}, {"big.txt", big}});
}

class ZipMasterPipe : public ZipMasterParallel, public ::testing::WithParamInterface<int> {};

// A file replaced by a named pipe while the archive is written is skipped with a message; the
// run never waits for a writer on the pipe.
TEST_P(ZipMasterPipe, FileReplacedByAPipeIsSkipped) {
    const QByteArray a = TextBytes(3 * Block, 21), b = TextBytes(5000, 22);
    folder.write("src/Sub/a.txt", a);
    folder.write("src/Sub/b.txt", b);
    const QString replaced = folder.write("src/Sub/c.txt", TextBytes(2 * Block, 23));
    zip.AddCompLevel = GetParam();
    int newFiles = 0;
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::NewFile && ++newFiles == 1) {
            ASSERT_TRUE(QFile::remove(replaced));
            ASSERT_EQ(::mkfifo(replaced.toUtf8(), 0644), 0);
        }
    };
    ASSERT_NO_FATAL_FAILURE(AddFolderEntry(zip, folder.path("src/Sub")));

    EXPECT_EQ(zip.SuccessCount, 2);
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GT(messages.front().number, 0);
    EXPECT_TRUE(messages.front().text.contains("c.txt")) << messages.front().text.toStdString();
    ExpectArchiveHolds(archive(), {{"Sub/a.txt", a}, {"Sub/b.txt", b}});
}

INSTANTIATE_TEST_SUITE_P(Levels, ZipMasterPipe, ::testing::Values(0, 6));

} // namespace
