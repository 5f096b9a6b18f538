#include "zipoffsets.h"

#include "exceptions.h"
#include "filestream.h"
#include "zipformat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace zipformat;

namespace {

// Both programs carry these two texts in German, whatever language their run time speaks.
constexpr char kReadFailureText[] = "Fehler beim Lesen der ZIP-Datei";
constexpr char kInvalidFormatText[] = "Ungültiges ZIP-Dateiformat!";

[[noreturn]] void failRead() { throw EStreamError(kReadFailureText); }
[[noreturn]] void failFormat() { throw EInvalidOperation(kInvalidFormatText); }

constexpr std::int64_t kBlock = 64 * 1024;

// Serves the many small reads of the directory walk from one block of the file.
class CachedReader {
public:
    explicit CachedReader(FileStream& file) : m_file(file), m_buffer(kBlock) {}

    // True when all count bytes at position were there.
    bool read(std::int64_t position, unsigned char* out, std::int64_t count)
    {
        if (position < m_start || position + count > m_start + m_length) {
            m_file.SetPosition(position);
            m_start = position;
            m_length = m_file.Read(m_buffer.data(), std::max(count, kBlock));
        }
        const std::int64_t available =
            std::clamp<std::int64_t>(m_start + m_length - position, 0, count);
        std::memcpy(out, m_buffer.data() + (position - m_start), static_cast<size_t>(available));
        return available == count;
    }

    std::uint32_t word(std::int64_t position)
    {
        unsigned char bytes[4];
        if (!read(position, bytes, 4))
            failRead();
        return Get32(bytes);
    }

private:
    FileStream& m_file;
    std::vector<unsigned char> m_buffer;
    std::int64_t m_start = 0;
    std::int64_t m_length = 0;
};

// The leading words must not all be local header signatures up to the end of the file; the
// words themselves play no further part.
void checkLeadingWords(CachedReader& reader)
{
    std::int64_t position = 0;
    while (reader.word(position) == kLocalHeaderSignature)
        position += 4;
}

// The end record nearest the end of the file, at most at size - 5: the last four bytes are never
// taken for a signature, except in a file of 4 bytes. Reads the tail in blocks, from the back.
std::int64_t findEndRecord(FileStream& file, std::int64_t size)
{
    const std::int64_t last = std::max<std::int64_t>(0, size - 5);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(last + 4, kBlock)));
    std::int64_t end = last + 4; // bytes from end on are not looked at
    for (;;) {
        const std::int64_t start = std::max<std::int64_t>(0, end - kBlock);
        file.SetPosition(start);
        if (file.Read(buffer.data(), end - start) != end - start)
            failRead();
        for (std::int64_t p = end - 4; p >= start; --p)
            if (Get32(buffer.data() + (p - start)) == kEndRecordSignature)
                return p;
        if (start == 0)
            failFormat();
        end = start + 3; // the next block ends where a word may still start in front of this one
    }
}

// Adds delta to a stored offset; a result outside the 32 bits of the field would point into
// nowhere once written, so the archive is refused before anything is written.
std::uint32_t shifted(std::uint32_t offset, std::int64_t delta)
{
    const std::int64_t value = static_cast<std::int64_t>(offset) + delta;
    if (value < 0 || value > 0xFFFFFFFFLL)
        failFormat();
    return static_cast<std::uint32_t>(value);
}

// ZIP64 keeps the real offsets elsewhere and marks the 32-bit fields with all ones; shifting the
// marks would break the archive.
void refuseZip64(CachedReader& reader, const unsigned char* end, std::int64_t endSignatureAt)
{
    if (Get16(end + kThisDiskAt) == 0xFFFF || Get16(end + kDirectoryDiskAt) == 0xFFFF ||
        Get16(end + kEntriesOnDiskAt) == 0xFFFF || Get16(end + kEntriesAt) == 0xFFFF ||
        Get32(end + kDirectorySizeAt) == 0xFFFFFFFF ||
        Get32(end + kDirectoryOffsetAt) == 0xFFFFFFFF)
        failFormat();
    if (endSignatureAt >= kZip64LocatorSize &&
        reader.word(endSignatureAt - kZip64LocatorSize) == kZip64LocatorSignature)
        failFormat();
}

struct CentralHeader {
    std::int64_t blockAt; // just behind the header's signature
    std::array<unsigned char, kCentralBlockSize> block;
};

