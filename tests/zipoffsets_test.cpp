// The offset shifter over small archives built in the test: each case states the failure, or the
// exact bytes afterwards (unchanged, or shifted with every other byte equal).

#include "exceptions.h"
#include "filestream.h"
#include "runtimetexts.h"
#include "zipfixture.h"
#include "zipoffsets.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <tuple>

namespace {

// Unchanged means the call returns without error and the file keeps its bytes. In the appended
// placement, the archive is then copied unshifted.
enum class Outcome { Shifted, Unchanged, ReadFailure, InvalidFormat };

// make builds the archive afresh for each placement, and delta is what the shifter adds to every
// offset.
struct ShiftCase {
    const char* name;
    std::function<FixtureArchive()> make;
    std::int64_t delta;
    Outcome outcome;
};

// Only the bytes are set. Every case built this way ends in a failure, where the file is compared
// with the bytes themselves.
FixtureArchive raw(std::string bytes)
{
    FixtureArchive archive;
    archive.bytes = std::move(bytes);
    return archive;
}

const std::string kLocalSig("PK\x03\x04", 4);
const std::string kEndSig("PK\x05\x06", 4);

// The second entry's data holds zero bytes, so its length is given explicitly, and it carries a
// header comment.
std::vector<FixtureEntry> twoEntries()
{
    return {{"a.txt", "alpha\n", "", ""}, {"sub/b.bin", std::string("\0\1\2\3", 4), "", "note"}};
}

// The extra field of the last central header is stretched by `beyond` bytes past the end of the
// file, swallowing the end record.
FixtureArchive extraToEnd(std::size_t beyond)
{
    FixtureArchive a = BuildZip({{"x.txt", "x", "", ""}});
    const std::size_t header = a.centralHeaders.back();
    // 46 is the fixed size of a central header and 5 the length of the name x.txt. The length at
    // header + 30 then runs from there to the file's end plus beyond, so the extra field swallows
    // the end record, which the backward search still finds.
    const std::size_t extraAt = header + 46 + 5;
    Put16At(a.bytes, header + 30, static_cast<std::uint16_t>(a.bytes.size() - extraAt + beyond));
    return a;
}

FixtureArchive withComment(std::size_t length)
{
    FixtureLayout layout;
    // With 65517, the end record's 22 bytes and the comment take 65539 bytes, three more than 64
    // KiB; with 65535 they take 65557.
    layout.archiveComment = std::string(length, 'c');
    return BuildZip(twoEntries(), layout);
}

// Three bytes cannot hold a four-byte signature. Local signatures to the end are stepped over four
// at a time until fewer than four bytes remain. An end signature with 17 bytes behind it lacks one
// of the 18 its record needs.
const ShiftCase kCases[] = {
    {"empty file", [] { return raw(""); }, 100, Outcome::ReadFailure},
    {"one byte", [] { return raw("P"); }, 100, Outcome::ReadFailure},
    {"three bytes", [] { return raw("PK\x05"); }, 100, Outcome::ReadFailure},
    {"local signature only", [] { return raw(kLocalSig); }, 100, Outcome::ReadFailure},
    {"local signature and 3 bytes", [] { return raw(kLocalSig + "abc"); }, 100,
     Outcome::ReadFailure},
    {"local signatures to the end", [] { return raw(kLocalSig + kLocalSig + "ab"); }, 100,
     Outcome::ReadFailure},
    {"end signature only", [] { return raw(kEndSig); }, 100, Outcome::ReadFailure},
    {"no end signature", [] { return raw(std::string(100, 'x')); }, 100, Outcome::InvalidFormat},
    {"end signature in the last 4 bytes", [] { return raw(std::string(30, 'x') + kEndSig); }, 100,
     Outcome::InvalidFormat},
    {"end signature with 17 bytes behind",
     [] { return raw("abcd" + kEndSig + std::string(17, '\0')); }, 100, Outcome::ReadFailure},
    {"two entries", [] { return BuildZip(twoEntries()); }, 1234, Outcome::Shifted},
    {"delta of 0", [] { return BuildZip(twoEntries()); }, 0, Outcome::Shifted},
    {"one entry, large delta", [] { return BuildZip({{"a", "b", "", ""}}); }, 0x7FFF0000,
     Outcome::Shifted},
    {"archive comment", [] { return withComment(40); }, 77, Outcome::Shifted},
    {"comment holding the end signature",
     [] {
         // The backward search meets this copy of the signature first. Only 10 bytes follow it,
         // fewer than the 18 an end record needs.
         FixtureLayout layout;
         layout.archiveComment = "note " + kEndSig + "0123456789";
         return BuildZip(twoEntries(), layout);
     },
     77, Outcome::ReadFailure},
    {"longest comment, read over two blocks", [] { return withComment(65535); }, 5,
     Outcome::Shifted},
    {"end record straddling two read blocks", [] { return withComment(65517); }, 5,
     Outcome::Shifted},
    {"no entries", [] { return BuildZip({}); }, 100, Outcome::InvalidFormat},
    {"two different disks",
     [] {
         // Differing disk numbers stop the shifter before any offset is read.
         FixtureLayout layout;
         layout.thisDisk = 0;
         layout.directoryDisk = 1;
         return BuildZip(twoEntries(), layout);
     },
     100, Outcome::Unchanged},
    {"equal disk numbers other than 0",
     [] {
         // Only the equality of the two disk numbers matters, not their value.
         FixtureLayout layout;
         layout.thisDisk = 3;
         layout.directoryDisk = 3;
         return BuildZip(twoEntries(), layout);
     },
     100, Outcome::Shifted},
    {"archive behind a stub",
     [] {
         // The archive does not start at its file's first byte here, yet the expected bytes are
         // still every offset raised by the delta.
         FixtureLayout layout;
         layout.prefix = RandomBytes(3000, 7);
         return BuildZip(twoEntries(), layout);
     },
     64, Outcome::Shifted},
    // Directories read in blocks of 64 KiB: headers of 56 bytes behind one of 84 put the offset
    // of header 1169 two bytes before the first block's end, so it spans two blocks.
    {"offset across the end of a read block",
     [] {
         // Header 0 takes 46 + 38 = 84 bytes and each ten-digit name adds 56. So header 1169
         // starts at 84 + 1168 * 56 = 65492, and its offset field starts at 65534, spanning the 64
         // KiB mark.
         std::vector<FixtureEntry> entries{{std::string(38, 'a'), "x", "", ""}};
         for (int i = 1; i < 1200; ++i) {
             std::string name = std::to_string(1000000000 + i);
             entries.push_back({name, "x", "", ""});
         }
         const FixtureArchive archive = BuildZip(entries);
         EXPECT_EQ(archive.centralHeaders[1169] + 42 - archive.centralHeaders[0], 65534u);
         return archive;
     },
     4097, Outcome::Shifted},
    {"empty name and a name over 255 bytes",
     [] { return BuildZip({{"", "e", "", ""}, {std::string(300, 'n'), "long", "", ""}}); }, 9,
     Outcome::Shifted},
    {"extra field and comment on a header",
     [] { return BuildZip({{"a", "1", std::string(12, 'E'), "cmt"}, {"b", "2", "", ""}}); }, 9,
     Outcome::Shifted},
    {"extra field reaching the end of the file", [] { return extraToEnd(0); }, 9,
     Outcome::Shifted},
    {"extra field running past the end of the file", [] { return extraToEnd(1); }, 9,
     Outcome::Shifted},
    {"name running past the end of the file",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         // A name running past the end fails to read, unlike an extra field or comment, which only
         // end the walk.
         Put16At(a.bytes, a.centralHeaders.back() + 28, 60000);
         return a;
     },
     9, Outcome::ReadFailure},
    {"directory offset behind the end of the file",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         // offsetFields.back() is the directory offset in the end record.
         Put32At(a.bytes, a.offsetFields.back(), 0x00100000);
         return a;
     },
     9, Outcome::ReadFailure},
    {"directory offset not at a central header",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         // Offset 1 lands inside the first local header, where no central signature stands.
         Put32At(a.bytes, a.offsetFields.back(), 1);
         return a;
     },
     9, Outcome::InvalidFormat},
    {"fewer than 42 bytes behind the first header",
     [] {
         // Four filler bytes come first, then a central signature at 4 and six bytes, then an end
         // record whose directory offset at bytes.size() + 16 is set to 4. The file is 36 bytes,
         // but the 42 fixed bytes from 8 would reach 50.
         std::string bytes = "xxxxPK\x01\x02" + std::string(6, 'y');
         FixtureArchive a = raw(bytes + kEndSig + std::string(18, '\0'));
         Put32At(a.bytes, bytes.size() + 16, 4);
         return a;
     },
     9, Outcome::ReadFailure},
    // A record of another kind behind the directory ends the walk and is left as it is.
    {"digital signature behind the directory",
     [] {
         FixtureLayout layout;
         // The signature after the last header is not a central one, so the walk ends and this
         // record keeps its bytes.
         layout.afterDirectory = std::string("PK\x05\x05\x30\x00", 6) + std::string(48, 'S');
         return BuildZip(twoEntries(), layout);
     },
     500, Outcome::Shifted},
    // ZIP64 marks and offsets that would wrap are refused before anything is written.
    {"ZIP64 entry count in the end record",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         // endRecord + 10 is the total entry count, and 0xFFFF marks it as held in a ZIP64 record.
         Put16At(a.bytes, a.endRecord + 10, 0xFFFF);
         return a;
     },
     9, Outcome::InvalidFormat},
    {"ZIP64 directory offset in the end record",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         Put32At(a.bytes, a.offsetFields.back(), 0xFFFFFFFF);
         return a;
     },
     9, Outcome::InvalidFormat},
    {"ZIP64 locator in front of the end record",
     [] {
         FixtureLayout layout;
         // Placed right before the end record, the locator's signature stands exactly 24 bytes
         // before the end record's body, where the shifter looks for it.
         layout.afterDirectory = std::string("PK\x06\x07", 4) + std::string(16, '\0');
         return BuildZip(twoEntries(), layout);
     },
     9, Outcome::InvalidFormat},
    {"ZIP64 local-header offset in a central header",
     [] {
         FixtureArchive a = BuildZip(twoEntries());
         // offsetFields.front() is the first central header's local-header offset.
         Put32At(a.bytes, a.offsetFields.front(), 0xFFFFFFFF);
         return a;
     },
     9, Outcome::InvalidFormat},
    {"directory offset that would pass 4 GiB", [] { return BuildZip(twoEntries()); },
     0xFFFFFFFFLL - 20, Outcome::InvalidFormat},
    {"delta that would make an offset negative", [] { return BuildZip(twoEntries()); }, -1,
     Outcome::InvalidFormat},
};

