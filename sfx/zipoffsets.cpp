#include "zipoffsets.h"

#include "exceptions.h"
#include "filestream.h"
#include "zipformat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <unistd.h>

using namespace zipformat;

namespace {

// Both programs carry these two texts in German, whatever language their run time speaks.
constexpr char kReadFailureText[] = "Fehler beim Lesen der ZIP-Datei";
constexpr char kInvalidFormatText[] = "Ungültiges ZIP-Dateiformat!";

[[noreturn]] void failRead() { throw EStreamError(kReadFailureText); }
[[noreturn]] void failFormat() { throw EInvalidOperation(kInvalidFormatText); }

constexpr std::int64_t kBlock = 64 * 1024;

// The last bytes of a file, read once: FAT through FUSE answers a second read that starts in a
// file's last cluster with zeros, so what lies there is read only the once. Positions count from
// the file's first byte.
struct ReadTail {
    std::int64_t at = 0;
    std::vector<unsigned char> bytes;
};

// Serves the many small reads of the directory walk from one block of the file. Positions count
// from the archive's first byte, which stands at archiveAt in the file. Where a tail was read
// already, what lies in it comes from there, and no block read reaches into it.
class CachedReader {
public:
    CachedReader(FileStream& file, std::int64_t archiveAt, const ReadTail* tail = nullptr)
        : m_file(file), m_archiveAt(archiveAt), m_tail(tail), m_buffer(kBlock)
    {
    }

    // True when all count bytes at position were there; count is at most a block.
    bool read(std::int64_t position, unsigned char* out, std::int64_t count)
    {
        if (m_tail) {
            const std::int64_t tailAt = m_tail->at - m_archiveAt;
            if (position >= tailAt)
                return copyOut(m_tail->bytes.data(), tailAt,
                               static_cast<std::int64_t>(m_tail->bytes.size()), position, out, count);
            if (position + count > tailAt)
                return read(position, out, tailAt - position) &&
                       read(tailAt, out + (tailAt - position), position + count - tailAt);
        }
        if (position < m_start || position + count > m_start + m_length) {
            std::int64_t length = std::max(count, kBlock);
            if (m_tail)
                length = std::min(length, m_tail->at - m_archiveAt - position);
            m_file.SetPosition(m_archiveAt + position);
            m_start = position;
            m_length = m_file.Read(m_buffer.data(), length);
        }
        return copyOut(m_buffer.data(), m_start, m_length, position, out, count);
    }

    std::uint32_t word(std::int64_t position)
    {
        unsigned char bytes[4];
        if (!read(position, bytes, 4))
            failRead();
        return Get32(bytes);
    }

private:
    static bool copyOut(const unsigned char* from, std::int64_t fromAt, std::int64_t fromLength,
                        std::int64_t position, unsigned char* out, std::int64_t count)
    {
        const std::int64_t available =
            std::clamp<std::int64_t>(fromAt + fromLength - position, 0, count);
        if (position >= fromAt)
            std::memcpy(out, from + (position - fromAt), static_cast<size_t>(available));
        return position >= fromAt && available == count;
    }

