#pragma once
// The ZIP format's records as the module writes and checks them: appending little-endian
// fields, signatures, sizes and markers. The fields themselves are read and written by the
// helpers the offset shifter uses too.

#include "zipformat.h"

#include <cstdint>
#include <string>

namespace zipformat {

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

inline bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// Record sizes without their variable parts.
constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t Zip64LocatorSize = 20;
constexpr std::size_t Zip64EndRecordSize = 56;
constexpr std::size_t DirectoryRecordSize = 46;
constexpr std::size_t MaxCommentSize = 0xFFFF;
// A 32-bit field holding this says "the value is in the ZIP64 extra field".
constexpr std::uint32_t Marker32 = 0xFFFFFFFFu;
constexpr std::uint16_t Marker16 = 0xFFFFu;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
// A directory larger than this is not read whole.
constexpr std::uint64_t MaxDirectoryRead = 256ull << 20;
} // namespace zipformat
