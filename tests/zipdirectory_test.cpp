// The component's own check of a ZIP file's central directory, with ZIP64 end records whose
// directory size is out of range. Built with the signed-overflow sanitizer, so arithmetic that
// overflows on such a size ends the test instead of passing unnoticed.

#include "zipdirectory.h"
#include "zipfixture.h"

#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr std::size_t Zip64RecordSize = 56;
constexpr std::size_t Zip64LocatorSize = 20;

void Put64At(std::string& bytes, std::size_t at, std::uint64_t value) {
    Put32At(bytes, at, static_cast<std::uint32_t>(value));
    Put32At(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

struct Zip64Archive {
    std::string bytes;
    std::uint64_t directorySize = 0;
    std::uint64_t recordOffset = 0; // where the directory ends and the ZIP64 end record starts
};

// Two stored entries, with a ZIP64 end record and locator; the end record points to them.
Zip64Archive BuildZip64() {
    FixtureLayout layout;
    layout.afterDirectory.assign(Zip64RecordSize + Zip64LocatorSize, '\0');
    FixtureArchive built =
        BuildZip({{"a.txt", "alpha", "", ""}, {"b.txt", "beta", "", ""}}, layout);
    Zip64Archive archive;
    std::string& bytes = built.bytes;
    const std::size_t record = built.endRecord - Zip64LocatorSize - Zip64RecordSize;
    const std::size_t directoryAt = built.centralHeaders.front();
    archive.directorySize = record - directoryAt;
    archive.recordOffset = record;

    Put32At(bytes, record, 0x06064b50);
    Put64At(bytes, record + 4, Zip64RecordSize - 12);
    Put16At(bytes, record + 12, 45);
    Put16At(bytes, record + 14, 45);
    Put64At(bytes, record + 24, 2);
    Put64At(bytes, record + 32, 2);
    Put64At(bytes, record + 40, archive.directorySize);
    Put64At(bytes, record + 48, directoryAt);
    const std::size_t locator = record + Zip64RecordSize;
    Put32At(bytes, locator, 0x07064b50);
    Put64At(bytes, locator + 8, record);
    Put32At(bytes, locator + 16, 1);
    // The end record defers to the ZIP64 one.
    Put16At(bytes, built.endRecord + 8, 0xffff);
    Put16At(bytes, built.endRecord + 10, 0xffff);
    Put32At(bytes, built.endRecord + 12, 0xffffffffu);
    archive.bytes = bytes;
    return archive;
}

TEST(ZipDirectory, Zip64DirectorySizeIsRangeChecked) {
    const Zip64Archive sound = BuildZip64();
    struct Case {
        const char* what;
        std::uint64_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"the right size", sound.directorySize, true},
        {"one byte more than lies before it", sound.recordOffset + 1, false},
        {"2^63", std::uint64_t{1} << 63, false},
        {"2^63 + the right size", (std::uint64_t{1} << 63) + sound.directorySize, false},
        {"2^64 - 1", std::numeric_limits<std::uint64_t>::max(), false},
    };
    TempFolder folder;
    const std::string path = folder.file("test.zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = sound.bytes;
        Put64At(bytes, sound.recordOffset + 40, c.size);
        WriteFileBytes(path, bytes);
        const QString problem = CheckZipDirectory(QString::fromStdString(path));
        if (c.accepted) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            std::string output;
            EXPECT_EQ(RunCommand("unzip -tq " + ShellQuoted(path), &output), 0) << output;
        } else {
            EXPECT_EQ(problem, "This archive is not a valid Zip archive");
        }
    }
}

// An archive whose second entry and directory lie past 4 GiB: 4 GiB of bytes that no entry
// claims separate its first entry from its second, so every reader only seeks over them and
// the file, being sparse, takes a few KiB of disk.
constexpr std::uint64_t TailAt = (std::uint64_t{1} << 32) + 4096;

struct FarArchive {
    std::string head;           // at the start of the file
    std::string tail;           // at TailAt
    std::size_t endRecord = 0;  // positions within the tail
    std::size_t record = 0;     // the ZIP64 end record
    std::size_t zip64Extra = 0; // the second central header's ZIP64 extra field
};

void Put64(std::string& bytes, std::uint64_t value) {
    bytes.append(8, '\0');
    Put64At(bytes, bytes.size() - 8, value);
}
void Put32(std::string& bytes, std::uint32_t value) {
    bytes.append(4, '\0');
    Put32At(bytes, bytes.size() - 4, value);
}
void Put16(std::string& bytes, std::uint16_t value) {
    bytes.append(2, '\0');
    Put16At(bytes, bytes.size() - 2, value);
}