// Lets gtest print a case by its name rather than by the bytes of the struct.
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

// Where the archive stands: a file of its own, shifted through its name, or copied into an open
// file behind other bytes, as into a self-extractor, and shifted there, or appended shifted to
// such a file from a file of its own. The bytes in front look like an end record and a central
// header, so a look outside the archive would show.
enum class Where { OwnFile, BehindOtherBytes, AppendedBehindOtherBytes };
// A central signature with its 42 fixed bytes and an end signature with its 18 are followed by 500
// random bytes.
const std::string kFront = "PK\x01\x02" + std::string(42, '\0') + kEndSig + std::string(18, '\0') +
                           RandomBytes(500, 11);

class ShiftZipOffsetsTest : public testing::TestWithParam<std::tuple<ShiftCase, Where>> {};

TEST_P(ShiftZipOffsetsTest, RaisesOrShiftsExactly)
{
    const auto& [c, where] = GetParam();
    const FixtureArchive archive = c.make();
    TempFolder folder;
    const std::string path = folder.file("a.zip");
    const std::string front = where == Where::OwnFile ? std::string() : kFront;
    const bool appended = where == Where::AppendedBehindOtherBytes;
    const std::string source = folder.file("source.zip");
    // Appended, the archive lives alone in source and the target holds only the front bytes.
    // Otherwise the target holds front and archive together, with front empty for the archive's
    // own file.
    WriteFileBytes(appended ? source : path, appended ? archive.bytes : front + archive.bytes);
    if (appended)
        WriteFileBytes(path, front);
    const auto shift = [&, where = where] {
        if (where == Where::OwnFile) {
            ShiftZipOffsets(path, c.delta);
            return;
        }
        if (where == Where::AppendedBehindOtherBytes) {
            FileStream zip(source, FileStream::Mode::Read);
            FileStream out(path, FileStream::Mode::ReadWrite);
            // Writing starts behind the front bytes, and the shifter must leave the position at
            // the end of what it wrote.
            out.SetPosition(out.Size());
            AppendShiftedZip(zip, out, c.delta);
            EXPECT_EQ(out.Position(), out.Size());
            out.Close();
            return;
        }
        FileStream file(path, FileStream::Mode::ReadWrite);
        // The archive's start within the open file is passed in. The expected bytes equal those
        // for its own file, so offsets count from that start.
        ShiftZipOffsets(file, static_cast<std::int64_t>(front.size()), c.delta);
        file.Close();
    };

    switch (c.outcome) {
    case Outcome::Shifted:
        shift();
        EXPECT_EQ(ReadFileBytes(path), front + archive.shifted(c.delta));
        return;
    case Outcome::Unchanged:
        shift();
        // Appended, an unchanged archive is still copied behind the front bytes, unshifted.
        if (appended) {
            EXPECT_EQ(ReadFileBytes(path), front + archive.bytes);
            return;
        }
        break;
    case Outcome::ReadFailure:
        try {
            shift();
            ADD_FAILURE() << "no failure raised";
        } catch (const EFOpenError& e) {
            ADD_FAILURE() << "open failure: " << e.message();
        } catch (const EStreamError& e) {
            // Read failures carry a fixed German text whatever the runtime language.
            EXPECT_EQ(e.message(), "Fehler beim Lesen der ZIP-Datei");
        }
        break;
    case Outcome::InvalidFormat:
        try {
            shift();
            ADD_FAILURE() << "no failure raised";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.message(), "Ungültiges ZIP-Dateiformat!");
        }
        break;
    }
    // Appended, nothing is written unless the whole archive is.
    EXPECT_EQ(ReadFileBytes(path), appended ? front : front + archive.bytes)
        << "the file must stay unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftZipOffsetsTest,
    testing::Combine(testing::ValuesIn(kCases),
                     testing::Values(Where::OwnFile, Where::BehindOtherBytes,
                                     Where::AppendedBehindOtherBytes)),
    [](const testing::TestParamInfo<std::tuple<ShiftCase, Where>>& info) {
        // gtest names allow only letters, digits and underscores, so "one byte" becomes
        // "one_byte", and each placement but its own file adds a suffix.
        std::string name;
        for (const char* p = std::get<0>(info.param).name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        switch (std::get<1>(info.param)) {
        case Where::OwnFile:
            return name;
        case Where::BehindOtherBytes:
            return name + "_BehindOtherBytes";
        case Where::AppendedBehindOtherBytes:
            break;
        }
        // The appended placement breaks out of the switch to here, so every path returns a name.
        return name + "_Appended";
    });

