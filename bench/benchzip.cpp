/*
 * Writes stored ZIP archives byte by byte for the benchmarks, and saves or puts back the tail of
 * such a file. WriteStoredZip streams each local header and its entry's bytes through Output,
 * whose running count gives each entry's offset. It keeps the central directory in memory until
 * every entry is out, then appends the directory and the end record. ReadTail and RestoreTail copy
 * the bytes from a given offset out and back in, so a caller can undo a change to the directory
 * and end record of the same file.
 */
#include "benchzip.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Appends the low 16 bits of value in little-endian order: 0x1234 gives the byte 0x34, then 0x12.
// put32 writes its low half first in the same way.
void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Throws when it cannot create the file or a write comes up short; written() counts every byte so
// far, which is the offset of the next header.
class Output {
public:
    explicit Output(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        if (!m_file)
            throw std::runtime_error("cannot create " + path);
    }
    ~Output() { std::fclose(m_file); }
    void write(const char* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, m_file) != size)
            throw std::runtime_error("write failed");
        m_written += static_cast<std::int64_t>(size);
    }
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
    std::int64_t written() const { return m_written; }

private:
    std::FILE* m_file;
    std::int64_t m_written = 0;
};

} // namespace

BenchZip WriteStoredZip(const std::string& path, int entryCount, std::int64_t bytesPerEntry)
{
    // Every entry holds the same pseudo-random bytes, so the CRC is computed once.
    std::vector<char> data(static_cast<std::size_t>(bytesPerEntry));
    // A fixed seed makes every archive of the same shape identical byte for byte; each byte is the
    // low 8 bits of the xorshift state after its step.
    std::uint32_t state = 2463534242u;
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
    // Sizes and offsets go into 32-bit fields and the entry count into 16-bit fields, so an
    // archive has to stay within those ranges; 64 entries of 16 MiB give 1 GiB.
    const auto size = static_cast<std::uint32_t>(bytesPerEntry);

    Output out(path);
    std::string directory;
    char name[32];
    for (int i = 0; i < entryCount; ++i) {
        // Entry 57 is named dir07/file000057.bin, which is 20 bytes long; i % 50 spreads the
        // entries over 50 folder names.
        const int nameLength = std::snprintf(name, sizeof name, "dir%02d/file%06d.bin", i % 50, i);
        const auto offset = static_cast<std::uint32_t>(out.written());
        std::string local;
        put32(local, 0x04034b50);
        // The third field, the method, is zero, which marks the entry as stored, so both sizes
        // equal size and the bytes follow unchanged.
        for (const unsigned v : {10u, 0u, 0u, 0u, 0x21u})
            put16(local, v);
        put32(local, crc);
        put32(local, size);
        put32(local, size);
        put16(local, static_cast<unsigned>(nameLength));
        put16(local, 0);
        local.append(name, static_cast<std::size_t>(nameLength));
        out.write(local);
        out.write(data.data(), data.size());

        // The directory record for the same entry points back at its local header through offset.
        put32(directory, 0x02014b50);
        for (const unsigned v : {0x031Eu, 10u, 0u, 0u, 0u, 0x21u})
            put16(directory, v);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<unsigned>(nameLength));
        for (int k = 0; k < 4; ++k)
            put16(directory, 0);
        put32(directory, 0100644u << 16);
        put32(directory, offset);
        directory.append(name, static_cast<std::size_t>(nameLength));
    }
    // End record: both disk numbers zero, the entry count twice, the directory's length and where
    // it starts, and an empty comment.
    const auto directoryAt = static_cast<std::uint32_t>(out.written());
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<unsigned>(entryCount));
    put16(end, static_cast<unsigned>(entryCount));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, directoryAt);
    put16(end, 0);
    out.write(directory);
    out.write(end);
    return {out.written(), directoryAt};
}

std::string ReadTail(const std::string& path, std::int64_t from)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RestoreTail(const std::string& path, std::int64_t from, const std::string& bytes)
{
    // Opening for both reading and writing neither truncates the file nor touches the bytes before
    // from; the saved tail is written over whatever lies there.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(from);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot restore " + path);
}

std::string BenchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX in place with a
    // unique suffix and creates the folder.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qbbench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder for the benchmark");
    return pattern;
}
