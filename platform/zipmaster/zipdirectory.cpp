#include "zipdirectory.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <vector>

namespace {

const QString NotAZip = QStringLiteral("This archive is not a valid Zip archive");

constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr qint64 EndRecordSize = 22;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 CentralHeaderSize = 46;
constexpr qint64 MaxCommentSize = 0xffff;

std::uint64_t Little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool ReadAt(QFile& file, qint64 offset, unsigned char* buffer, qint64 length) {
    return offset >= 0 && file.seek(offset) &&
           file.read(reinterpret_cast<char*>(buffer), length) == length;
}

struct Directory {
    qint64 endOffset = 0; // where the record that follows the central directory starts
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
};

// The end record is searched backwards, since a comment of up to 64 KiB may follow it.
bool FindDirectory(QFile& file, Directory& directory) {
    const qint64 fileSize = file.size();
    const qint64 tailSize = std::min(fileSize, EndRecordSize + MaxCommentSize);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (tailSize < EndRecordSize || !ReadAt(file, fileSize - tailSize, tail.data(), tailSize))
        return false;
    for (qint64 i = tailSize - EndRecordSize; i >= 0; --i) {
        const unsigned char* end = tail.data() + i;
        if (Little(end, 4) != EndSignature ||
            i + EndRecordSize + static_cast<qint64>(Little(end + 20, 2)) > tailSize)
            continue;
        if (Little(end + 4, 2) != 0 || Little(end + 6, 2) != 0)
            return false; // split over several disks: not one file
        const qint64 endOffset = fileSize - tailSize + i;
        directory.endOffset = endOffset;
        directory.entries = Little(end + 10, 2);
        directory.size = Little(end + 12, 4);
        if (directory.entries != 0xffff && directory.size != 0xffffffffu)
            return true;
        unsigned char locator[Zip64LocatorSize];
        if (!ReadAt(file, endOffset - Zip64LocatorSize, locator, Zip64LocatorSize) ||
            Little(locator, 4) != Zip64LocatorSignature)
            return true;
        unsigned char record[56];
        const qint64 recordOffset = static_cast<qint64>(Little(locator + 8, 8));
        if (!ReadAt(file, recordOffset, record, sizeof record) ||
            Little(record, 4) != Zip64EndSignature)
            return false;
        directory.endOffset = recordOffset;
        directory.entries = Little(record + 32, 8);
        directory.size = Little(record + 40, 8);
        return true;
    }
    return false;
}

} // namespace

QString CheckZipDirectory(const QString& path) {
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open archive %1").arg(path);
    Directory directory;
    if (!FindDirectory(file, directory))
        return NotAZip;
    // The directory ends where the end record starts; counting back from there also accepts
    // an archive behind a self-extractor stub. A ZIP64 size may be anything up to 2^64 - 1, so
    // it is checked against the bytes before the record before any signed arithmetic.
    if (directory.endOffset < 0 || directory.size > static_cast<std::uint64_t>(directory.endOffset))
        return NotAZip;
    qint64 offset = directory.endOffset - static_cast<qint64>(directory.size);
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        unsigned char header[CentralHeaderSize];
        if (offset + CentralHeaderSize > directory.endOffset ||
            !ReadAt(file, offset, header, CentralHeaderSize) ||
            Little(header, 4) != CentralSignature)
            return NotAZip;
        offset += CentralHeaderSize +
                  static_cast<qint64>(Little(header + 28, 2) + Little(header + 30, 2) +
                                      Little(header + 32, 2));
    }
    if (offset != directory.endOffset)
        return NotAZip;
    return {};
}