TEST(ShiftZipOffsets, ShiftedArchiveBehindItsPrefixReadsWithOutsideTools)
{
    for (const char* tool : {"unzip", "python3"})
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    TempFolder folder;
    const FixtureArchive archive = BuildZip(twoEntries());
    const std::string stub = RandomBytes(777, 3);
    const std::string path = folder.file("a.zip");
    WriteFileBytes(path, archive.bytes);
    // The archive is shifted in its own file by the stub's length and only then put behind the
    // stub, so its offsets match their place in a.exe. unzip reports extra bytes when they do not.
    ShiftZipOffsets(path, static_cast<std::int64_t>(stub.size()));
    const std::string exe = folder.file("a.exe");
    WriteFileBytes(exe, stub + ReadFileBytes(path));
    std::string output;
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuoted(exe), &output), 0) << output;
    EXPECT_EQ(output.find("extra bytes"), std::string::npos) << output;
    // testzip returns None when every entry's CRC matches. A True exit status makes the exit code
    // 1.
    const std::string script =
        "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "sys.exit(z.testzip() is not None or z.read('a.txt') != b'alpha\\n')";
    EXPECT_EQ(RunCommand("python3 -c " + ShellQuoted(script) + " " + ShellQuoted(exe), &output), 0)
        << output;
}

