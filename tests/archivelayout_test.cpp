// The module's check of a new archive before it replaces the old one: read back from the file,
// every sound layout passes, and what a file system that loses or misplaces a write leaves
// behind is caught.

#include "archivelayout.h"
#include "zipfixture.h"
#include "zipformat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace zipformat;

namespace {

// The headers in front of the big entry lie far from the end of the file, the last one near it:
// the check reads them in different ways.
const std::vector<FixtureEntry> Entries{
    {"first.txt", "the first entry", {}, {}},
    {"second.bin", RandomBytes(200000, 2), {}, {}},
    {"third/name.txt", "the third entry", {}, {}},
};

// The archive with ZIP64 end records in front of its end record, whose fields then hold the
// markers, as an archive of more than 65535 entries or beyond 4 GiB has them.
std::string WithZip64EndRecords(const std::vector<FixtureEntry>& entries) {
    FixtureLayout layout;
    layout.afterDirectory.assign(Zip64EndRecordSize + Zip64LocatorSize, '\0');
    FixtureArchive archive = BuildZip(entries, layout);
    std::string& bytes = archive.bytes;
    auto* end = reinterpret_cast<unsigned char*>(bytes.data() + archive.endRecord);
    const std::uint64_t directorySize = Get32(end + 12);
    const std::uint64_t directoryAt = Get32(end + 16);
    const std::size_t recordAt = archive.endRecord - layout.afterDirectory.size();
    auto* record = reinterpret_cast<unsigned char*>(bytes.data() + recordAt);
    Put32(record, kZip64EndRecordSignature);
    Put64(record + 4, Zip64EndRecordSize - 12);
    Put16(record + 12, 45);
    Put16(record + 14, 45);
    Put64(record + 24, entries.size());
    Put64(record + 32, entries.size());
    Put64(record + 40, directorySize);
    Put64(record + 48, directoryAt);
    unsigned char* locator = record + Zip64EndRecordSize;
    Put32(locator, kZip64LocatorSignature);
    Put64(locator + 8, recordAt);
    Put32(locator + 16, 1);
    Put16(end + 8, Marker16);
    Put16(end + 10, Marker16);
    Put32(end + 12, Marker32);
    Put32(end + 16, Marker32);
    return bytes;
}

// The check on `bytes` as a file, written as `writtenSize` bytes.
bool ReadsBack(const std::string& bytes, std::uint64_t writtenSize) {
    TempFolder folder;
    const std::string path = folder.file("new.zip");
    WriteFileBytes(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const bool sound = ReadsBackAsWritten(fd, writtenSize);
    ::close(fd);
    return sound;
}

TEST(ReadBackCheck, SoundArchivesPass) {
    FixtureLayout withFront;
    withFront.prefix = "MZ a self-extractor's program in front" + std::string(5000, 'x');
    FixtureLayout withComment;
    withComment.archiveComment = "an archive comment with PK\5\6 in it";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain", BuildZip(Entries).bytes},
        {"a program in front", BuildZip(Entries, withFront).bytes},
        {"an archive comment", BuildZip(Entries, withComment).bytes},
        {"ZIP64 end records", WithZip64EndRecords(Entries)},
        {"no entries", BuildZip({}).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReadsBack(c.bytes, c.bytes.size()));
    }
}

TEST(ReadBackCheck, DamageIsCaught) {
    const FixtureArchive archive = BuildZip(Entries);
    const std::size_t end = archive.endRecord;
    const auto zeroes = [](std::size_t at, std::size_t length) {
        return [at, length](std::string& bytes) { bytes.replace(at, length, length, '\0'); };
    };
    const auto field32 = [](std::size_t at, std::int64_t delta) {
        return [at, delta](std::string& bytes) {
            Put32At(bytes, at, static_cast<std::uint32_t>(Get32At(bytes, at) + delta));
        };
    };
    const std::size_t secondHeader = Get32At(archive.bytes, archive.offsetFields[1]);
    const std::size_t lastHeader = Get32At(archive.bytes, archive.offsetFields[2]);
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"the last write lost: the file ends early",
         [](std::string& bytes) { bytes.resize(bytes.size() - 30); }},
        {"the file is longer than written", [](std::string& bytes) { bytes.append(4096, '\0'); }},
        {"the end record is zeros", zeroes(end, EndRecordSize)},
        {"the first directory record is zeros",
         zeroes(archive.centralHeaders[0], DirectoryRecordSize)},
        {"a directory record in the middle is zeros",
         zeroes(archive.centralHeaders[1], DirectoryRecordSize)},
        {"the first local header is zeros", zeroes(0, LocalHeaderSize)},
        {"a local header in the middle is zeros", zeroes(secondHeader, LocalHeaderSize)},
        {"the last local header is zeros", zeroes(lastHeader, LocalHeaderSize)},
        {"the directory offset points elsewhere", field32(end + 16, 1)},
        {"the directory is longer than its records", field32(end + 12, 1)},
        {"the end record counts an entry more",
         [end](std::string& bytes) {
             Put16At(bytes, end + 8, static_cast<std::uint16_t>(Entries.size() + 1));
             Put16At(bytes, end + 10, static_cast<std::uint16_t>(Entries.size() + 1));
         }},
        {"a local header offset points into data", field32(archive.offsetFields[1], 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = archive.bytes;
        c.damage(bytes);
        EXPECT_FALSE(ReadsBack(bytes, archive.bytes.size()));
    }
    // An archive with ZIP64 end records whose ZIP64 end record was lost.
    std::string zip64 = WithZip64EndRecords(Entries);
    const std::size_t size = zip64.size();
    zip64.replace(size - EndRecordSize - Zip64LocatorSize - Zip64EndRecordSize,
                  Zip64EndRecordSize, Zip64EndRecordSize, '\0');
    EXPECT_FALSE(ReadsBack(zip64, size)) << "the ZIP64 end record is zeros";
}

} // namespace
