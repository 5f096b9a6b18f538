#include "archivelayout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t MaxCommentSize = 0xFFFF;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t DirectoryRecordSize = 46;
// A directory larger than this is not read whole; the caller then treats the offset as unknown.
constexpr std::uint64_t MaxDirectoryRead = 256ull << 20;

std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Get64(const unsigned char* p) {
    return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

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

bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// The ZIP64 end record the locator in front of the end record points at, where there is one.
bool ReadZip64Place(int fd, std::uint64_t endRecordAt, DirectoryPlace& place) {
    if (endRecordAt < Zip64LocatorSize)
        return false;
    unsigned char locator[Zip64LocatorSize];
    if (!ReadExactly(fd, locator, sizeof locator, endRecordAt - Zip64LocatorSize) ||
        !HasSignature(locator, 6, 7))
        return false;
    const std::uint64_t recordAt = Get64(locator + 8);
    unsigned char record[Zip64EndRecordSize];
    if (recordAt > endRecordAt || !ReadExactly(fd, record, sizeof record, recordAt) ||
        !HasSignature(record, 6, 6))
        return false;
    place.entries = Get64(record + 32);
    place.size = Get64(record + 40);
    place.offset = Get64(record + 48);
    return true;
}

} // namespace

bool ReadDirectoryPlace(int fd, std::uint64_t fileSize, DirectoryPlace& place) {
    if (fileSize < EndRecordSize)
        return false;
    const std::uint64_t tailSize =
        std::min<std::uint64_t>(fileSize, EndRecordSize + MaxCommentSize);
    std::string tail(tailSize, '\0');
    if (!ReadExactly(fd, tail.data(), tail.size(), fileSize - tailSize))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    // The last end record whose comment ends exactly at the end of the file.
    for (std::size_t at = tail.size() - EndRecordSize + 1; at-- > 0;) {
        const unsigned char* record = bytes + at;
        if (!HasSignature(record, 5, 6) || at + EndRecordSize + Get16(record + 20) != tail.size())
            continue;
        const std::uint64_t recordAt = fileSize - tailSize + at;
        if (ReadZip64Place(fd, recordAt, place))
            return true;
        place.entries = Get16(record + 10);
        place.size = Get32(record + 12);
        place.offset = Get32(record + 16);
        return true;
    }
    return false;
}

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
        // Saturated fields come from the ZIP64 extra field, in this order.
        std::uint64_t uncompressed = Get32(record + 24);
        EntryPlace entry{Get32(record + 42), Get32(record + 20)};
        std::uint64_t* const fields[] = {&uncompressed, &entry.compressedSize, &entry.offset};
        const unsigned char* extra = record + DirectoryRecordSize + nameSize;
        const unsigned char* const extraEnd = extra + extraSize;
        const unsigned char* zip64 = nullptr;
        std::size_t zip64Size = 0;
        while (extra + 4 <= extraEnd) {
            const std::size_t size = Get16(extra + 2);
            if (extra + 4 + size > extraEnd)
                break;
            if (Get16(extra) == 0x0001) {
                zip64 = extra + 4;
                zip64Size = size;
                break;
            }
            extra += 4 + size;
        }
        std::size_t used = 0;
        for (std::uint64_t* field : fields) {
            if (*field != 0xFFFFFFFFu)
                continue;
            if (!zip64 || used + 8 > zip64Size)
                return false;
            *field = Get64(zip64 + used);
            used += 8;
        }
        entries.push_back(entry);
        at = end;
    }
    return entries.size() == place.entries || place.entries == 0xFFFF;
}