TEST(ShiftZipOffsets, RefusesArchiveMadeWithZip64ByZip)
{
    if (!HaveTool("zip"))
        GTEST_SKIP() << "zip is not installed";
    TempFolder folder;
    WriteFileBytes(folder.file("in.txt"), "some text\n");
    const std::string path = folder.file("z64.zip");
    std::string output;
    // The -fz option makes zip write ZIP64 records even for this small file.
    ASSERT_EQ(RunCommand("cd " + ShellQuoted(folder.path()) + " && zip -q -fz z64.zip in.txt",
                         &output),
              0)
        << output;
    const std::string before = ReadFileBytes(path);
    // Refused, and nothing is written.
    EXPECT_THROW(ShiftZipOffsets(path, 4096), EInvalidOperation);
    EXPECT_EQ(ReadFileBytes(path), before);
}

struct OpenFailureCase {
    RuntimeLanguage language;
    const char* pattern;
};

class ShiftOpenFailureTest : public testing::TestWithParam<OpenFailureCase> {
protected:
    // Resets the language after each case, so later tests start from English.
    void TearDown() override { SetRuntimeLanguage(RuntimeLanguage::English); }
};

TEST_P(ShiftOpenFailureTest, MissingFileRaisesTheOpenFailureOfTheRunTime)
{
    SetRuntimeLanguage(GetParam().language);
    TempFolder folder;
    const std::string path = folder.file("missing.zip");
    try {
        ShiftZipOffsets(path, 10);
        ADD_FAILURE() << "no failure raised";
    } catch (const EFOpenError& e) {
        std::string expected = GetParam().pattern;
        // The path replaces the %s of the pattern, giving for instance "Cannot open file "
        // followed by the path.
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(e.message(), expected);
    }
}

