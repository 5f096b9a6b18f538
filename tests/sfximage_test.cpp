// The option block and the composed image: stub, block when due, archive shifted by what stands
// in front of it.

#include "exceptions.h"
#include "filestream.h"
#include "fusevolume.h"
#include "optionblock.h"
#include "replacingfile.h"
#include "runtimetexts.h"
#include "sfximage.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace std::string_literals;

// One option-block case. blockWanted is passed to ComposeSelfExtractor. expectedBlock is both the
// block's bytes and how far the archive moves beyond the stub.
struct BlockCase {
    const char* name;
    SfxOptionTexts texts;
    bool noDialog;
    bool blockWanted;
    std::string expectedBlock; // empty: no block
};

// Each empty field is "@" and a NUL, two bytes. The s suffix keeps the NUL inside the std::string.
std::string emptyFields(int count)
{
    std::string fields;
    for (int i = 0; i < count; ++i)
        fields += "@\0"s;
    return fields;
}

SfxOptionTexts titleOnly(std::string title)
{
    SfxOptionTexts texts;
    texts.title = std::move(title);
    return texts;
}

SfxOptionTexts messageOnly(std::string message)
{
    SfxOptionTexts texts;
    texts.message = std::move(message);
    return texts;
}

// All six texts filled, in the order title, message title, message, command, parameters, default
// folder.
SfxOptionTexts allFields()
{
    return {"Title", "Box", "Hello", "setup.exe", "/q", "C:\\Temp"};
}

// A block is seven fields, each "@text" and a NUL: the six texts, then "@1" for the flag or "@"
// without it. A block is due only if some text has a non-blank character or the flag is set.
// Blanks and line breaks alone give none, but once a block is due every text is kept verbatim.
// With blockWanted false nothing is written. 2000 blanks raise no length error since no block is
// due.
const BlockCase kBlockCases[] = {
    {"no option set", {}, false, true, ""},
    {"flag only, 15 bytes", {}, true, true, emptyFields(6) + "@1\0"s},
    {"title of 8 characters, 22 bytes", titleOnly("Setup 12"), false, true,
     "@Setup 12\0"s + emptyFields(6)},
    {"title of three blanks", titleOnly("   "), false, true, ""},
    {"three blanks and the flag, 18 bytes", titleOnly("   "), true, true,
     "@   \0"s + emptyFields(5) + "@1\0"s},
    {"message of two lines", messageOnly("line one\r\nline two"), false, true,
     emptyFields(2) + "@line one\r\nline two\0"s + emptyFields(4)},
    {"message of line breaks only", messageOnly("\r\n\r\n"), false, true, ""},
    {"title of 300 characters", titleOnly(std::string(300, 'T')), false, true,
     "@" + std::string(300, 'T') + "\0"s + emptyFields(6)},
    {"title with characters of several bytes", titleOnly("Größe"), false, true,
     "@Größe\0"s + emptyFields(6)},
    {"text of blanks kept when another field causes the block",
     {" ", "", "", "run", "", "\t"}, false, true,
     "@ \0"s + emptyFields(2) + "@run\0"s + "@\0"s + "@\t\0"s + "@\0"s},
    {"every field set", allFields(), true, true,
     "@Title\0@Box\0@Hello\0@setup.exe\0@/q\0@C:\\Temp\0@1\0"s},
    {"DOS stub with options", allFields(), true, false, ""},
    {"blank text over 1024 characters, no block", titleOnly(std::string(2000, ' ')), false, true,
     ""},
};

