#include "zipdirectory.h"

#include "zipformat.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const QString NotAZip = QStringLiteral("This archive is not a valid Zip archive");

// The format's values, signed where they meet file offsets.
using zipformat::Get16;
using zipformat::Get32;
using zipformat::Get64;
using zipformat::Marker16;
using zipformat::Marker32;
using zipformat::Zip64ExtraId;
constexpr qint64 EndRecordSize = zipformat::EndRecordSize;
constexpr qint64 Zip64LocatorSize = zipformat::Zip64LocatorSize;
constexpr qint64 Zip64RecordSize = zipformat::Zip64EndRecordSize;
constexpr qint64 CentralHeaderSize = zipformat::DirectoryRecordSize;
constexpr qint64 LocalHeaderSize = zipformat::LocalHeaderSize;
constexpr qint64 MaxCommentSize = zipformat::MaxCommentSize;
// The directory is read in blocks of this size, not header by header.
constexpr qint64 ReadBlock = qint64{1} << 20;

bool ReadAt(QFile& file, qint64 offset, unsigned char* buffer, qint64 length) {
    return offset >= 0 && file.seek(offset) &&
           file.read(reinterpret_cast<char*>(buffer), length) == length;
}

struct Directory {
    qint64 start = 0;     // where the first central header lies in the file
    qint64 endOffset = 0; // where the record that follows the central directory starts
    qint64 prefix = 0;    // bytes in front of the archive (a self-extractor stub), which the
                          // offsets of the archive do not count
    std::uint64_t entries = 0;
};

// A value of the end record: its own, or the ZIP64 record's where it carries the marker. A value
// without the marker must agree with the ZIP64 record, since both describe one directory.
bool Merge(std::uint64_t own, std::uint64_t marker, std::uint64_t wide, std::uint64_t& value) {
    if (own != marker && own != wide)
        return false;
    value = wide;
    return true;
}

struct EndValues {
    std::uint64_t disk, directoryDisk, entriesHere, entries, size, offset;
};

// Takes the ZIP64 end record named by the locator in front of the end record, when there is
// one. Any field of the end record may carry the marker that defers to it; a writer may also
// write the ZIP64 records when no field needs them.
bool ReadZip64(QFile& file, const std::vector<unsigned char>& tail, qint64 tailStart,
               qint64 endOffset, EndValues& values, qint64& recordOffset) {
    const qint64 locatorOffset = endOffset - Zip64LocatorSize;
    if (locatorOffset < tailStart)
        return true;
    const unsigned char* locator = tail.data() + (locatorOffset - tailStart);
    if (Get32(locator) != zipformat::kZip64LocatorSignature)
        return true; // no ZIP64 records: the end record's values stand
    if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1)
        return false; // split over several disks
    const std::uint64_t at = Get64(locator + 8);
    if (locatorOffset < Zip64RecordSize ||
        at > static_cast<std::uint64_t>(locatorOffset - Zip64RecordSize))
        return false;
    recordOffset = static_cast<qint64>(at);
    unsigned char record[Zip64RecordSize];
    if (recordOffset >= tailStart)
        std::memcpy(record, tail.data() + (recordOffset - tailStart), sizeof record);
    else if (!ReadAt(file, recordOffset, record, sizeof record))
        return false;
    if (Get32(record) != zipformat::kZip64EndRecordSignature ||
        Get64(record + 4) < Zip64RecordSize - 12)
        return false;
    return Merge(values.disk, Marker16, Get32(record + 16), values.disk) &&
           Merge(values.directoryDisk, Marker16, Get32(record + 20), values.directoryDisk) &&
           Merge(values.entriesHere, Marker16, Get64(record + 24), values.entriesHere) &&
           Merge(values.entries, Marker16, Get64(record + 32), values.entries) &&
           Merge(values.size, Marker32, Get64(record + 40), values.size) &&
           Merge(values.offset, Marker32, Get64(record + 48), values.offset);
}

// The end record is searched backwards, since a comment of up to 64 KiB may follow it.
bool FindDirectory(QFile& file, Directory& directory) {
    const qint64 fileSize = file.size();
    // The ZIP64 end record and its locator, when there are any, come right before the end
    // record, so one read of the tail mostly holds them too.
    const qint64 tailSize =
        std::min(fileSize, EndRecordSize + MaxCommentSize + Zip64RecordSize + Zip64LocatorSize);
    const qint64 tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (tailSize < EndRecordSize || !ReadAt(file, tailStart, tail.data(), tailSize))
        return false;
    const qint64 lowest = std::max<qint64>(0, tailSize - EndRecordSize - MaxCommentSize);
    for (qint64 i = tailSize - EndRecordSize; i >= lowest; --i) {
        const unsigned char* end = tail.data() + i;
        if (Get32(end) != zipformat::kEndRecordSignature ||
            i + EndRecordSize + static_cast<qint64>(Get16(end + 20)) > tailSize)
            continue;
        const qint64 endOffset = tailStart + i;
        EndValues values{Get16(end + 4),  Get16(end + 6),  Get16(end + 8),
                         Get16(end + 10), Get32(end + 12), Get32(end + 16)};
        qint64 recordOffset = endOffset;
        if (!ReadZip64(file, tail, tailStart, endOffset, values, recordOffset))
            return false;
        if (values.disk != 0 || values.directoryDisk != 0 || values.entriesHere != values.entries)
            return false; // split over several disks: not one file
        // A ZIP64 size or offset may be anything up to 2^64 - 1, so both are checked against
        // the bytes before the record before any signed arithmetic. The directory ends where
        // the record starts; counting back from there also finds it behind a stub that the
        // offsets do not count.
        const auto before = static_cast<std::uint64_t>(recordOffset);
        if (values.size > before || values.offset > before - values.size)
            return false;
        directory.endOffset = recordOffset;
        directory.start = recordOffset - static_cast<qint64>(values.size);
        directory.prefix = directory.start - static_cast<qint64>(values.offset);
        directory.entries = values.entries;
        return true;
    }
    return false;
}

