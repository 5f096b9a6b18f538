// The module's completion of the ZIP64 fields libzip wrote: archives of a few hundred bytes whose
// headers claim the sizes of files near 4 GiB, laid out as libzip 1.7 writes them, then read
// back the way readers read a ZIP64 field. A reader that goes by the header's marks (7-Zip,
// libarchive, Python) takes the values of the marked fields in order; Info-ZIP's unzip, behind a
// data descriptor, goes by the directory's sizes and takes those equal to 0xFFFFFFFF.

#include "zip64fields.h"
#include "zipformat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace zipformat;

namespace {

constexpr std::uint64_t Marker = 0xFFFFFFFFu;

struct LocalCase {
    const char* name;
    bool encrypted; // traditional encryption: a data descriptor follows the data
    std::uint64_t uncompressed;
    std::uint64_t compressed;
};

void PrintTo(const LocalCase& c, std::ostream* os) {
    *os << c.name;
}

// How libzip 1.7 writes the local header of a file it was not told the size of: both sizes in
// a ZIP64 field, and both size fields marked only where one of them reaches the marker.
std::string LibzipLocalHeader(const LocalCase& c) {
    const bool marked = c.uncompressed >= Marker || c.compressed >= Marker;
    std::string header = "PK\3\4";
    Append16(header, marked ? 45 : 20);
    Append16(header, c.encrypted ? 0x0009 : 0);
    Append16(header, 0);          // stored
    Append32(header, 0);          // time and date
    Append32(header, 0x12345678); // CRC
    Append32(header, marked ? Marker32 : static_cast<std::uint32_t>(c.compressed));
    Append32(header, marked ? Marker32 : static_cast<std::uint32_t>(c.uncompressed));
    Append16(header, 1);
    Append16(header, 20);
    header += "f";
    Append16(header, Zip64ExtraId);
    Append16(header, 16);
    Append64(header, c.uncompressed);
    Append64(header, c.compressed);
    return header;
}

// How libzip 1.7 writes the directory record: every field of at least the marker marked, their
// values behind them only where one of them exceeds it.
std::string LibzipDirectoryRecord(const LocalCase& c) {
    const std::uint64_t values[] = {c.uncompressed, c.compressed};
    std::string zip64;
    if (c.uncompressed > Marker || c.compressed > Marker)
        for (const std::uint64_t value : values)
            if (value >= Marker)
                Append64(zip64, value);
    const bool hasZip64 = c.uncompressed >= Marker || c.compressed >= Marker;
    std::string record = "PK\1\2";
    Append16(record, 0x031E);
    Append16(record, hasZip64 ? 45 : 20);
    Append16(record, c.encrypted ? 0x0009 : 0);
    Append16(record, 0);
    Append32(record, 0);
    Append32(record, 0x12345678);
    Append32(record, static_cast<std::uint32_t>(std::min(c.compressed, Marker)));
    Append32(record, static_cast<std::uint32_t>(std::min(c.uncompressed, Marker)));
    Append16(record, 1);
    Append16(record, hasZip64 ? static_cast<std::uint16_t>(4 + zip64.size()) : 0);
    Append16(record, 0);
    Append16(record, 0);
    Append16(record, 0);
    Append32(record, 0x81A40000u);
    Append32(record, 0); // the local header's offset
    record += "f";
    if (hasZip64) {
        Append16(record, Zip64ExtraId);
        Append16(record, static_cast<std::uint16_t>(zip64.size()));
        record += zip64;
    }
    return record;
}

// The local header, a few bytes standing in for the data, the directory and the end record.
std::string LibzipArchive(const LocalCase& c) {
    std::string archive = LibzipLocalHeader(c) + "data";
    const std::string record = LibzipDirectoryRecord(c);
    const auto directoryAt = static_cast<std::uint32_t>(archive.size());
    archive += record;
    archive += "PK\5\6";
    Append32(archive, 0);
    Append16(archive, 1);
    Append16(archive, 1);
    Append32(archive, static_cast<std::uint32_t>(record.size()));
    Append32(archive, directoryAt);
    Append16(archive, 0);
    return archive;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The archive after the module completed it.
std::string Completed(const std::string& archive) {
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    const int fd = ::fileno(file.get());
    EXPECT_EQ(::pwrite(fd, archive.data(), archive.size(), 0),
              static_cast<ssize_t>(archive.size()));
    std::uint64_t size = archive.size();
    EXPECT_EQ(CompleteZip64Fields(fd, size), 0);
    std::string completed(size, '\0');
    EXPECT_EQ(::pread(fd, completed.data(), completed.size(), 0),
              static_cast<ssize_t>(completed.size()));
    return completed;
}

// A local header's size fields and its ZIP64 field, as they stand in the file.
struct SizeFields {
    std::uint32_t uncompressed = 0;
    std::uint32_t compressed = 0;
    std::string zip64; // the field's values
};

// The local header at the archive's start.
SizeFields ReadLocalSizeFields(const std::string& archive) {
    const auto* p = reinterpret_cast<const unsigned char*>(archive.data());
    SizeFields fields;
    fields.compressed = Get32(p + 18);
    fields.uncompressed = Get32(p + 22);
    const std::size_t nameSize = Get16(p + 26);
    const std::size_t extraSize = Get16(p + 28);
    const std::size_t extraAt = 30 + nameSize;
    for (std::size_t block = extraAt; block + 4 <= extraAt + extraSize;) {
        const auto* b = reinterpret_cast<const unsigned char*>(archive.data()) + block;
        if (Get16(b) == Zip64ExtraId)
            fields.zip64.assign(archive, block + 4, Get16(b + 2));
        block += 4 + Get16(b + 2);
    }
    return fields;
}

// The values a reader takes from the ZIP64 field for the sizes it takes as marked, in order.
std::vector<std::uint64_t> ValuesRead(const SizeFields& fields, bool uncompressed,
                                      bool compressed) {
    std::vector<std::uint64_t> values;
    std::size_t at = 0;
    for (const bool taken : {uncompressed, compressed})
        if (taken) {
            EXPECT_LE(at + 8, fields.zip64.size()) << "the field holds fewer values than are read";
            if (at + 8 > fields.zip64.size())
                break;
            values.push_back(
                Get64(reinterpret_cast<const unsigned char*>(fields.zip64.data()) + at));
            at += 8;
        }
    return values;
}

std::vector<std::uint64_t> TrueValues(const LocalCase& c, bool uncompressed, bool compressed) {
    std::vector<std::uint64_t> values;
    if (uncompressed)
        values.push_back(c.uncompressed);
    if (compressed)
        values.push_back(c.compressed);
    return values;
}

// The header's ZIP64 field holds exactly the sizes its header marks, in order, with their true
// values; a size not marked stands in its field, or behind a data descriptor may be 0 (unknown).
void ExpectHoldsWhatItMarks(const LocalCase& c, const SizeFields& fields) {
    const bool uncompressed = fields.uncompressed == Marker32;
    const bool compressed = fields.compressed == Marker32;
    EXPECT_EQ(fields.zip64.size(), 8u * (uncompressed + compressed))
        << "the ZIP64 field holds other values than its header marks";
    EXPECT_EQ(ValuesRead(fields, uncompressed, compressed),
              TrueValues(c, uncompressed, compressed));
    if (!uncompressed) {
        EXPECT_TRUE(fields.uncompressed == c.uncompressed ||
                    (c.encrypted && fields.uncompressed == 0));
    }
    if (!compressed) {
        EXPECT_EQ(fields.compressed, c.compressed);
    }
}

class LocalZip64Field : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalZip64Field, EveryReaderTakesTheTrueSizes) {
    const LocalCase& c = GetParam();
    const std::string archive = Completed(LibzipArchive(c));
    const SizeFields local = ReadLocalSizeFields(archive);

