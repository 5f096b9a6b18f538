#pragma once
// Little-endian fields of the ZIP format's records.

#include <cstdint>
#include <string>

inline std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const unsigned char* p) {
    return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(unsigned char* p, std::uint16_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t value) {
    Put16(p, static_cast<std::uint16_t>(value));
    Put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}
inline void Put64(unsigned char* p, std::uint64_t value) {
    Put32(p, static_cast<std::uint32_t>(value));
    Put32(p + 4, static_cast<std::uint32_t>(value >> 32));
}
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

namespace zipformat {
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