// The central directory, read in large blocks from its start to its end.
class DirectoryReader {
public:
    DirectoryReader(QFile& file, qint64 start, qint64 end) : m_file(file), m_next(start), m_end(end) {}

    // The next `length` bytes, or null when the directory ends before them or a read fails.
    const unsigned char* take(qint64 length) {
        if (m_buffer.size() - m_used < static_cast<std::size_t>(length) && !fill(length))
            return nullptr;
        const unsigned char* bytes = m_buffer.data() + m_used;
        m_used += static_cast<std::size_t>(length);
        return bytes;
    }
    bool atEnd() const { return m_used == m_buffer.size() && m_next == m_end; }

private:
    bool fill(qint64 length) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_used));
        m_used = 0;
        const qint64 missing = length - static_cast<qint64>(m_buffer.size());
        if (missing > m_end - m_next)
            return false;
        const qint64 count = std::min(m_end - m_next, std::max(missing, ReadBlock));
        const std::size_t kept = m_buffer.size();
        m_buffer.resize(kept + static_cast<std::size_t>(count));
        if (!ReadAt(m_file, m_next, m_buffer.data() + kept, count))
            return false;
        m_next += count;
        return true;
    }

    QFile& m_file;
    qint64 m_next;
    qint64 m_end;
    std::vector<unsigned char> m_buffer;
    std::size_t m_used = 0;
};

// The ZIP64 extra field of a central header holds, in this order, each of the original size,
// the compressed size, the local header's offset and the disk number whose own field carries
// the marker. Gives the local header's offset, or false when a needed value is missing.
bool LocalHeaderOffset(const unsigned char* header, const unsigned char* extra,
                       std::uint64_t extraLength, std::uint64_t& offset) {
    const bool wide[] = {Get32(header + 24) == Marker32, Get32(header + 20) == Marker32,
                         Get32(header + 42) == Marker32, Get16(header + 34) == Marker16};
    offset = Get32(header + 42);
    if (!wide[0] && !wide[1] && !wide[2] && !wide[3])
        return true;
    std::size_t length = 0;
    const unsigned char* block = zipformat::FindExtraBlock(
        extra, static_cast<std::size_t>(extraLength), Zip64ExtraId, length);
    if (!block)
        return false;
    const unsigned char* data = block + 4;
    std::uint64_t field = 0;
    const int widths[] = {8, 8, 8, 4};
    for (int i = 0; i < 4; ++i) {
        if (!wide[i])
            continue;
        if (field + static_cast<std::uint64_t>(widths[i]) > length)
            return false;
        if (i == 2)
            offset = Get64(data + field);
        else if (i == 3 && Get32(data + field) != 0)
            return false; // on another disk
        field += static_cast<std::uint64_t>(widths[i]);
    }
    return true;
}

} // namespace

QString CheckZipDirectory(const QString& path) {
    if (!QFileInfo(path).isFile())
        return {};
    // Opened without blocking, and looked at again once open: a pipe put at the name since the
    // look above would otherwise hold the open until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("Cannot open archive %1").arg(path);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("Cannot open archive %1").arg(path);
    }
    Directory directory;
    if (!FindDirectory(file, directory))
        return NotAZip;
    // Every entry's local header must lie in front of the directory.
    const qint64 localSpace = directory.start - directory.prefix - LocalHeaderSize;
    if (directory.entries > 0 && localSpace < 0)
        return NotAZip;
    const auto localLimit = static_cast<std::uint64_t>(std::max<qint64>(localSpace, 0));
    DirectoryReader reader(file, directory.start, directory.endOffset);
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        const unsigned char* header = reader.take(CentralHeaderSize);
        if (!header || Get32(header) != zipformat::kCentralHeaderSignature)
            return NotAZip;
        const std::uint64_t nameLength = Get16(header + 28);
        const std::uint64_t extraLength = Get16(header + 30);
        const std::uint64_t commentLength = Get16(header + 32);
        // Copied out of the header, which the next take may move.
        unsigned char fixed[CentralHeaderSize];
        std::memcpy(fixed, header, sizeof fixed);
        const unsigned char* rest =
            reader.take(static_cast<qint64>(nameLength + extraLength + commentLength));
        std::uint64_t offset = 0;
        if (!rest || !LocalHeaderOffset(fixed, rest + nameLength, extraLength, offset) ||
            offset > localLimit)
            return NotAZip;
    }
    if (!reader.atEnd())
        return NotAZip;
    return {};
}
