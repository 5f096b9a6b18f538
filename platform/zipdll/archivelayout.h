#pragma once
// Where the parts of an existing archive lie, read straight from its end record and central
// directory: where the directory and each entry start, how far an entry's data reaches, and how
// many bytes stand in front of the first entry (a self-extractor's program, say). Offsets are as
// the archive stores them, counted from the first byte of the file.

#include <cstdint>
#include <string>
#include <vector>

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

struct EntryPlace {
    std::uint64_t offset = 0;         // of the local header
    std::uint64_t compressedSize = 0; // of the data after it
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
};

struct ArchiveLayout {
    DirectoryPlace directory;
    std::uint64_t endRecordsAt = 0;  // the ZIP64 end record where there is one, else the end record
    std::vector<EntryPlace> entries; // in the directory's order, which is libzip's index order
    // Bytes in front of the first entry; in an archive without entries, in front of its end
    // records. They belong to whoever put them there and must survive every rewrite.
    std::uint64_t front = 0;
};

// Where the end records of an archive lie as libzip just wrote it: its end record's comment ends
// the file.
struct EndRecords {
    std::uint64_t endRecordAt = 0;
    std::string comment;
    bool zip64 = false;
    std::uint64_t zip64At = 0; // the ZIP64 end record, where there is one
    DirectoryPlace directory;
};

// The end records of the archive just written into `fd` (`fileSize` bytes); false where no end
// record ends the file.
bool ReadEndRecords(int fd, std::uint64_t fileSize, EndRecords& end);

// Whether the archive just written into `fd` (`fileSize` bytes) reads back from the file system
// as written: the file has that size, an end record ends it, the directory it names lies
// directly in front of the end records and holds as many records as they say, and a local header
// stands wherever a record says. What is read is read from the file system, not from the cache:
// those pages are dropped first, so the file must be flushed before. Nothing of the entries'
// data is read. A directory larger than MaxDirectoryRead is checked at its first record only.
// Local headers in front of `headersFrom` are not read: the part of an old archive kept as it
// was, whose headers this run did not write (reading them all would read most of a file of small
// entries at every Add).
bool ReadsBackAsWritten(int fd, std::uint64_t fileSize, std::uint64_t headersFrom = 0);

// The layout of the archive open as `fd` (`fileSize` bytes), with the end record chosen the way
// libzip chooses it: the first one in the file's last 64 KiB whose directory can be read, bytes
// after it allowed. False where no such end record is found or the directory is too large to read.
bool ReadArchiveLayout(int fd, std::uint64_t fileSize, ArchiveLayout& layout);

// The directory the ZIP64 end record names, where the locator in front of the end record at
// `endRecordAt` points at one; `recordAt` becomes where that record lies.
bool ReadZip64Place(int fd, std::uint64_t endRecordAt, DirectoryPlace& place,
                    std::uint64_t& recordAt);

// Reads exactly `length` bytes at `at`; false on a failure or a short file.
bool ReadExactly(int fd, void* data, std::size_t length, std::uint64_t at);