    FileStream& m_file;
    std::int64_t m_archiveAt;
    const ReadTail* m_tail;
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

// The end record nearest the end of the archive, at most at size - 5: the last four bytes are
// never taken for a signature, except in an archive of 4 bytes. Reads the tail in blocks, from
// the back.
std::int64_t findEndRecord(CachedReader& reader, std::int64_t size)
{
    const std::int64_t last = std::max<std::int64_t>(0, size - 5);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(last + 4, kBlock)));
    std::int64_t end = last + 4; // bytes from end on are not looked at
    for (;;) {
        const std::int64_t start = std::max<std::int64_t>(0, end - kBlock);
        if (!reader.read(start, buffer.data(), end - start))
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

// Walks the central file headers from the one whose signature stands at firstSignatureAt and
// hands each to visit with its position (just behind its signature) and its shifted offset. The
// walk ends at the end record, at a record of another kind, with 42 bytes or fewer left, or at an
// extra field or comment that runs past the end of the file. It keeps nothing, so a directory of
// any length costs no more memory than one header. Gives the position just behind the last
// header, or -1 where that header's extra field or comment runs past the end.
template <typename Visit>
std::int64_t walkCentralHeaders(CachedReader& reader, std::int64_t size,
                                std::int64_t firstSignatureAt, std::int64_t delta, Visit visit)
{
    std::int64_t position = firstSignatureAt + 4;
    unsigned char block[kCentralBlockSize];
    for (;;) {
        if (!reader.read(position, block, kCentralBlockSize))
            failRead();
        const std::uint32_t offset = Get32(block + kLocalHeaderOffsetAt);
        if (offset == 0xFFFFFFFF) // the real offset lives in a ZIP64 extra field
            failFormat();
        visit(position, shifted(offset, delta));
        position += kCentralBlockSize;

        // The name is only passed over, but its bytes must all be there.
        position += Get16(block + kNameLengthAt);
        if (position > size)
            failRead();
        const std::int64_t extraLength = Get16(block + kExtraLengthAt);
        if (position + extraLength > size)
            return -1;
        position += extraLength;
        const std::int64_t commentLength = Get16(block + kCommentLengthAt);
        if (position + commentLength > size)
            return -1;
        position += commentLength;

        if (size - position < 4)
            return position;
        const std::uint32_t word = reader.word(position);
        if (size - position - 4 <= kCentralBlockSize || word != kCentralHeaderSignature)
            return position;
        position += 4;
    }
}

// Puts the shifted offsets into the file. Neighbouring headers go back together in runs of up to
// kWriteRun bytes, the bytes between and around their offset fields as they are in the file: one
// write per header costs far more than the bytes saved. Holds one run and its offsets at most.
class OffsetWriter {
public:
    OffsetWriter(FileStream& file, std::int64_t archiveAt) : m_file(file), m_archiveAt(archiveAt)
    {
    }

    void add(std::int64_t blockAt, std::uint32_t offset)
    {
        if (!m_patches.empty() && blockAt + kCentralBlockSize - m_runAt > kWriteRun)
            flush();
        if (m_patches.empty())
            m_runAt = blockAt;
        m_patches.push_back({blockAt + kLocalHeaderOffsetAt - m_runAt, offset});
        m_runEnd = blockAt + kCentralBlockSize;
    }

    void flush()
    {
        if (m_patches.empty())
            return;
        const std::int64_t runLength = m_runEnd - m_runAt;
        m_run.resize(static_cast<std::size_t>(runLength));
        m_file.SetPosition(m_archiveAt + m_runAt);
        if (m_file.Read(m_run.data(), runLength) != runLength)
            failRead();
        for (const Patch& patch : m_patches)
            Put32(m_run.data() + patch.at, patch.offset);
        m_file.SetPosition(m_archiveAt + m_runAt);
        if (m_file.Write(m_run.data(), runLength) != runLength)
            failRead();
        m_patches.clear();
    }

private:
    static constexpr std::int64_t kWriteRun = 1 << 20;
    struct Patch {
        std::int64_t at; // in the run
        std::uint32_t offset;
    };

    FileStream& m_file;
    std::int64_t m_archiveAt;
    std::vector<unsigned char> m_run;
    std::vector<Patch> m_patches; // headers stand 46 bytes apart or more: some 23,000 a run
    std::int64_t m_runAt = 0;
    std::int64_t m_runEnd = 0;
};

} // namespace

// The end record of the archive the reader reads, and where its directory begins, before and
// after delta is added, refused as the shifter refuses it (a shift out of range before a
// directory that cannot be read). False for a split archive, which is left as it is.
struct EndOfArchive {
    std::int64_t blockAt; // just behind the end record's signature
    unsigned char block[kEndBlockSize];
    std::uint32_t directoryAt;
    std::uint32_t shiftedDirectoryAt;
};

bool readEndOfArchive(CachedReader& reader, std::int64_t size, std::int64_t delta,
                      EndOfArchive& end)
{
    checkLeadingWords(reader);
    const std::int64_t endSignatureAt = findEndRecord(reader, size);
    end.blockAt = endSignatureAt + 4;
    if (!reader.read(end.blockAt, end.block, kEndBlockSize))
        failRead();
    if (Get16(end.block + kThisDiskAt) != Get16(end.block + kDirectoryDiskAt))
        return false;
    refuseZip64(reader, end.block, endSignatureAt);
    end.directoryAt = Get32(end.block + kDirectoryOffsetAt);
    end.shiftedDirectoryAt = shifted(end.directoryAt, delta);
    if (reader.word(end.directoryAt) != kCentralHeaderSignature)
        failFormat();
    return true;
}

void ShiftZipOffsets(FileStream& file, std::int64_t archiveAt, std::int64_t delta)
{
    const std::int64_t size = std::max<std::int64_t>(0, file.Size() - archiveAt);
    CachedReader reader(file, archiveAt);
    EndOfArchive endOfArchive;
    if (!readEndOfArchive(reader, size, delta, endOfArchive))
        return; // a split archive is left as it is
    const std::uint32_t directoryAt = endOfArchive.directoryAt;
    unsigned char* const end = endOfArchive.block;
    Put32(end + kDirectoryOffsetAt, endOfArchive.shiftedDirectoryAt);
    // The first walk only checks, so nothing is written unless the whole directory is sound; the
    // second reads the same headers again and writes them back shifted. The runs lie behind the
    // position the walk reads at, so its reads see the file as the first walk did.
    walkCentralHeaders(reader, size, directoryAt, delta, [](std::int64_t, std::uint32_t) {});
    OffsetWriter writer(file, archiveAt);
    walkCentralHeaders(reader, size, directoryAt, delta,
                       [&writer](std::int64_t blockAt, std::uint32_t offset) {
                           writer.add(blockAt, offset);
                       });
    writer.flush();
    file.SetPosition(archiveAt + endOfArchive.blockAt);
    if (file.Write(end, kEndBlockSize) != kEndBlockSize)
        failRead();
}

void AppendShiftedZip(FileStream& zip, FileStream& out, std::int64_t delta)
{
    const std::int64_t size = zip.Size();
    CachedReader reader(zip, 0);
    EndOfArchive end;
    if (!readEndOfArchive(reader, size, delta, end)) {
        out.CopyFrom(zip); // a split archive goes as it is
        return;
    }
    const std::uint32_t directoryAt = end.directoryAt;

    // Where each shifted offset goes, in the order of the file: one word per entry in memory.
    struct Patch {
        std::int64_t at;
        std::uint32_t value;
    };
    std::vector<Patch> patches;
    walkCentralHeaders(reader, size, directoryAt, delta,
                       [&patches](std::int64_t blockAt, std::uint32_t offset) {
                           patches.push_back({blockAt + kLocalHeaderOffsetAt, offset});
                       });
    patches.push_back({end.blockAt + kDirectoryOffsetAt, end.shiftedDirectoryAt});
    for (std::size_t i = 1; i < patches.size(); ++i)
        if (patches[i].at < patches[i - 1].at + 4)
            failFormat(); // a directory that runs into its end record

    // The entries in the kernel where it can; the directory and the end record through a buffer,
    // the offsets put in as they pass.
    const std::int64_t tailAt = directoryAt;
    out.CopyFrom(zip, 0, tailAt);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kBlock));
    std::size_t next = 0;
    for (std::int64_t at = tailAt; at < size;) {
        const std::int64_t length = std::min<std::int64_t>(kBlock, size - at);
        zip.SetPosition(at);
        if (zip.Read(buffer.data(), length) != length)
            failRead();
        // A word may straddle two blocks: its bytes go in one by one.
        for (std::size_t p = next; p < patches.size() && patches[p].at < at + length; ++p) {
            unsigned char word[4];
            Put32(word, patches[p].value);
            for (int b = 0; b < 4; ++b) {
                const std::int64_t byteAt = patches[p].at + b;
                if (byteAt >= at && byteAt < at + length)
                    buffer[static_cast<std::size_t>(byteAt - at)] = word[b];
            }
        }
        while (next < patches.size() && patches[next].at + 4 <= at + length)
            ++next;
        out.WriteBuffer(buffer.data(), length);
        at += length;
    }
}

