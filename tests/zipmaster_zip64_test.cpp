// Sizes and offsets of exactly 0xFFFFFFFF, the value that marks a field as held in the ZIP64
// extra field: sparse files near 4 GiB, stored and deflated, with and without encryption (whose
// data descriptor makes Info-ZIP's unzip read a local header's ZIP64 field its own way), and
// entries or a directory that start at that offset. The outside readers check the archive after
// a further Add, which also reads the directory back with the component's own check. The
// archives are made in memory (/dev/shm) where it has room, else in the temporary folder.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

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
    const char* password; // empty: not encrypted
    // Files of the folder entry "a", in the order they are stored; a negative size is filled with
    // noise of that many bytes, any other is a sparse file.
    std::vector<std::pair<QString, qint64>> files;
    // What Python's zipfile must find: the entry and its field, or "directory" for the end
    // record's directory offset.
    QString checkedEntry;
    const char* field; // "file_size", "compress_size", "header_offset" or "directory"
    qint64 value;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

const BoundaryCase Cases[] = {
    {"DeflatedSize", 1, "", {{"ffff.bin", Marker}}, "a/ffff.bin", "file_size", Marker},
    {"StoredSize", 0, "", {{"ffff.bin", Marker}}, "a/ffff.bin", "file_size", Marker},
    // a.bin lies below the marker, but so near that libzip is not told its size beforehand.
    {"EntryAtTheMarker",
     0,
     "",
     {{"a.bin", Marker - LocalHeaderSize(7)}, {"b.txt", -100}},
     "a/b.txt",
     "header_offset",
     Marker},
    {"DirectoryAtTheMarker", 0, "", {{"a.bin", Marker - LocalHeaderSize(7)}}, "", "directory",
     Marker},
    // The 12 bytes of the encryption header take the compressed size to the marker.
    {"EncryptedStoredCompressedSize", 0, "secret", {{"ffff.bin", Marker - 12}}, "a/ffff.bin",
     "compress_size", Marker},
    {"EncryptedDeflatedSize", 1, "secret", {{"ffff.bin", Marker}}, "a/ffff.bin", "file_size",
     Marker},
};

// Every local header's ZIP64 field holds exactly the sizes its header marks, in order.
const char* const LocalHeadersScript = R"(
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
f = open(sys.argv[1], 'rb')
for i in z.infolist():
    f.seek(i.header_offset)
    csize, usize, name_size, extra_size = struct.unpack('<IIHH', f.read(30)[18:])
    f.seek(name_size, 1)
    extra, held = f.read(extra_size), b''
    while len(extra) >= 4:
        kind, size = struct.unpack('<HH', extra[:4])
        if kind == 1:
            held = extra[4:4 + size]
        extra = extra[4 + size:]
    marked = [value for field, value in ((usize, i.file_size), (csize, i.compress_size))
              if field == 0xFFFFFFFF]
    values = list(struct.unpack('<%dQ' % (len(held) // 8), held))
    if values != marked:
        sys.exit('%s: its ZIP64 field holds %s, its header marks %s' % (i.filename, values, marked))
)";

// Reads every entry whole, which checks its CRC. Python decrypts in Python, a few MB a second:
// a large encrypted entry is only begun (local header, password check); unzip and 7z read it all.
const char* const ReadEntriesScript = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
password = sys.argv[2].encode() or None
for i in z.infolist():
    with z.open(i, pwd=password) as f:
        if i.flag_bits & 1 and i.compress_size > 1 << 26:
            f.read(1 << 16)
        else:
            while f.read(1 << 24):
                pass
print(len(z.infolist()))
)";

struct Command {
    QString program;
    QStringList arguments;
};

// Runs the commands side by side (each reads the whole 4 GiB) and returns their outputs; a
// command that fails is reported.
std::vector<QString> RunSideBySide(const std::vector<Command>& commands) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Command& command : commands) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start(command.program, command.arguments);
        processes.back()->closeWriteChannel(); // a reader asking for a password gets end of input
    }
    std::vector<QString> outputs;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        QProcess& process = *processes[i];
        const bool finished = process.waitForFinished(-1);
        outputs.push_back(QString::fromUtf8(process.readAll()));
        EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0)
            << commands[i].program.toStdString() << ": " << outputs.back().toStdString();
    }
    return outputs;
}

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

TEST_P(ZipMasterZip64, FieldNearTheMarkerIsReadAsWritten) {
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
    const QString password = c.password;
    zip.ZipFilename = archive;
    zip.AddCompLevel = c.level;
    zip.Password = password;
    zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    if (!password.isEmpty())
        zip.AddOptions |= AddOption::AddEncrypt;
    AddFolderEntry(zip, path("a"));
    ASSERT_EQ(zip.SuccessCount, static_cast<int>(c.files.size()));
    EXPECT_EQ(fieldFromPython(archive, c), c.value) << "the case does not reach its size";

    // A further Add reads the directory back and keeps the large entry as it is.
    QFile::remove(path("a/" + c.files.front().first));
    const QString further = path("further.txt");
    WriteFile(further, "added later");
    AddFileEntry(zip, further);
    EXPECT_EQ(zip.SuccessCount, 1);
    for (const RecordedEvent& event : recorder.messages())
        ADD_FAILURE() << "message: " << event.text.toStdString();

    QStringList unzip{"-tq"}, sevenZip{"t"};
    if (!password.isEmpty()) {
        unzip << "-P" << password;
        sevenZip << "-p" + password;
    }
    const std::vector<QString> outputs = RunSideBySide({
        {"unzip", unzip << archive},
        {"7z", sevenZip << archive},
        {"python3", {"-c", ReadEntriesScript, archive, password}},
        {"python3", {"-c", LocalHeadersScript, archive}},
    });
    EXPECT_EQ(outputs[2].trimmed(), QString::number(c.files.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ZipMasterZip64, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
