#include "archivelayout.h"

#include "zipformat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace zipformat;

namespace {

// libzip looks for the end record in this many bytes at the end of the file.
constexpr std::size_t TailSize = MaxCommentSize + EndRecordSize + Zip64LocatorSize;

// Where the entries the directory `directory` names lie, in its order; false where a record
// runs past it or it does not hold the number of entries its end record gives. `recordsEnd`
// becomes where the records end inside it.
bool ParseEntryPlaces(const std::string& directory, const DirectoryPlace& place,
                      std::vector<EntryPlace>& entries, std::size_t& recordsEnd) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(directory.data());
    entries.clear();
    std::size_t& at = recordsEnd;
    at = 0;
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

// The same, the directory read from the file.
bool ReadEntryPlaces(int fd, const DirectoryPlace& place, std::vector<EntryPlace>& entries) {
    if (place.size > MaxDirectoryRead)
        return false;
    std::string directory(static_cast<std::size_t>(place.size), '\0');
    std::size_t recordsEnd = 0;
    return ReadExactly(fd, directory.data(), directory.size(), place.offset) &&
           ParseEntryPlaces(directory, place, entries, recordsEnd);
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

const std::uint64_t PageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));

// Drops the cached pages of bytes [from, to) of the file, whole pages around them included
// (the kernel keeps pages only partly in the range), so the next read goes to the file system.
void DropCachedPages(int fd, std::uint64_t from, std::uint64_t to) {
    if (from >= to)
        return;
    from -= from % PageSize;
    to += (PageSize - to % PageSize) % PageSize;
    (void)::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                          POSIX_FADV_DONTNEED);
}

} // namespace

bool ReadEndRecords(int fd, std::uint64_t fileSize, EndRecords& end) {
    const std::uint64_t tailSize =
        std::min<std::uint64_t>(fileSize, EndRecordSize + MaxCommentSize);
    std::string tail(tailSize, '\0');
    if (tailSize < EndRecordSize || !ReadExactly(fd, tail.data(), tail.size(), fileSize - tailSize))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    for (std::size_t at = tail.size() - EndRecordSize + 1; at-- > 0;) {
        const unsigned char* record = bytes + at;
        const std::size_t commentSize = Get16(record + 20);
        if (!HasSignature(record, 5, 6) || at + EndRecordSize + commentSize != tail.size())
            continue;
        end.endRecordAt = fileSize - tailSize + at;
        end.comment.assign(tail, at + EndRecordSize, commentSize);
        end.directory.entries = Get16(record + 10);
        end.directory.size = Get32(record + 12);
        end.directory.offset = Get32(record + 16);
        end.zip64 = ReadZip64Place(fd, end.endRecordAt, end.directory, end.zip64At);
        return true;
    }
    return false;
}

bool ReadsBackAsWritten(int fd, std::uint64_t fileSize) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != fileSize)
        return false;
    // The end records lie in the last 64 KiB and a bit (the comment, a ZIP64 end record).
    const std::uint64_t tailSize = EndRecordSize + MaxCommentSize + Zip64LocatorSize +
                                   Zip64EndRecordSize;
    const std::uint64_t tailAt = fileSize - std::min(fileSize, tailSize);
    DropCachedPages(fd, tailAt, fileSize);
    EndRecords end;
    if (!ReadEndRecords(fd, fileSize, end))
        return false;
    const DirectoryPlace& place = end.directory;
    const std::uint64_t recordsAt = end.zip64 ? end.zip64At : end.endRecordAt;
    if (place.offset > recordsAt || place.size != recordsAt - place.offset)
        return false;
    if (place.size > MaxDirectoryRead) {
        unsigned char signature[4];
        DropCachedPages(fd, place.offset, place.offset + sizeof signature);
        return ReadExactly(fd, signature, sizeof signature, place.offset) &&
               HasSignature(signature, 1, 2);
    }
    // The directory and everything behind it in one read, from a page boundary: fusefat answers
    // some reads that start inside a file's last cluster with zeros or an error, though the file
    // holds the right bytes, and the local headers of the last small entries lie in there too.
    const std::uint64_t readAt = std::min(place.offset, tailAt) / PageSize * PageSize;
    DropCachedPages(fd, readAt, fileSize);
    std::string back(static_cast<std::size_t>(fileSize - readAt), '\0');
    if (!ReadExactly(fd, back.data(), back.size(), readAt))
        return false;
    const std::string directory = back.substr(place.offset - readAt, place.size);
    std::vector<EntryPlace> entries;
    std::size_t recordsEnd = 0;
    if (!ParseEntryPlaces(directory, place, entries, recordsEnd) || recordsEnd != place.size ||
        entries.size() != place.entries)
        return false;
    std::vector<std::uint64_t> headers;
    headers.reserve(entries.size());
    for (const EntryPlace& entry : entries) {
        if (entry.offset > place.offset || place.offset - entry.offset < LocalHeaderSize)
            return false;
        if (entry.offset >= readAt) {
            if (!HasSignature(reinterpret_cast<const unsigned char*>(back.data()) +
                                  (entry.offset - readAt),
                              3, 4))
                return false;
        } else {
            headers.push_back(entry.offset);
        }
    }
    std::sort(headers.begin(), headers.end());
    // The pages of the other headers only, one drop for each run of them on neighbouring pages:
    // the entries' data stays cached for the next Add, which copies it.
    for (std::size_t first = 0; first < headers.size();) {
        std::size_t last = first;
        while (last + 1 < headers.size() &&
               headers[last + 1] / PageSize <= (headers[last] + 3) / PageSize + 1)
            ++last;
        DropCachedPages(fd, headers[first], headers[last] + 4);
        first = last + 1;
    }
    for (const std::uint64_t at : headers) {
        unsigned char signature[4];
        if (!ReadExactly(fd, signature, sizeof signature, at) || !HasSignature(signature, 3, 4))
            return false;
    }
    return true;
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