bool ArchiveReadsBack(FileStream& file)
{
    try {
        const std::int64_t size = file.Size();
        // The end of the file in one read, from a page boundary: the end record behind the
        // longest comment, and with it the directory of most archives.
        static const std::int64_t page = ::sysconf(_SC_PAGESIZE);
        ReadTail tail;
        tail.at = std::max<std::int64_t>(0, size - 2 * kBlock) / page * page;
        tail.bytes.resize(static_cast<std::size_t>(size - tail.at));
        file.SetPosition(tail.at);
        if (file.Read(tail.bytes.data(), size - tail.at) != size - tail.at)
            return false;
        CachedReader directory(file, 0, &tail);
        const std::int64_t endSignatureAt = findEndRecord(directory, size);
        unsigned char end[kEndBlockSize];
        if (!directory.read(endSignatureAt + 4, end, kEndBlockSize))
            return false;
        if (Get16(end + kThisDiskAt) != Get16(end + kDirectoryDiskAt))
            return true; // a split archive is left as it is: its offsets count from elsewhere
        const std::uint32_t directoryAt = Get32(end + kDirectoryOffsetAt);
        if (directory.word(directoryAt) != kCentralHeaderSignature)
            return false;
        // The local headers lie behind one another, in the directory's order as a rule: a reader
        // of its own keeps their reads apart from the directory's.
        CachedReader localHeaders(file, 0, &tail);
        std::int64_t headers = 0;
        bool found = true;
        const std::int64_t directoryEnd =
            walkCentralHeaders(directory, size, directoryAt, 0,
                               [&](std::int64_t, std::uint32_t offset) {
                                   ++headers;
                                   found = found &&
                                           localHeaders.word(offset) == kLocalHeaderSignature;
                               });
        return found && headers == Get16(end + kEntriesAt) &&
               directoryEnd == directoryAt + std::int64_t{Get32(end + kDirectorySizeAt)};
    } catch (const Exception&) {
        return false; // a short read, or no end record or directory where it should be
    }
}

void ShiftZipOffsets(const std::string& fileName, std::int64_t delta)
{
    FileStream file(fileName, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
    ShiftZipOffsets(file, 0, delta);
    try {
        file.Close();
    } catch (const EWriteError&) {
        failRead(); // a write that fails only at the close is a failing write all the same
    }
}
