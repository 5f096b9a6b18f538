// Seeded mutations of small valid archives through the offset shifter. Each result is compared
// with a plain model that reads the file one byte step at a time, as the format rules are
// written: the same failure, or the same bytes afterwards. A failure leaves the file unchanged.

#include "exceptions.h"
#include "zipfixture.h"
#include "filestream.h"
#include "zipoffsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Outcomes shared by the model and the real shifter: ReadFailure stands for an EStreamError,
// InvalidFormat for an EInvalidOperation, and Done for a return without either.
enum class Kind { Done, ReadFailure, InvalidFormat };

// Bytes hold the whole file after the shift only for Done. Both failures carry an empty string,
// because the test then compares the file with its input instead.
struct ModelResult {
    Kind kind;
    std::string bytes;
};

std::uint16_t get16(const std::string& f, std::int64_t at)
{
    // Goes through unsigned char so that a byte above 0x7F is not sign-extended into the high
    // bits. Nothing is checked, so at and at + 1 must lie inside f.
    const auto byte = [&f](std::int64_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(f[static_cast<std::size_t>(i)]));
    };
    return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

// The shifter as the format rules describe it, on a copy in memory.
ModelResult modelShift(std::string f, std::int64_t delta)
{
    const std::int64_t size = static_cast<std::int64_t>(f.size());
    std::uint32_t word = 0;
    // Loads the four bytes at `at` into the shared word. It returns false, leaving word as it was,
    // when those bytes do not all lie in the file.
    const auto readWord = [&](std::int64_t at) {
        if (at < 0 || at + 4 > size)
            return false;
        word = Get32At(f, static_cast<std::size_t>(at));
        return true;
    };
    // A shifted offset must still fit in 32 unsigned bits. With delta -3, an offset of 1 gives -2;
    // with delta 0xFFFFFF00, an offset of 0x100 gives 0x100000000. Both are refused.
    const auto inRange = [&](std::uint32_t value) {
        const std::int64_t sum = static_cast<std::int64_t>(value) + delta;
        return sum >= 0 && sum <= 0xFFFFFFFFLL;
    };
    const ModelResult readFailure{Kind::ReadFailure, {}};
    const ModelResult invalid{Kind::InvalidFormat, {}};

    std::int64_t pos = 0;
    // Local signatures at the start are stepped over four bytes at a time, not header by header. A
    // file under four bytes, or one made only of local signatures, fails to read here.
    if (!readWord(pos))
        return readFailure;
    pos += 4;
    while (word == 0x04034b50) {
        if (!readWord(pos))
            return readFailure;
        pos += 4;
    }

    pos = size;
    for (;;) {
        // Each pass steps back five and forward four, so candidates run from size - 5 down to 0,
        // one byte apart. A signature in the last four bytes is never seen, and the match nearest
        // the end wins.
        pos = std::max<std::int64_t>(0, pos - 5);
        const bool atStart = pos == 0;
        if (!readWord(pos))
            return readFailure;
        pos += 4;
        if (word == 0x06054b50 || atStart)
            break;
    }
    if (word != 0x06054b50)
        return invalid;
    // endAt is the first byte after the end signature. Its 18 bytes hold the two disk numbers, the
    // two entry counts, the directory size, the directory offset and the comment length.
    const std::int64_t endAt = pos;
    if (endAt + 18 > size)
        return readFailure;
    std::string endBlock = f.substr(static_cast<std::size_t>(endAt), 18);
    // Differing disk numbers end the shift at once, with the file as it was, before any ZIP64 or
    // range check.
    if (get16(endBlock, 0) != get16(endBlock, 2))
        return {Kind::Done, f};
    for (const int at : {0, 2, 4, 6})
        if (get16(endBlock, at) == 0xFFFF)
            return invalid;
    const std::uint32_t directoryAt = Get32At(endBlock, 12);
    if (Get32At(endBlock, 8) == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF)
        return invalid;
    // A ZIP64 locator is 20 bytes long and ends where the end record starts, so its signature
    // would stand 24 bytes before endAt. A position before the file's start is simply not checked.
    if (readWord(endAt - 4 - 20) && word == 0x07064b50)
        return invalid;
    if (!inRange(directoryAt))
        return invalid;

    // The directory offset counts from the file's first byte. Past the end it is a read failure;
    // pointing at anything but a central header, it is an invalid format.
    if (!readWord(directoryAt))
        return readFailure;
    if (word != 0x02014b50)
        return invalid;
    pos = directoryAt + 4;
    for (;;) {
        // pos lies just behind a central signature, so the 42 fixed bytes follow. The local-header
        // offset is at 38 and the name, extra and comment lengths are at 24, 26 and 28.
        if (pos + 42 > size)
            return readFailure;
        const std::uint32_t offset = Get32At(f, static_cast<std::size_t>(pos + 38));
        // An offset may already have been rewritten before a later header is refused. The copy is
        // then dropped, since both failures return no bytes.
        if (offset == 0xFFFFFFFF || !inRange(offset))
            return invalid;
        Put32At(f, static_cast<std::size_t>(pos + 38), static_cast<std::uint32_t>(offset + delta));
        const std::int64_t nameLength = get16(f, pos + 24);
        const std::int64_t extraLength = get16(f, pos + 26);
        const std::int64_t commentLength = get16(f, pos + 28);
        pos += 42;
        if (pos + nameLength > size)
            return readFailure;
        pos += nameLength;
        // Only the name must fit. An extra field or comment running past the end stops the walk,
        // and the shift still completes.
        if (extraLength != 0 && pos + extraLength > size)
            break;
        pos += extraLength;
        if (commentLength != 0 && pos + commentLength > size)
            break;
        pos += commentLength;
        // The walk goes on only when a central signature follows with more than 42 bytes behind
        // it. When fewer than four bytes remain, size - pos is already small enough to stop.
        if (size - pos >= 4) {
            readWord(pos);
            pos += 4;
        }
        if (size - pos <= 42 || word == 0x06054b50 || word != 0x02014b50)
            break;
    }
    Put32At(endBlock, 12, static_cast<std::uint32_t>(directoryAt + delta));
    f.replace(static_cast<std::size_t>(endAt), 18, endBlock);
    return {Kind::Done, f};
}