// Names each parameterized case by its description in the test output.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class OptionBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(OptionBlockTest, ImageIsStubBlockAndShiftedArchive)
{
    const BlockCase& c = GetParam();
    // Due and content are checked only for stubs that take a block. For the others the image
    // comparison below must still show no block.
    if (c.blockWanted) {
        EXPECT_EQ(OptionBlockDue(c.texts, c.noDialog), !c.expectedBlock.empty());
        if (!c.expectedBlock.empty()) {
            EXPECT_EQ(OptionBlockOf(c.texts, c.noDialog), c.expectedBlock);
            // The block is 14 bytes of framing (seven "@" and seven NULs), plus the texts' bytes,
            // plus one for the flag's "1". For example, the title "Setup 12" gives 14 + 8 = 22,
            // and the flag alone gives 15. Bytes are counted here, so "Größe" adds 7.
            std::size_t textBytes = c.noDialog ? 1 : 0;
            for (const std::string* text : c.texts.fields())
                textBytes += text->size();
            EXPECT_EQ(c.expectedBlock.size(), 14 + textBytes);
        }
    }

    TempFolder folder;
    const std::string stub = RandomBytes(1500, 5);
    WriteFileBytes(folder.file("stub.bin"), stub);
    const FixtureArchive archive = BuildZip({{"a.txt", "alpha", "", ""}, {"b", "", "", ""}});
    WriteFileBytes(folder.file("a.zip"), archive.bytes);
    {
        FileStream exe(folder.file("a.exe"), FileStream::Mode::Create);
        ComposeSelfExtractor(exe, folder.file("stub.bin"), c.blockWanted, c.texts, c.noDialog,
                             folder.file("a.zip"));
        // Compose must leave the output stream positioned at its end.
        EXPECT_EQ(exe.Position(), exe.Size());
    }
    // The archive's offsets must move by everything in front of it: stub plus block. With no block
    // that is the stub's 1500 bytes alone.
    const std::int64_t delta = static_cast<std::int64_t>(stub.size() + c.expectedBlock.size());
    // The image must be exactly the stub, the block, then the archive as shifted(delta) gives it
    // for that offset.
    EXPECT_EQ(ReadFileBytes(folder.file("a.exe")), stub + c.expectedBlock + archive.shifted(delta));
    EXPECT_EQ(ReadFileBytes(folder.file("a.zip")), archive.bytes) << "the ZIP is only read";
    // Both input files must be closed once compose returns.
    EXPECT_FALSE(IsOpenInThisProcess(folder.file("a.zip")));
    EXPECT_FALSE(IsOpenInThisProcess(folder.file("stub.bin")));
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionBlockTest, testing::ValuesIn(kBlockCases));

// CharacterCount counts UTF-8 characters, not bytes. "Größe" is 7 bytes but 5 characters, and a
// four-byte sequence plus " box" is 5.
TEST(OptionBlock, CountsCharactersNotBytes)
{
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("Größe"), 5u);
    EXPECT_EQ(CharacterCount("\xF0\x9F\x93\xA6 box"), 5u);
}

// field selects one of the six texts, in the order of the array in the test body.
struct TooLongCase {
    RuntimeLanguage language;
    std::size_t field; // 0..5
    std::string text;
    const char* expectedMessage; // nullptr: accepted
};

// Prints the 1-based field number and the character count as the case's name.
void PrintTo(const TooLongCase& c, std::ostream* os)
{
    *os << "field " << c.field + 1 << ", " << CharacterCount(c.text) << " characters";
}

class OptionTextLengthTest : public testing::TestWithParam<TooLongCase> {
protected:
    // Each case sets its own language; TearDown restores English even after a case returns early
    // or fails.
    void TearDown() override { SetRuntimeLanguage(RuntimeLanguage::English); }
};

