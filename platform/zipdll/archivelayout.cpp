#include "archivelayout.h"

#include "zipformat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

// A file's bytes from at() to its end, read in one piece; reads elsewhere go to the file.
class FileBack {
public:
    // Nothing held: every read goes to the file.
    explicit FileBack(int fd) : m_fd(fd), m_at(UINT64_MAX) {}
    // Holds bytes [at, fileSize).
    FileBack(int fd, std::uint64_t at, std::uint64_t fileSize)
        : m_fd(fd), m_at(at), m_bytes(static_cast<std::size_t>(fileSize - at), '\0') {
        m_ok = ReadExactly(fd, m_bytes.data(), m_bytes.size(), at);
    }
    bool ok() const { return m_ok; }
    std::uint64_t at() const { return m_at; }
    const std::string& bytes() const { return m_bytes; }
    // Also holds bytes [from, at()), read in one piece.
    bool extendTo(std::uint64_t from) {
        if (from >= m_at)
            return true;
        std::string front(static_cast<std::size_t>(m_at - from), '\0');
        if (!ReadExactly(m_fd, front.data(), front.size(), from))
            return false;
        m_bytes.insert(0, front);
        m_at = from;
        return true;
    }
    bool read(void* data, std::size_t length, std::uint64_t from) const {
        if (from < m_at || from - m_at > m_bytes.size() || length > m_bytes.size() - (from - m_at))
            return ReadExactly(m_fd, data, length, from);
        std::memcpy(data, m_bytes.data() + (from - m_at), length);
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_at;
    std::string m_bytes;
    bool m_ok = true;
};

bool Zip64PlaceFrom(const FileBack& file, std::uint64_t endRecordAt, DirectoryPlace& place,
                    std::uint64_t& recordAt) {
    if (endRecordAt < Zip64LocatorSize)
        return false;
    unsigned char locator[Zip64LocatorSize];
    if (!file.read(locator, sizeof locator, endRecordAt - Zip64LocatorSize) ||
        !HasSignature(locator, 6, 7))
        return false;
    recordAt = Get64(locator + 8);
    unsigned char record[Zip64EndRecordSize];
    if (recordAt > endRecordAt || !file.read(record, sizeof record, recordAt) ||
        !HasSignature(record, 6, 6))
        return false;
    place.entries = Get64(record + 32);
    place.size = Get64(record + 40);
    place.offset = Get64(record + 48);
    return true;
}

// The end records of a file of `fileSize` bytes whose last ones `back` holds: the end record
// whose comment ends the file, and the ZIP64 end record its locator names.
bool EndRecordsFrom(const FileBack& back, std::uint64_t fileSize, EndRecords& end) {
    const std::size_t tailSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(back.bytes().size(), EndRecordSize + MaxCommentSize));
    if (tailSize < EndRecordSize)
        return false;
    const auto* tail = reinterpret_cast<const unsigned char*>(back.bytes().data()) +
                       (back.bytes().size() - tailSize);
    for (std::size_t at = tailSize - EndRecordSize + 1; at-- > 0;) {
        const unsigned char* record = tail + at;
        const std::size_t commentSize = Get16(record + 20);
        if (!HasSignature(record, 5, 6) || at + EndRecordSize + commentSize != tailSize)
            continue;
        end.endRecordAt = fileSize - tailSize + at;
        end.comment.assign(reinterpret_cast<const char*>(record + EndRecordSize), commentSize);
        end.directory.entries = Get16(record + 10);
        end.directory.size = Get32(record + 12);
        end.directory.offset = Get32(record + 16);
        end.zip64 = Zip64PlaceFrom(back, end.endRecordAt, end.directory, end.zip64At);
        return true;
    }
    return false;
}

