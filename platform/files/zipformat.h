#pragma once
// Little-endian fields, signatures and record sizes of the PKWARE ZIP format, as far as the
// shifter, the compression module and the component's directory check need them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zipformat {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;

// The fixed part of a central file header behind its signature, and the end record's fixed part
// behind its signature.
constexpr int kCentralBlockSize = 42;
constexpr int kEndBlockSize = 18;
// A ZIP64 end record locator stands directly in front of the end record.
constexpr int kZip64LocatorSize = 20;

// Offsets inside the 42-byte central header block.
constexpr int kNameLengthAt = 24;
constexpr int kExtraLengthAt = 26;
constexpr int kCommentLengthAt = 28;
constexpr int kLocalHeaderOffsetAt = 38;

// Offsets inside the 18-byte end record block.
constexpr int kThisDiskAt = 0;
constexpr int kDirectoryDiskAt = 2;
constexpr int kEntriesOnDiskAt = 4;
constexpr int kEntriesAt = 6;
constexpr int kDirectorySizeAt = 8;
constexpr int kDirectoryOffsetAt = 12;

inline std::uint16_t Get16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t Get64(const unsigned char* p)
{
    return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

inline void Put16(unsigned char* p, std::uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void Put32(unsigned char* p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

inline void Put64(unsigned char* p, std::uint64_t value)
{
    Put32(p, static_cast<std::uint32_t>(value));
    Put32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

// Appending fields to a record being written.
inline void Append16(std::string& out, std::uint16_t value) {
    unsigned char bytes[2];
    Put16(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
inline void Append32(std::string& out, std::uint32_t value) {
    unsigned char bytes[4];
    Put32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
inline void Append64(std::string& out, std::uint64_t value) {
    unsigned char bytes[8];
    Put64(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A record's signature, told by its last two bytes behind "PK".
inline bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// The first block with `id` among the extra field's blocks (`size` bytes, each an id, a length
// and data): where it starts (its id), with its data's length in `dataSize`; null where there is
// none. A block that overruns the field ends the search, as readers stop there.
inline const unsigned char* FindExtraBlock(const unsigned char* extra, std::size_t size,
                                           std::uint16_t id, std::size_t& dataSize) {
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::size_t length = Get16(extra + at + 2);
        if (at + 4 + length > size)
            break;
        if (Get16(extra + at) == id) {
            dataSize = length;
            return extra + at;
        }
        at += 4 + length;
    }
    return nullptr;
}

// Record sizes without their variable parts.
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t DirectoryRecordSize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::size_t MaxCommentSize = 0xFFFF;
// A 32-bit field holding this says "the value is in the ZIP64 extra field".
constexpr std::uint32_t Marker32 = 0xFFFFFFFFu;
constexpr std::uint16_t Marker16 = 0xFFFFu;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
// A directory larger than this is not read whole.
constexpr std::uint64_t MaxDirectoryRead = 256ull << 20;
} // namespace zipformat