TEST_P(OptionTextLengthTest, TextOverTheLimitIsRefusedBeforeAnythingIsWritten)
{
    const TooLongCase& c = GetParam();
    SetRuntimeLanguage(c.language);
    SfxOptionTexts texts;
    // Pointers to the six texts let the case's index choose which one receives the long value.
    std::string* fields[] = {&texts.title,      &texts.messageTitle, &texts.message,
                             &texts.command,    &texts.parameters,   &texts.defaultFolder};
    *fields[c.field] = c.text;

    TempFolder folder;
    WriteFileBytes(folder.file("stub.bin"), "STUB");
    const FixtureArchive archive = BuildZip({{"a.txt", "alpha", "", ""}});
    WriteFileBytes(folder.file("a.zip"), archive.bytes);
    FileStream exe(folder.file("a.exe"), FileStream::Mode::Create);
    // The limit is 1024 characters, not bytes. So 1023 x's plus a two-byte character, 1025 bytes,
    // are accepted.
    if (!c.expectedMessage) {
        ComposeSelfExtractor(exe, folder.file("stub.bin"), true, texts, false,
                             folder.file("a.zip"));
        const std::string block = OptionBlockOf(texts, false);
        // The block must follow the four-byte stub directly.
        EXPECT_EQ(ReadFileBytes(folder.file("a.exe")).substr(0, 4 + block.size()), "STUB" + block);
        return;
    }
    try {
        ComposeSelfExtractor(exe, folder.file("stub.bin"), true, texts, false,
                             folder.file("a.zip"));
        ADD_FAILURE() << "no failure raised";
    } catch (const EInvalidOperation& e) {
        // EInvalidOperation is what a refused archive raises. A text over the limit must fail with
        // another Exception so it is not reported as a damaged archive.
        ADD_FAILURE() << "must not look like a damaged archive: " << e.message();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), c.expectedMessage);
    }
    // Nothing, not even the stub, may be written before the length check refuses.
    EXPECT_EQ(exe.Size(), 0);
    EXPECT_EQ(ReadFileBytes(folder.file("a.zip")), archive.bytes);
}