// The read-back check through `fd`, a descriptor of the flushed file.
bool ReadBack(int fd, std::uint64_t fileSize, std::uint64_t headersFrom) {
    // Only the pages asked for: no read-ahead into the entries' data around each local header.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // The end records lie in the last 64 KiB and a bit (the comment, a ZIP64 end record).
    const std::uint64_t tailSize =
        EndRecordSize + MaxCommentSize + Zip64LocatorSize + Zip64EndRecordSize;
    const std::uint64_t tailAt = (fileSize - std::min(fileSize, tailSize)) / PageSize * PageSize;
    DropCachedPages(fd, tailAt, fileSize);
    FileBack back(fd, tailAt, fileSize);
    EndRecords end;
    if (!back.ok() || !EndRecordsFrom(back, fileSize, end))
        return false;
    const DirectoryPlace& place = end.directory;
    const std::uint64_t recordsAt = end.zip64 ? end.zip64At : end.endRecordAt;
    if (place.offset > recordsAt || place.size != recordsAt - place.offset)
        return false;
    if (place.size > MaxDirectoryRead) {
        unsigned char signature[4];
        DropCachedPages(fd, place.offset, place.offset + sizeof signature);
        return back.read(signature, sizeof signature, place.offset) &&
               HasSignature(signature, 1, 2);
    }
    const std::uint64_t directoryAt = place.offset / PageSize * PageSize;
    DropCachedPages(fd, directoryAt, back.at());
    if (!back.extendTo(directoryAt))
        return false;
    const std::string directory =
        back.bytes().substr(static_cast<std::size_t>(place.offset - back.at()),
                            static_cast<std::size_t>(place.size));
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
        if (entry.offset >= headersFrom)
            headers.push_back(entry.offset);
    }
    std::sort(headers.begin(), headers.end());
    // The pages of the headers in front of what was read, and those only, in runs of
    // neighbouring pages: the entries' data stays cached for the next Add to copy. Every run is
    // dropped, then asked for at once, so the file system reads them together, then read whole.
    struct Run {
        std::uint64_t from, to;
        std::size_t first, end; // the headers in it
    };
    std::vector<Run> runs;
    std::size_t first = 0;
    while (first < headers.size() && headers[first] < back.at()) {
        std::size_t end = first + 1;
        while (end < headers.size() && headers[end] < back.at() &&
               headers[end] / PageSize <= (headers[end - 1] + 3) / PageSize + 1)
            ++end;
        const std::uint64_t to = (headers[end - 1] + 4 + PageSize - 1) / PageSize * PageSize;
        runs.push_back({headers[first] / PageSize * PageSize, std::min(to, fileSize), first, end});
        first = end;
    }
    for (const Run& run : runs)
        DropCachedPages(fd, run.from, run.to);
    for (const Run& run : runs)
        (void)::posix_fadvise(fd, static_cast<off_t>(run.from),
                              static_cast<off_t>(run.to - run.from), POSIX_FADV_WILLNEED);
    std::string pages;
    for (const Run& run : runs) {
        pages.resize(static_cast<std::size_t>(run.to - run.from));
        if (!ReadExactly(fd, pages.data(), pages.size(), run.from))
            return false;
        for (std::size_t i = run.first; i < run.end; ++i)
            if (!HasSignature(reinterpret_cast<const unsigned char*>(pages.data()) +
                                  (headers[i] - run.from),
                              3, 4))
                return false;
    }
    // The rest lie in what was read in one piece.
    for (std::size_t i = first; i < headers.size(); ++i) {
        unsigned char signature[4];
        if (!back.read(signature, sizeof signature, headers[i]) ||
            !HasSignature(signature, 3, 4))
            return false;
    }
    return true;
}

} // namespace

bool ReadEndRecords(int fd, std::uint64_t fileSize, EndRecords& end) {
    const std::uint64_t tailSize =
        std::min<std::uint64_t>(fileSize, EndRecordSize + MaxCommentSize);
    const FileBack back(fd, fileSize - tailSize, fileSize);
    return back.ok() && EndRecordsFrom(back, fileSize, end);
}

bool ReadsBackAsWritten(int writtenFd, std::uint64_t fileSize, std::uint64_t headersFrom) {
    struct stat st {};
    if (::fstat(writtenFd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != fileSize)
        return false;
    // fusefat answers reads through the descriptor a file was written through from what it has
    // not written out yet (zeros) until the file is opened anew, and answers some reads that
    // start inside a file's last cluster once that cluster was read wrongly too. So the file is
    // opened anew, and its end (end records, directory, the last entries' local headers) is read
    // once, in one piece from a page boundary.
    const int fd =
        ::open(("/proc/self/fd/" + std::to_string(writtenFd)).c_str(), O_RDONLY | O_CLOEXEC);
    const bool sound = ReadBack(fd >= 0 ? fd : writtenFd, fileSize, headersFrom);
    if (fd >= 0)
        ::close(fd);
    return sound;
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
    return Zip64PlaceFrom(FileBack(fd), endRecordAt, place, recordAt);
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