// Six seeds: one entry; three entries with an extra field, a header comment and an empty name; the
// same three with an archive comment; the same behind 64 random bytes; no entries with a comment;
// and one entry followed by a record of another kind.
std::vector<FixtureArchive> seedArchives()
{
    FixtureLayout commented;
    commented.archiveComment = "a comment";
    FixtureLayout stub;
    stub.prefix = RandomBytes(64, 11);
    FixtureLayout signature;
    signature.afterDirectory = std::string("PK\x05\x05\x04\x00sign", 10);
    const std::vector<FixtureEntry> three = {
        {"a", "1", "", ""}, {"dir/b.txt", "bee", "EXTRA123", "c"}, {"", "", "", ""}};
    return {BuildZip({{"one.txt", "one", "", ""}}), BuildZip(three),
            BuildZip(three, commented),             BuildZip(three, stub),
            BuildZip({}, commented),                BuildZip({{"s", "x", "", ""}}, signature)};
}

// One random change, aimed at the fields the shifter reads as often as at random bytes.
void mutate(std::string& bytes, const FixtureArchive& seed, std::mt19937& random)
{
    const auto pick = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    // Boundary values: 41 and 42 border the fixed part of a central header, 0xFFFF and 0xFFFFFFFF
    // are the ZIP64 marks, and the file size and one less point at the end.
    const std::uint32_t values[] = {0, 1, 4, 41, 42, 0xFFFF, 0xFFFFFFFF,
                                    static_cast<std::uint32_t>(bytes.size()),
                                    static_cast<std::uint32_t>(bytes.size() - 1),
                                    static_cast<std::uint32_t>(random())};
    const std::uint32_t value = values[pick(std::size(values))];
    switch (random() % 6) {
    case 0:
        if (!bytes.empty())
            bytes[pick(bytes.size())] = static_cast<char>(random());
        break;
    // Offsets 28, 30 and 32 of a central header are its name, extra and comment lengths. In the
    // end record, 4 to 10 hold the disk numbers and entry counts, and 20 holds the comment length.
    case 1: { // a length or disk field of a central header or the end record
        std::vector<std::size_t> fields;
        for (const std::size_t h : seed.centralHeaders)
            for (const std::size_t at : {h + 28, h + 30, h + 32})
                fields.push_back(at);
        for (const std::size_t at : {4, 6, 8, 10, 20})
            fields.push_back(seed.endRecord + static_cast<std::size_t>(at));
        // Field positions come from the seed, so after an earlier truncation or insertion they may
        // hit other bytes or lie past the end; the size test skips the latter.
        const std::size_t at = fields[pick(fields.size())];
        if (at + 2 <= bytes.size())
            Put16At(bytes, at, static_cast<std::uint16_t>(value));
        break;
    }
    case 2: { // an offset field
        const std::size_t at = seed.offsetFields[pick(seed.offsetFields.size())];
        if (at + 4 <= bytes.size())
            Put32At(bytes, at, value);
        break;
    }
    case 3:
        bytes.resize(pick(bytes.size() + 1));
        break;
    case 4:
        bytes.insert(pick(bytes.size() + 1),
                     RandomBytes(1 + pick(50), static_cast<std::uint32_t>(random())));
        break;
    case 5: { // a signature planted somewhere
        const char* signatures[] = {"PK\x01\x02", "PK\x03\x04", "PK\x05\x06", "PK\x06\x07"};
        if (bytes.size() >= 4)
            bytes.replace(pick(bytes.size() - 3), 4, signatures[pick(4)], 4);
        break;
    }
    }
}