TEST_P(ShiftOpenFailureTest, FileHeldByAnotherOpeningIsNotTouched)
{
    SetRuntimeLanguage(GetParam().language);
    TempFolder folder;
    const std::string path = folder.file("held.zip");
    const FixtureArchive archive = BuildZip(twoEntries());
    WriteFileBytes(path, archive.bytes);
    // A separate descriptor holds an exclusive, non-blocking flock. The shifter's own opening must
    // fail with EFOpenError while it is held, and succeed once close releases it.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(ShiftZipOffsets(path, 10), EFOpenError);
    ::close(holder);
    EXPECT_EQ(ReadFileBytes(path), archive.bytes);
    // Released again, and the shifter has not kept the file open.
    ShiftZipOffsets(path, 10);
    EXPECT_EQ(ReadFileBytes(path), archive.shifted(10));
    EXPECT_FALSE(IsOpenInThisProcess(path));
}

INSTANTIATE_TEST_SUITE_P(Languages, ShiftOpenFailureTest,
                         testing::Values(OpenFailureCase{RuntimeLanguage::English,
                                                         "Cannot open file %s"},
                                         OpenFailureCase{RuntimeLanguage::German,
                                                         "Kann Datei %s nicht öffnen"}));

TEST(ShiftZipOffsets, FormatTextsAreGermanInBothPrograms)
{
    // The runtime language is English, yet the invalid-format text stays German, unlike the
    // open-failure text, which follows the language.
    SetRuntimeLanguage(RuntimeLanguage::English);
    TempFolder folder;
    const std::string path = folder.file("x.zip");
    // Fifty bytes with no end signature give an invalid format.
    WriteFileBytes(path, std::string(50, 'x'));
    try {
        ShiftZipOffsets(path, 1);
        ADD_FAILURE() << "no failure raised";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.message(), "Ungültiges ZIP-Dateiformat!");
    }
}

} // namespace
