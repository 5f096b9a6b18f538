// The component's own check of a ZIP file's central directory, with ZIP64 end records whose
// directory size is out of range. Built with the signed-overflow sanitizer, so arithmetic that
// overflows on such a size ends the test instead of passing unnoticed.

#include "zipdirectory.h"
#include "zipfixture.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