// The last row is 1024 x's and two two-byte characters, 1026 characters, so it is refused.
// Messages name the field in the language set for the case.
const TooLongCase kTooLongCases[] = {
    {RuntimeLanguage::English, 0, std::string(1024, 'x'), nullptr},
    {RuntimeLanguage::English, 5, std::string(1023, 'x') + "\xC3\xA4", nullptr},
    {RuntimeLanguage::English, 0, std::string(1025, 'x'),
     "Self-extractor option \"Title\" is longer than 1024 characters"},
    {RuntimeLanguage::English, 3, std::string(1025, 'x'),
     "Self-extractor option \"Command\" is longer than 1024 characters"},
    {RuntimeLanguage::German, 5, std::string(1030, 'x'),
     "Selbstextraktor-Option \"Standardordner\" ist länger als 1024 Zeichen"},
    {RuntimeLanguage::German, 1, std::string(1024, 'x') + "\xC3\xA4\xC3\xA4",
     "Selbstextraktor-Option \"Meldungstitel\" ist länger als 1024 Zeichen"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionTextLengthTest, testing::ValuesIn(kTooLongCases));

TEST(ComposeSelfExtractor, MissingStubLeavesTheArchiveUntouched)
{
    TempFolder folder;
    const FixtureArchive archive = BuildZip({{"a.txt", "alpha", "", ""}});
    WriteFileBytes(folder.file("a.zip"), archive.bytes);
    FileStream exe(folder.file("a.exe"), FileStream::Mode::Create);
    // A missing stub must raise EFOpenError, and the archive stays as it was.
    EXPECT_THROW(ComposeSelfExtractor(exe, folder.file("missing.bin"), true, allFields(), false,
                                      folder.file("a.zip")),
                 EFOpenError);
    EXPECT_EQ(ReadFileBytes(folder.file("a.zip")), archive.bytes);
}

// The ZIP handed over open, as a temporary copy just filled: read from its start whatever its
// position, and left as it was.
TEST(ComposeSelfExtractor, ZipGivenAsAnOpenStreamIsReadFromItsStart)
{
    TempFolder folder;
    const std::string stub = RandomBytes(2222, 4);
    WriteFileBytes(folder.file("stub.bin"), stub);
    const FixtureArchive archive = BuildZip({{"a.txt", "alpha", "", ""}, {"b", "", "", ""}});
    // Writing leaves the stream's position at the archive's end; compose must still read from
    // offset 0.
    FileStream zip(folder.file("copy"), FileStream::Mode::Create);
    zip.WriteBuffer(archive.bytes.data(), static_cast<std::int64_t>(archive.bytes.size()));
    {
        FileStream exe(folder.file("a.exe"), FileStream::Mode::Create);
        // The overload taking an open stream. blockWanted is false, so allFields() adds nothing
        // and the archive moves by the stub's 2222 bytes only.
        ComposeSelfExtractor(exe, folder.file("stub.bin"), false, allFields(), true, zip);
        EXPECT_EQ(exe.Position(), exe.Size());
    }
    zip.Close();
    const auto delta = static_cast<std::int64_t>(stub.size());
    EXPECT_EQ(ReadFileBytes(folder.file("a.exe")), stub + archive.shifted(delta));
    // The file behind the handed stream must be unchanged by compose.
    EXPECT_EQ(ReadFileBytes(folder.file("copy")), archive.bytes);
}

// A ZIP the shifter refuses: the new EXE, written beside its path, goes with its holder, and the
// ZIP stays byte for byte.
TEST(ComposeSelfExtractor, RefusedZipLeavesNothingAndTheZipAsItWas)
{
    struct Case {
        const char* name;
        std::string zipBytes;
        // The empty file must fail with EStreamError while being read. The other rows must be
        // refused with EInvalidOperation.
        bool readFailure; // else no ZIP
    };
    FixtureArchive zip64 = BuildZip({{"a.txt", "alpha", "", ""}});
    // The first recorded offset field is set to 0xFFFFFFFF, the ZIP64 marker value, which the rows
    // expect compose to refuse.
    Put32At(zip64.bytes, zip64.offsetFields.front(), 0xFFFFFFFF);
    const Case cases[] = {
        {"a letter, no archive", std::string(3000, 'x'), false},
        {"an empty file", "", true},
        {"a ZIP64 offset", zip64.bytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteFileBytes(folder.file("stub.bin"), RandomBytes(5000, 2));
        WriteFileBytes(folder.file("a.zip"), c.zipBytes);
        try {
            // ReplacingFile lives inside the try, so its destructor runs as the exception leaves,
            // before the listing. Without Commit, no EXE may remain.
            ReplacingFile exe(folder.file("a.exe"));
            ComposeSelfExtractor(exe.stream(), folder.file("stub.bin"), false, {}, false,
                                 folder.file("a.zip"));
            ADD_FAILURE() << "no failure raised";
        } catch (const EInvalidOperation&) {
            EXPECT_FALSE(c.readFailure);
        } catch (const EStreamError&) {
            EXPECT_TRUE(c.readFailure);
        }
        EXPECT_EQ(ReadFileBytes(folder.file("a.zip")), c.zipBytes);
        // Only the two inputs may remain: no a.exe and no temporary file beside it.
        EXPECT_EQ(NamesIn(folder.path()), (std::set<std::string>{"a.zip", "stub.bin"}));
    }
}

TEST(ComposeSelfExtractor, FailuresOfTheArchiveCloseStubAndArchive)
{
    struct Case {
        const char* name;
        std::string zipBytes; // empty: the file is missing
        bool held;            // another opening holds the archive
    };
    const Case cases[] = {
        {"missing archive", "", false},
        {"no archive", std::string(100, 'x'), false},
        {"archive held by another opening", BuildZip({{"a", "b", "", ""}}).bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string zip = folder.file("a.zip");
        WriteFileBytes(folder.file("stub.bin"), "STUB");
        if (!c.zipBytes.empty())
            WriteFileBytes(zip, c.zipBytes);
        // A separate descriptor with an exclusive non-blocking flock holds the archive, and
        // compose is expected to fail on it.
        const int holder = c.held ? ::open(zip.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (c.held) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        FileStream exe(folder.file("a.exe"), FileStream::Mode::Create);
        try {
            ComposeSelfExtractor(exe, folder.file("stub.bin"), false, {}, false, zip);
            ADD_FAILURE() << "no failure raised";
        } catch (const Exception&) {
        }
        // The holder is closed before the checks, or it would itself count as an opening of the
        // archive in this process.
        if (holder >= 0)
            ::close(holder);
        EXPECT_FALSE(IsOpenInThisProcess(folder.file("stub.bin")));
        EXPECT_FALSE(IsOpenInThisProcess(zip));
        // For the missing archive there is no file to compare.
        if (!c.zipBytes.empty()) {
            EXPECT_EQ(ReadFileBytes(zip), c.zipBytes);
        }
    }
}

// The image read back before it is put in place: a sound one passes, and every trace a lost or
// mangled write leaves in what the check reads is caught, with a message naming the EXE.
struct ReadBackCase {
    const char* name;
    // Damages the image; the archive stands at archiveAt in it.
    void (*damage)(std::string& image, const FixtureArchive& archive, std::size_t archiveAt);
    // readsBack: CheckImageOnDisk must accept the image. Otherwise it must raise EWriteError.
    bool readsBack;
    bool spanned = false; // the archive's end record names two disks, so it is not shifted
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class CheckImageOnDiskTest : public testing::TestWithParam<ReadBackCase> {};

TEST_P(CheckImageOnDiskTest, CatchesWhatALostWriteLeaves)
{
    const ReadBackCase& c = GetParam();
    FixtureLayout layout;
    // Marking the end record as being on another disk makes the archive spanned. It is then placed
    // unshifted, and the check must still accept it.
    layout.thisDisk = c.spanned ? 1 : 0;
    const FixtureArchive archive = BuildZip(
        {{"a.txt", "alpha", "", ""}, {"b/c.bin", RandomBytes(9000, 3), "", ""}, {"d", "", "", ""}},
        layout);
    const std::string stub = RandomBytes(1500, 6);
    std::string image = stub + (c.spanned ? archive.bytes : archive.shifted(stub.size()));
    c.damage(image, archive, stub.size());
    TempFolder folder;
    const std::string path = folder.file("setup.exe");
    WriteFileBytes(path, image);

    FileStream exe(path, FileStream::Mode::ReadWrite);
    // The position starts at the end, and the check must leave it there.
    exe.SetPosition(exe.Size());
    std::optional<std::string> failure;
    try {
        // The message must name the path given here, not the file the stream was opened on.
        CheckImageOnDisk(exe, "/shown/setup.exe");
    } catch (const EWriteError& e) {
        failure = e.message();
    }
    if (c.readsBack) {
        EXPECT_EQ(failure, std::nullopt);
    } else {
        EXPECT_EQ(failure,
                  "The file /shown/setup.exe did not read back from the disk as it was written");
    }
    EXPECT_EQ(exe.Position(), exe.Size());
    exe.Close();
    // The file must be byte for byte the damaged image; the check only reads.
    EXPECT_EQ(ReadFileBytes(path), image) << "the check only reads";
}

const ReadBackCase kReadBackCases[] = {
    {"sound", [](std::string&, const FixtureArchive&, std::size_t) {}, true},
    {"end record gone",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Zeroes the end record's signature, so no end record is found.
         Put32At(image, at + archive.endRecord, 0);
     },
     false},
    {"end record with the directory offset not shifted",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Offset 16 of the end record holds the directory's start. Restoring the unshifted value
         // points it stub.size() bytes too early.
         const std::size_t field = archive.endRecord + 16;
         Put32At(image, at + field, Get32At(archive.bytes, field));
     },
     false},
    {"a directory record mangled",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Overwrites the second directory record's signature.
         Put32At(image, at + archive.centralHeaders[1], 0x12345678);
     },
     false},
    {"the last directory record's name length changed",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Offset 28 of a directory record is the name length. Changing the last record's length
         // makes it run past the directory's end.
         Put16At(image, at + archive.centralHeaders[2] + 28, 40);
     },
     false},
    {"a local header not where the directory says",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Offset 42 of a directory record is its local header's offset; the unshifted value
         // points too early.
         const std::size_t field = archive.centralHeaders[1] + 42;
         Put32At(image, at + field, Get32At(archive.bytes, field));
     },
     false},
    {"a local header mangled",
     [](std::string& image, const FixtureArchive& archive, std::size_t at) {
         // Reads the third entry's local header offset from the unshifted archive, then zeroes
         // that header's signature in the image.
         const std::size_t local = Get32At(archive.bytes, archive.centralHeaders[2] + 42);
         Put32At(image, at + local, 0);
     },
     false},
    {"the end cut off",
     [](std::string& image, const FixtureArchive&, std::size_t) {
         // Cutting 12 bytes truncates the end record, which is 22 bytes without a comment.
         image.resize(image.size() - 12);
     },
     false},
    {"an end record naming two disks, not shifted",
     [](std::string&, const FixtureArchive&, std::size_t) {}, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CheckImageOnDiskTest, testing::ValuesIn(kReadBackCases));

// A FAT card through fusefat, which mangles writes into a file's written bytes: the image is
// composed there as the programs compose it, and read back. The archive's directory lies inside
// the file's last cluster of 2 KiB, not at its start, where the offsets written back into it go
// astray (as with Quillbox's own EXEs of a few entries). The check must say what the outside
// readers find in the file as the card holds it.
TEST(CheckImageOnDisk, OnAFatCardAgreesWithTheOutsideReaders)
{
    // A FAT file system mounted through FUSE. The test is skipped where it cannot be mounted.
    FuseVolume card(FuseFileSystem::Fat);
    SKIP_WITHOUT_FUSE_VOLUME(card);
    for (const char* tool : {"unzip", "7z"})
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    // The stub lies in the program folder, the ZIP and the EXE on the card.
    TempFolder program;
    const std::string stub = program.file("stub.bin");
    const std::string zip = card.path() + "/in.zip";
    const std::string exePath = card.path() + "/setup.exe";
    WriteFileBytes(stub, RandomBytes(84848, 4));
    const FixtureArchive archive = BuildZip({{"a.txt", "alpha", "", ""},
                                             {"b.bin", RandomBytes(300190, 5), "", ""},
                                             {"c.txt", "three", "", ""}});
    // Pins the layout described above. The first directory record starts 129 bytes into a
    // 2048-byte cluster, not at its start. Changing the stub or entry sizes moves it.
    ASSERT_EQ((84848 + archive.centralHeaders.front()) % 2048, 129u);
    WriteFileBytes(zip, archive.bytes);
    bool readsBack = true;
    {
        ReplacingFile exe(exePath);
        ComposeSelfExtractor(exe.stream(), stub, false, {}, false, zip);
        try {
            CheckImageOnDisk(exe.stream(), exePath);
        } catch (const EWriteError&) {
            readsBack = false;
        }
        exe.Commit(); // put in place either way, for the readers
    }
    // What the card holds, not what this process wrote.
    const int fd = ::open(exePath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    std::string output;
    const bool unzipReads = RunCommand("unzip -tq " + ShellQuoted(exePath), &output) == 0;
    const bool sevenZipReads = RunCommand("7z t -tzip " + ShellQuoted(exePath), &output) == 0;
    // The check's verdict must match the readers: it passes exactly when both unzip and 7z accept
    // the file.
    EXPECT_EQ(readsBack, unzipReads && sevenZipReads) << output;
    // Records in the test report whether the image read back whole.
    RecordProperty("read back", readsBack ? "whole" : "not as written");
}

} // namespace
