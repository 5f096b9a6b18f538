#include "zip64fields.h"

#include "archivelayout.h"
#include "zipformat.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

using namespace zipformat;

namespace {

constexpr std::uint16_t Zip64Version = 45;

// One directory record and the values its three 32-bit fields stand for.
struct Record {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    // uncompressed size, compressed size, local header offset: the order of the ZIP64 field
    std::uint32_t fields[3] = {};
    std::uint64_t values[3] = {};
    bool zip64 = false;    // a ZIP64 field holds values
    bool missing = false;  // a marker has no value behind it
    bool unknown = false;  // some values, but fewer than markers: left as it is
    std::string otherExtra;
};

Record ReadRecord(const unsigned char* bytes, std::size_t size) {
    Record record;
    record.bytes = bytes;
    record.size = size;
    const std::size_t nameSize = Get16(bytes + 28);
    const std::size_t extraSize = Get16(bytes + 30);
    const unsigned char* extra = bytes + DirectoryRecordSize + nameSize;
    record.fields[0] = Get32(bytes + 24);
    record.fields[1] = Get32(bytes + 20);
    record.fields[2] = Get32(bytes + 42);
    const unsigned char* zip64 = nullptr;
    std::size_t zip64Size = 0;
    for (std::size_t at = 0; at + 4 <= extraSize;) {
        const std::size_t blockSize = Get16(extra + at + 2);
        if (at + 4 + blockSize > extraSize)
            break;
        if (Get16(extra + at) == Zip64ExtraId) {
            zip64 = extra + at + 4;
            zip64Size = blockSize;
        } else {
            record.otherExtra.append(reinterpret_cast<const char*>(extra + at), 4 + blockSize);
        }
        at += 4 + blockSize;
    }
    record.zip64 = zip64Size > 0;
    std::size_t used = 0;
    for (int i = 0; i < 3; ++i) {
        record.values[i] = record.fields[i];
        if (record.fields[i] != Marker32)
            continue;
        if (used + 8 <= zip64Size) {
            record.values[i] = Get64(zip64 + used);
            used += 8;
        } else if (zip64Size == 0) {
            // libzip leaves the values out only while no field exceeds the marker, so each
            // marked field holds exactly the marker's value.
            record.missing = true;
        } else {
            record.unknown = true;
        }
    }
    return record;
}

// Appends the record to `out`, its marked fields' values in a ZIP64 field; with `allMarked`,
// a record with a ZIP64 field marks all three fields and carries all three values. True when it
// changed.
bool WriteRecord(const Record& record, bool allMarked, std::string& out) {
    const bool zip64 = record.zip64 || record.missing;
    const bool markAll = allMarked && zip64 &&
                         std::count(std::begin(record.fields), std::end(record.fields), Marker32) < 3;
    const std::size_t nameSize = Get16(record.bytes + 28);
    const std::size_t extraSize = Get16(record.bytes + 30);
    std::string zip64Field;
    for (int i = 0; i < 3; ++i)
        if (markAll || record.fields[i] == Marker32)
            Append64(zip64Field, record.values[i]);
    const std::size_t newExtraSize = 4 + zip64Field.size() + record.otherExtra.size();
    if (record.unknown || (!record.missing && !markAll) || newExtraSize > 0xFFFF) {
        out.append(reinterpret_cast<const char*>(record.bytes), record.size);
        return false;
    }
    std::string header(reinterpret_cast<const char*>(record.bytes), DirectoryRecordSize);
    auto* head = reinterpret_cast<unsigned char*>(header.data());
    Put16(head + 6, std::max<std::uint16_t>(Get16(head + 6), Zip64Version));
    Put16(head + 30, static_cast<std::uint16_t>(newExtraSize));
    if (markAll) {
        Put32(head + 24, Marker32);
        Put32(head + 20, Marker32);
        Put32(head + 42, Marker32);
    }
    out += header;
    out.append(reinterpret_cast<const char*>(record.bytes + DirectoryRecordSize), nameSize);
    Append16(out, Zip64ExtraId);
    Append16(out, static_cast<std::uint16_t>(zip64Field.size()));
    out += zip64Field;
    out += record.otherExtra;
    const std::size_t rest = DirectoryRecordSize + nameSize + extraSize;
    out.append(reinterpret_cast<const char*>(record.bytes + rest), record.size - rest);
    return true;
}

bool WriteAll(int fd, const std::string& data, std::uint64_t at) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                                   static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// libzip 1.7 gives a local header a ZIP64 field holding both sizes where it is not told the
// file's size beforehand (the module leaves it out from 3.75 GiB on) or a size reaches the marker.
constexpr std::uint64_t LocalZip64From = 0xF0000000u;
constexpr std::uint16_t DataDescriptorFlag = 0x0008;
// An extra block readers skip: the ID zipalign uses for padding.
constexpr std::uint16_t PaddingExtraId = 0xD935;

// Mends the local header of `record`'s entry where readers would take its ZIP64 field wrongly.
// A field holds exactly the values its header marks, in their order, but libzip, not told a
// file's size, writes both sizes, marked or not. And Info-ZIP's unzip reads a local field as if
// the sizes and the local header offset of the directory record it read last were marked too,
// where they are exactly 0xFFFFFFFF; behind a data descriptor (traditional encryption) it also
// takes the sizes from the directory, and goes by them alone.
// - Without a data descriptor and with both sizes below the marker, the header holds the sizes
//   and the field gives way to a block readers skip, so unzip reads nothing there.
// - Behind a data descriptor the field stays: it tells that the descriptor holds 8-byte sizes.
//   A compressed size of exactly 0xFFFFFFFF beside another uncompressed size would be read from
//   the field's first place, which holds the uncompressed size; that header marks and holds the
//   compressed size alone, its uncompressed size field holds the value or 0 (unknown, as a data
//   descriptor allows) where it does not fit, and the field's last 8 bytes become a block readers
//   skip. Any other header marks both sizes.
// Nothing behind the header moves. 0 or the errno of a failed read or write.
int MendLocalHeader(int fd, const Record& record) {
    const std::uint64_t uncompressed = record.values[0];
    const std::uint64_t compressed = record.values[1];
    if (record.unknown || (uncompressed < LocalZip64From && compressed < LocalZip64From))
        return 0;
    unsigned char head[LocalHeaderSize];
    const std::uint64_t at = record.values[2];
    if (!ReadExactly(fd, head, sizeof head, at))
        return errno != 0 ? errno : EIO;
    const std::size_t nameSize = Get16(head + 26);
    const std::size_t extraSize = Get16(head + 28);
    if (!HasSignature(head, 3, 4) || nameSize != Get16(record.bytes + 28))
        return 0; // not the header the directory names: left as it is
    std::string extra(extraSize, '\0');
    const std::uint64_t extraAt = at + LocalHeaderSize + nameSize;
    if (!ReadExactly(fd, extra.data(), extra.size(), extraAt))
        return errno != 0 ? errno : EIO;
    auto* bytes = reinterpret_cast<unsigned char*>(extra.data());
    std::size_t zip64Size = 0;
    const unsigned char* found = FindExtraBlock(bytes, extraSize, Zip64ExtraId, zip64Size);
    if (!found || zip64Size != 16)
        return 0; // no field with both sizes
    unsigned char* const zip64 = bytes + (found - bytes);
    const bool descriptor = (Get16(head + 6) & DataDescriptorFlag) != 0;
    std::uint32_t uncompressedField = Marker32;
    bool extraChanged = true;
    if (!descriptor && uncompressed < Marker32 && compressed < Marker32) {
        uncompressedField = static_cast<std::uint32_t>(uncompressed);
        Put32(head + 18, static_cast<std::uint32_t>(compressed));
        Put16(zip64, PaddingExtraId);
        std::fill(zip64 + 4, zip64 + 20, 0);
    } else if (descriptor && compressed == Marker32 && uncompressed != Marker32) {
        uncompressedField = uncompressed < Marker32 ? static_cast<std::uint32_t>(uncompressed) : 0;
        Put32(head + 18, Marker32);
        Put16(zip64 + 2, 8);
        Put64(zip64 + 4, compressed);
        Put16(zip64 + 12, PaddingExtraId);
        Put16(zip64 + 14, 4);
        Put32(zip64 + 16, 0);
    } else if (Get32(head + 18) != Marker32 || Get32(head + 22) != Marker32) {
        Put32(head + 18, Marker32);
        Put16(head + 4, std::max<std::uint16_t>(Get16(head + 4), Zip64Version));
        extraChanged = false;
    } else {
        return 0;
    }
    Put32(head + 22, uncompressedField);
    if (!WriteAll(fd, std::string(reinterpret_cast<const char*>(head), sizeof head), at) ||
        (extraChanged && !WriteAll(fd, extra, extraAt)))
        return errno;
    return 0;
}

} // namespace