TEST(ShiftZipOffsetsMutation, AgreesWithTheModelAndLosesNothing)
{
    const std::vector<FixtureArchive> seeds = seedArchives();
    // A fixed seed gives every run the same 4000 mutations, so a reported mutation number can be
    // reproduced.
    std::mt19937 random(20240611);
    const std::int64_t deltas[] = {0, 1, 4096, 0x7FFFFFFF, 0xFFFFFF00LL, -3};
    TempFolder folder;
    const std::string path = folder.file("m.zip");
    const std::string source = folder.file("source.zip");
    const std::string exe = folder.file("m.exe");
    const std::string front = RandomBytes(300, 3);

    for (int i = 0; i < 4000; ++i) {
        const FixtureArchive& seed = seeds[random() % seeds.size()];
        std::string bytes = seed.bytes;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k)
            mutate(bytes, seed, random);
        const std::int64_t delta = deltas[random() % std::size(deltas)];
        WriteFileBytes(path, bytes);

        const ModelResult expected = modelShift(bytes, delta);
        Kind kind = Kind::Done;
        try {
            ShiftZipOffsets(path, delta);
        } catch (const EInvalidOperation&) {
            kind = Kind::InvalidFormat;
        } catch (const EStreamError&) {
            kind = Kind::ReadFailure;
        }
        const std::string after = ReadFileBytes(path);
        ASSERT_EQ(kind, expected.kind) << "mutation " << i;
        if (kind == Kind::Done)
            ASSERT_EQ(after, expected.bytes) << "mutation " << i;
        else
            ASSERT_EQ(after, bytes) << "mutation " << i << ": a failure changed the file";

        // Appended shifted behind other bytes, as into a self-extractor: the same outcome, and
        // nothing of the archive written on a failure.
        WriteFileBytes(source, bytes);
        // The output file first holds only the front bytes, and writing starts at its end. Both
        // streams close at the end of the try block, before the file is read back.
        WriteFileBytes(exe, front);
        Kind appendedKind = Kind::Done;
        try {
            FileStream zip(source, FileStream::Mode::Read);
            FileStream out(exe, FileStream::Mode::ReadWrite);
            out.SetPosition(static_cast<std::int64_t>(front.size()));
            AppendShiftedZip(zip, out, delta);
        } catch (const EInvalidOperation&) {
            appendedKind = Kind::InvalidFormat;
        } catch (const EStreamError&) {
            appendedKind = Kind::ReadFailure;
        }
        ASSERT_EQ(appendedKind, expected.kind) << "mutation " << i << ", appended";
        // A successful append must give exactly the bytes that the in-place shift left in the
        // archive's own file.
        ASSERT_EQ(ReadFileBytes(exe), appendedKind == Kind::Done ? front + after : front)
            << "mutation " << i << ", appended";
    }
}

} // namespace
