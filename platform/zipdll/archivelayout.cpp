#include "archivelayout.h"

#include "zipformat.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace zipformat;

namespace {

// libzip looks for the end record in this many bytes at the end of the file.
constexpr std::size_t TailSize = MaxCommentSize + EndRecordSize + Zip64LocatorSize;

// Where the entries the directory names lie, in its order; false where the directory cannot be
// read or does not hold the number of entries its end record gives.
bool ReadEntryPlaces(int fd, const DirectoryPlace& place, std::vector<EntryPlace>& entries) {
    if (place.size > MaxDirectoryRead)
        return false;
    std::string directory(static_cast<std::size_t>(place.size), '\0');
    if (!ReadExactly(fd, directory.data(), directory.size(), place.offset))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(directory.data());
    entries.clear();
    std::size_t at = 0;
    while (at + DirectoryRecordSize <= directory.size() && HasSignature(bytes + at, 1, 2)) {
        const unsigned char* record = bytes + at;
        const std::size_t nameSize = Get16(record + 28);
        const std::size_t extraSize = Get16(record + 30);
        const std::size_t commentSize = Get16(record + 32);
        const std::size_t end = at + DirectoryRecordSize + nameSize + extraSize + commentSize;
        if (end > directory.size())
            return false;
        EntryPlace entry;
        entry.uncompressedSize = Get32(record + 24);
        entry.compressedSize = Get32(record + 20);
        entry.offset = Get32(record + 42);
        entry.crc = Get32(record + 16);
        // Saturated fields come from the ZIP64 extra field, in this order.
        std::uint64_t* const fields[] = {&entry.uncompressedSize, &entry.compressedSize,
                                         &entry.offset};
        std::size_t zip64Size = 0;
        const unsigned char* zip64 = FindExtraBlock(record + DirectoryRecordSize + nameSize,
                                                    extraSize, Zip64ExtraId, zip64Size);
        if (zip64)
            zip64 += 4; // its data
        std::size_t used = 0;
        for (std::uint64_t* field : fields) {
            if (*field != Marker32)
                continue;
            if (!zip64 || used + 8 > zip64Size)
                return false;
            *field = Get64(zip64 + used);
            used += 8;
        }
        entries.push_back(std::move(entry));
        at = end;
    }
    return entries.size() == place.entries || place.entries == Marker16;
}

// The layout an end record at `recordAt` describes, if its directory can be read.
bool LayoutAt(int fd, std::uint64_t recordAt, const unsigned char* record, ArchiveLayout& layout) {
    layout = {};
    layout.endRecordsAt = recordAt;
    std::uint64_t zip64At = 0;
    if (ReadZip64Place(fd, recordAt, layout.directory, zip64At)) {
        layout.endRecordsAt = zip64At;
    } else {
        layout.directory.entries = Get16(record + 10);
        layout.directory.size = Get32(record + 12);
        layout.directory.offset = Get32(record + 16);
    }
    const DirectoryPlace& place = layout.directory;
    if (place.offset > recordAt || place.size > recordAt - place.offset)
        return false;
    if (!ReadEntryPlaces(fd, place, layout.entries))
        return false;
    layout.front = layout.endRecordsAt;
    for (const EntryPlace& entry : layout.entries)
        layout.front = std::min(layout.front, entry.offset);
    if (layout.entries.empty())
        return true;
    unsigned char signature[4];
    return ReadExactly(fd, signature, sizeof signature, layout.front) &&
           HasSignature(signature, 3, 4);
}

} // namespace

bool ReadExactly(int fd, void* data, std::size_t length, std::uint64_t at) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, bytes + done, length - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadZip64Place(int fd, std::uint64_t endRecordAt, DirectoryPlace& place,
                    std::uint64_t& recordAt) {
    if (endRecordAt < Zip64LocatorSize)
        return false;
    unsigned char locator[Zip64LocatorSize];
    if (!ReadExactly(fd, locator, sizeof locator, endRecordAt - Zip64LocatorSize) ||
        !HasSignature(locator, 6, 7))
        return false;
    recordAt = Get64(locator + 8);
    unsigned char record[Zip64EndRecordSize];
    if (recordAt > endRecordAt || !ReadExactly(fd, record, sizeof record, recordAt) ||
        !HasSignature(record, 6, 6))
        return false;
    place.entries = Get64(record + 32);
    place.size = Get64(record + 40);
    place.offset = Get64(record + 48);
    return true;
}

bool ReadArchiveLayout(int fd, std::uint64_t fileSize, ArchiveLayout& layout) {
    if (fileSize < EndRecordSize)
        return false;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, TailSize);
    std::string tail(tailSize, '\0');
    const std::uint64_t tailAt = fileSize - tailSize;
    if (!ReadExactly(fd, tail.data(), tail.size(), tailAt))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    // As libzip does: front to back, leaving room for a ZIP64 locator in a full window, and the
    // first end record whose comment fits in the file and whose directory reads wins.
    const std::size_t first = tailSize == TailSize ? Zip64LocatorSize : 0;
    for (std::size_t at = first; at + EndRecordSize <= tail.size(); ++at) {
        const unsigned char* record = bytes + at;
        if (!HasSignature(record, 5, 6) || at + EndRecordSize + Get16(record + 20) > tail.size())
            continue;
        if (LayoutAt(fd, tailAt + at, record, layout))
            return true;
    }
    layout = {};
    return false;
}