// Walks the central file headers from the one whose signature stands at firstSignatureAt and
// returns their blocks with the shifted offsets in place. The walk ends at the end record, at a
// record of another kind, with 42 bytes or fewer left, or at an extra field or comment that runs
// past the end of the file.
std::vector<CentralHeader> walkCentralHeaders(CachedReader& reader, std::int64_t size,
                                              std::int64_t firstSignatureAt, std::int64_t delta)
{
    std::vector<CentralHeader> headers;
    std::int64_t position = firstSignatureAt + 4;
    for (;;) {
        CentralHeader& header = headers.emplace_back();
        header.blockAt = position;
        if (!reader.read(position, header.block.data(), kCentralBlockSize))
            failRead();
        position += kCentralBlockSize;
        unsigned char* offsetField = header.block.data() + kLocalHeaderOffsetAt;
        if (Get32(offsetField) == 0xFFFFFFFF) // the real offset lives in a ZIP64 extra field
            failFormat();
        Put32(offsetField, shifted(Get32(offsetField), delta));

        // The name is only passed over, but its bytes must all be there.
        position += Get16(header.block.data() + kNameLengthAt);
        if (position > size)
            failRead();
        const std::int64_t extraLength = Get16(header.block.data() + kExtraLengthAt);
        if (position + extraLength > size)
            break;
        position += extraLength;
        const std::int64_t commentLength = Get16(header.block.data() + kCommentLengthAt);
        if (position + commentLength > size)
            break;
        position += commentLength;

        if (size - position < 4)
            break;
        const std::uint32_t word = reader.word(position);
        position += 4;
        if (size - position <= kCentralBlockSize || word != kCentralHeaderSignature)
            break;
    }
    return headers;
}

// Writes the shifted blocks back. Neighbouring headers go back together in runs of up to
// kWriteRun bytes, the bytes between their blocks as they were read: one write per header costs
// far more than the bytes saved.
void writeBack(FileStream& file, const std::vector<CentralHeader>& headers)
{
    constexpr std::int64_t kWriteRun = 1 << 20;
    std::vector<unsigned char> run;
    for (std::size_t first = 0; first < headers.size();) {
        const std::int64_t runAt = headers[first].blockAt;
        std::size_t last = first + 1;
        while (last < headers.size() &&
               headers[last].blockAt + kCentralBlockSize - runAt <= kWriteRun)
            ++last;
        const std::int64_t runLength = headers[last - 1].blockAt + kCentralBlockSize - runAt;
        run.resize(static_cast<std::size_t>(runLength));
        file.SetPosition(runAt);
        if (file.Read(run.data(), runLength) != runLength)
            failRead();
        for (std::size_t i = first; i < last; ++i)
            std::memcpy(run.data() + (headers[i].blockAt - runAt), headers[i].block.data(),
                        kCentralBlockSize);
        file.SetPosition(runAt);
        if (file.Write(run.data(), runLength) != runLength)
            failRead();
        first = last;
    }
}

// Adds delta to the stored offsets. displacement: how far the stored offsets already count from
// in front of the file (0 for an archive on its own), so the directory stands at its stored
// offset less displacement.
void shiftOffsets(const std::string& fileName, std::int64_t delta, std::int64_t displacement)
{
    FileStream file(fileName, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
    const std::int64_t size = file.Size();
    CachedReader reader(file);

    checkLeadingWords(reader);
    const std::int64_t endSignatureAt = findEndRecord(file, size);
    const std::int64_t endBlockAt = endSignatureAt + 4;
    unsigned char end[kEndBlockSize];
    if (!reader.read(endBlockAt, end, kEndBlockSize))
        failRead();
    if (Get16(end + kThisDiskAt) != Get16(end + kDirectoryDiskAt))
        return; // a split archive is left as it is

    refuseZip64(reader, end, endSignatureAt);
    const std::uint32_t directoryAt = Get32(end + kDirectoryOffsetAt);
    Put32(end + kDirectoryOffsetAt, shifted(directoryAt, delta));
    const std::int64_t directoryInFile = static_cast<std::int64_t>(directoryAt) - displacement;
    if (directoryInFile < 0 || reader.word(directoryInFile) != kCentralHeaderSignature)
        failFormat();
    const std::vector<CentralHeader> headers =
        walkCentralHeaders(reader, size, directoryInFile, delta);

    // Nothing has been written so far; from here on only a failing write can stop the work.
    writeBack(file, headers);
    file.SetPosition(endBlockAt);
    if (file.Write(end, kEndBlockSize) != kEndBlockSize)
        failRead();
    file.Close();
}

} // namespace

void ShiftZipOffsets(const std::string& fileName, std::int64_t delta)
{
    shiftOffsets(fileName, delta, 0);
}

void UnshiftZipOffsets(const std::string& fileName, std::int64_t delta)
{
    shiftOffsets(fileName, -delta, delta);
}
