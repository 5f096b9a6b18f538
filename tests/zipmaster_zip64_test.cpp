// Sizes and offsets of exactly 0xFFFFFFFF, the value that marks a field as held in the ZIP64
// extra field: a sparse file of 4 GiB less one byte, stored and deflated, and entries or a
// directory that start at that offset. The outside readers check the archive after a further
// Add, which also reads the directory back with the component's own check. The archives are
// made in memory (/dev/shm) where it has room, else in the temporary folder.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <ostream>

namespace {

constexpr qint64 Marker = 0xFFFFFFFFll;
// Room for a stored archive of 4 GiB and its copy during the further Add.
constexpr qint64 RoomNeeded = 10ll << 30;
// A local header of a stored file near 4 GiB: 30 bytes, the name, a ZIP64 field of 20 bytes.
constexpr qint64 LocalHeaderSize(qint64 nameLength) { return 30 + nameLength + 20; }

qint64 FreeBytes(const QString& folder) {
    struct statvfs st {};
    if (::statvfs(folder.toUtf8(), &st) != 0)
        return 0;
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

struct BoundaryCase {
    const char* name;
    int level;
    // Files of the folder entry "a", in the order they are stored; a negative size is filled with
    // noise of that many bytes, any other is a sparse file.
    std::vector<std::pair<QString, qint64>> files;
    // What Python's zipfile must find: the entry whose field holds the marker's value.
    QString checkedEntry;
    const char* field; // "file_size" or "header_offset", or "directory" for the end record
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

const BoundaryCase Cases[] = {
    {"DeflatedSize", 1, {{"ffff.bin", Marker}}, "a/ffff.bin", "file_size"},
    {"StoredSize", 0, {{"ffff.bin", Marker}}, "a/ffff.bin", "file_size"},
    {"EntryAtTheMarker",
     0,
     {{"a.bin", Marker - LocalHeaderSize(7)}, {"b.txt", -100}},
     "a/b.txt",
     "header_offset"},
    {"DirectoryAtTheMarker", 0, {{"a.bin", Marker - LocalHeaderSize(7)}}, "", "directory"},
};

class ZipMasterZip64 : public ::testing::TestWithParam<BoundaryCase> {
protected:
    void SetUp() override {
        EnsureApplication();
        for (const QString& base : {QStringLiteral("/dev/shm"), QDir::tempPath()})
            if (QDir(base).exists() && FreeBytes(base) >= RoomNeeded) {
                work = std::make_unique<QTemporaryDir>(base + "/qbzip64-XXXXXX");
                break;
            }
        if (!work || !work->isValid())
            GTEST_SKIP() << "no folder with 10 GiB free for a 4 GiB archive";
    }
    QString path(const QString& relative) const { return work->filePath(relative); }

    // Python's zipfile on the directory alone: the field of the entry, or of the end record.
    qint64 fieldFromPython(const QString& archive, const BoundaryCase& c) {
        const QString script =
            c.checkedEntry.isEmpty()
                ? "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "print(z.start_dir)\n"
                : QString("import sys, zipfile\n"
                          "print(zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2]).%1)\n")
                      .arg(c.field);
        const CommandResult result =
            RunCommand("python3", {"-c", script, archive, c.checkedEntry});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return result.output.trimmed().toLongLong();
    }

    std::unique_ptr<QTemporaryDir> work;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_P(ZipMasterZip64, FieldOfExactlyTheMarkerIsWrittenAsZip64) {
    const BoundaryCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(path("a")));
    for (const auto& [name, size] : c.files) {
        QFile file(path("a/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (size < 0)
            file.write(NoiseBytes(-size, 5));
        else
            ASSERT_TRUE(file.resize(size)); // sparse: no disk, no memory
    }
    const QString archive = path("out.zip");
    zip.ZipFilename = archive;
    zip.AddCompLevel = c.level;
    zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    AddFolderEntry(zip, path("a"));
    ASSERT_EQ(zip.SuccessCount, static_cast<int>(c.files.size()));
    EXPECT_EQ(fieldFromPython(archive, c), Marker) << "the case does not reach the marker";

    // A further Add reads the directory back and keeps the large entry as it is.
    QFile::remove(path("a/" + c.files.front().first));
    const QString further = path("further.txt");
    WriteFile(further, "added later");
    AddFileEntry(zip, further);
    EXPECT_EQ(zip.SuccessCount, 1);
    for (const RecordedEvent& event : recorder.messages())
        ADD_FAILURE() << "message: " << event.text.toStdString();

    const CommandResult unzip = RunCommand("unzip", {"-tq", archive});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    const CommandResult sevenZip = RunCommand("7z", {"t", archive});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output.toStdString();
    // testzip reads every entry in pieces and checks its CRC; None means all are sound.
    const CommandResult python = RunCommand(
        "python3", {"-c",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "bad = z.testzip()\n"
                    "print(len(z.infolist()), bad)\n"
                    "sys.exit(bad is not None)\n",
                    archive});
    EXPECT_EQ(python.exitCode, 0) << python.output.toStdString();
    EXPECT_EQ(python.output.trimmed(), QString("%1 None").arg(c.files.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ZipMasterZip64, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