int CompleteZip64Fields(int fd, std::uint64_t& fileSize) {
    EndRecords end;
    if (!ReadEndRecords(fd, fileSize, end))
        return 0; // not what libzip writes: nothing to complete
    const DirectoryPlace& place = end.directory;
    if (place.size > MaxDirectoryRead || place.offset > end.endRecordAt ||
        place.size > end.endRecordAt - place.offset)
        return 0;
    std::string directory(static_cast<std::size_t>(place.size), '\0');
    if (!ReadExactly(fd, directory.data(), directory.size(), place.offset))
        return errno != 0 ? errno : EIO;
    const auto* bytes = reinterpret_cast<const unsigned char*>(directory.data());
    std::vector<Record> records;
    std::size_t at = 0;
    while (at + DirectoryRecordSize <= directory.size() && HasSignature(bytes + at, 1, 2)) {
        const unsigned char* record = bytes + at;
        const std::size_t size = DirectoryRecordSize + Get16(record + 28) + Get16(record + 30) +
                                 Get16(record + 32);
        if (at + size > directory.size())
            return 0;
        records.push_back(ReadRecord(record, size));
        at += size;
    }
    for (const Record& record : records)
        if (const int error = MendLocalHeader(fd, record); error != 0)
            return error;
    // Info-ZIP's unzip 6.0 keeps an entry's ZIP64 sizes for the next record and takes a size of
    // exactly the marker's value there for a marker too, reading that record's ZIP64 field out
    // of step. Where such a size occurs, every record with a ZIP64 field marks all three fields,
    // so any reader takes all three values in order.
    const bool allMarked = std::any_of(records.begin(), records.end(), [](const Record& r) {
        return (r.fields[0] == Marker32 && r.values[0] == Marker32) ||
               (r.fields[1] == Marker32 && r.values[1] == Marker32);
    });
    std::string completed;
    bool changed = false;
    for (const Record& record : records)
        changed = WriteRecord(record, allMarked, completed) || changed;
    completed.append(directory, at, std::string::npos);
    const std::uint64_t newSize = completed.size();
    const bool zip64 = end.zip64 || place.offset >= Marker32 || newSize >= Marker32 ||
                       place.entries >= Marker16;
    if (!changed && zip64 == end.zip64)
        return 0;

    std::string tail = std::move(completed);
    if (zip64) {
        // The same records libzip writes.
        tail += "PK\6\6";
        Append64(tail, Zip64EndRecordSize - 12);
        Append16(tail, Zip64Version);
        Append16(tail, Zip64Version);
        Append32(tail, 0);
        Append32(tail, 0);
        Append64(tail, place.entries);
        Append64(tail, place.entries);
        Append64(tail, newSize);
        Append64(tail, place.offset);
        tail += "PK\6\7";
        Append32(tail, 0);
        Append64(tail, place.offset + newSize);
        Append32(tail, 1);
    }
    const auto entries16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(place.entries, Marker16));
    tail += "PK\5\6";
    Append32(tail, 0);
    Append16(tail, entries16);
    Append16(tail, entries16);
    Append32(tail, static_cast<std::uint32_t>(std::min<std::uint64_t>(newSize, Marker32)));
    Append32(tail, static_cast<std::uint32_t>(std::min<std::uint64_t>(place.offset, Marker32)));
    Append16(tail, static_cast<std::uint16_t>(end.comment.size()));
    tail += end.comment;
    if (!WriteAll(fd, tail, place.offset))
        return errno;
    fileSize = place.offset + tail.size();
    if (::ftruncate(fd, static_cast<off_t>(fileSize)) != 0)
        return errno;
    return 0;
}