void PutLocal(std::string& b, const std::string& name, const std::string& data) {
    Put32(b, 0x04034b50);
    Put16(b, 45);
    Put16(b, 0);
    Put16(b, 0);          // stored
    Put32(b, 0x5a210000); // 2025-01-01 00:00
    Put32(b, Crc32(data));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    Put16(b, static_cast<std::uint16_t>(name.size()));
    Put16(b, 0);
    b += name + data;
}

// A central header; an offset of 4 GiB or more goes into a ZIP64 extra field.
void PutCentral(std::string& b, const std::string& name, const std::string& data,
                std::uint64_t offset) {
    const bool wide = offset >= 0xffffffffu;
    Put32(b, 0x02014b50);
    Put16(b, 45);
    Put16(b, 45);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0x5a210000);
    Put32(b, Crc32(data));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    Put16(b, static_cast<std::uint16_t>(name.size()));
    Put16(b, wide ? 12 : 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, wide ? 0xffffffffu : static_cast<std::uint32_t>(offset));
    b += name;
    if (wide) {
        Put16(b, 0x0001);
        Put16(b, 8);
        Put64(b, offset);
    }
}

// Two stored entries with ZIP64 end records; the end record carries the marker in the fields
// `markAll` says: the directory's offset alone, or every field.
FarArchive BuildFarArchive(bool markAll) {
    FarArchive far;
    PutLocal(far.head, "a.txt", "alpha");
    std::string& b = far.tail;
    PutLocal(b, "b.txt", "beta");
    const std::size_t directory = b.size();
    PutCentral(b, "a.txt", "alpha", 0);
    far.zip64Extra = b.size() + 46 + 5;
    PutCentral(b, "b.txt", "beta", TailAt);
    const std::uint64_t directorySize = b.size() - directory;
    far.record = b.size();
    Put32(b, 0x06064b50);
    Put64(b, 44);
    Put16(b, 45);
    Put16(b, 45);
    Put32(b, 0);
    Put32(b, 0);
    Put64(b, 2);
    Put64(b, 2);
    Put64(b, directorySize);
    Put64(b, TailAt + directory);
    Put32(b, 0x07064b50);
    Put32(b, 0);
    Put64(b, TailAt + far.record);
    Put32(b, 1);
    far.endRecord = b.size();
    Put32(b, 0x06054b50);
    Put16(b, markAll ? 0xffff : 0);
    Put16(b, markAll ? 0xffff : 0);
    Put16(b, markAll ? 0xffff : 2);
    Put16(b, markAll ? 0xffff : 2);
    Put32(b, markAll ? 0xffffffffu : static_cast<std::uint32_t>(directorySize));
    Put32(b, 0xffffffffu);
    Put16(b, 0);
    return far;
}

void WriteSparse(const std::string& path, const FarArchive& far) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const auto head = ::pwrite(fd, far.head.data(), far.head.size(), 0);
    const auto tail =
        ::pwrite(fd, far.tail.data(), far.tail.size(), static_cast<off_t>(TailAt));
    ::close(fd);
    ASSERT_EQ(head, static_cast<ssize_t>(far.head.size()));
    ASSERT_EQ(tail, static_cast<ssize_t>(far.tail.size()));
}

TEST(ZipDirectory, ReadsAnArchivePast4GiBByItsZip64Records) {
    struct Case {
        const char* what;
        bool markAll;
        std::function<void(FarArchive&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"only the directory offset carries the marker", false, nullptr, true},
        {"every field of the end record carries the marker", true, nullptr, true},
        {"an entry count without the marker that disagrees", false,
         [](FarArchive& a) { Put16At(a.tail, a.endRecord + 10, 3); }, false},
        {"a local header at the directory", false,
         [](FarArchive& a) { Put64At(a.tail, a.zip64Extra + 4, TailAt + a.record - 20); },
         false},
        {"a ZIP64 extra field too short for the offset", false,
         [](FarArchive& a) { Put16At(a.tail, a.zip64Extra + 2, 4); }, false},
        {"a ZIP64 end record that is not there", false,
         [](FarArchive& a) { Put32At(a.tail, a.record, 0x06054b50); }, false},
    };
    TempFolder folder;
    const std::string path = folder.file("far.zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FarArchive far = BuildFarArchive(c.markAll);
        if (c.change)
            c.change(far);
        WriteSparse(path, far);
        const QString problem = CheckZipDirectory(QString::fromStdString(path));
        if (!c.accepted) {
            EXPECT_EQ(problem, "This archive is not a valid Zip archive");
            continue;
        }
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        const std::string quoted = ShellQuoted(path);
        for (const std::string& reader :
             {"unzip -tq " + quoted, "7z t -bd " + quoted,
              "python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() "
              "is not None)' " + quoted}) {
            std::string output;
            EXPECT_EQ(RunCommand(reader, &output), 0) << reader << "\n" << output;
        }
    }
}

} // namespace