    ExpectHoldsWhatItMarks(c, local);
    if (c.encrypted) {
        EXPECT_EQ(ValuesRead(local, c.uncompressed == Marker, c.compressed == Marker),
                  TrueValues(c, c.uncompressed == Marker, c.compressed == Marker))
            << "Info-ZIP's unzip reads other sizes behind a data descriptor";
    }

    // The header still ends where the data begins.
    EXPECT_EQ(archive.substr(LibzipLocalHeader(c).size(), 4), "data");
    // A later Add completes the archive again: what is complete stays as it is.
    EXPECT_EQ(Completed(archive), archive);
}

const LocalCase Cases[] = {
    // Below the marker, not told the size: both sizes held, neither marked.
    {"StoredBelowTheMarker", false, Marker - 1, Marker - 1},
    {"EncryptedBelowTheMarker", true, Marker - 13, Marker - 1},
    // The compressed size reaches the marker through the 12 bytes of the encryption header.
    {"EncryptedCompressedAtTheMarker", true, Marker - 12, Marker},
    {"EncryptedLargeFileCompressedAtTheMarker", true, 5ull << 30, Marker},
    {"EncryptedUncompressedAtTheMarker", true, Marker, 4000000},
    {"EncryptedStoredAtTheMarker", true, Marker, Marker + 12},
    {"EncryptedAboveTheMarker", true, Marker + 1, Marker + 13},
    {"StoredAtTheMarker", false, Marker, Marker},
    {"DeflatedCompressedAtTheMarker", false, Marker - 100, Marker},
    {"StoredAboveTheMarker", false, Marker + 1, Marker + 1},
};

INSTANTIATE_TEST_SUITE_P(Sizes, LocalZip64Field, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<LocalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
