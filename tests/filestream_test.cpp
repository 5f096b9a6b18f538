// The file stream: its failures with the texts of each program, exclusive opening, and copying.

#include "exceptions.h"
#include "filestream.h"
#include "runtimetexts.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct OpenCase {
    RuntimeLanguage language;
    FileStream::Mode mode;
    const char* pattern; // the expected message, %s standing for the path
};

class FileStreamOpenTest : public testing::TestWithParam<OpenCase> {
protected:
    void TearDown() override { SetRuntimeLanguage(RuntimeLanguage::English); }
};

TEST_P(FileStreamOpenTest, FailureCarriesTheTextOfTheRunTime)
{
    const OpenCase& c = GetParam();
    SetRuntimeLanguage(c.language);
    TempFolder folder;
    // A missing file for the open modes; a path in a missing folder for creation.
    const std::string path = c.mode == FileStream::Mode::Create ? folder.file("none/new.bin")
                                                                : folder.file("missing.bin");
    std::string expected = c.pattern;
    expected.replace(expected.find("%s"), 2, path);
    try {
        FileStream stream(path, c.mode);
        ADD_FAILURE() << "no failure raised";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(c.mode, FileStream::Mode::Create);
        EXPECT_EQ(e.message(), expected);
    } catch (const EFOpenError& e) {
        EXPECT_NE(c.mode, FileStream::Mode::Create);
        EXPECT_EQ(e.message(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStreamOpenTest,
    testing::Values(
        OpenCase{RuntimeLanguage::English, FileStream::Mode::Read, "Cannot open file %s"},
        OpenCase{RuntimeLanguage::English, FileStream::Mode::ReadWrite, "Cannot open file %s"},
        OpenCase{RuntimeLanguage::English, FileStream::Mode::Create, "Cannot create file %s"},
        OpenCase{RuntimeLanguage::German, FileStream::Mode::Read, "Kann Datei %s nicht öffnen"},
        OpenCase{RuntimeLanguage::German, FileStream::Mode::Create,
                 "Kann Datei %s nicht erstellen"}));

TEST(FileStream, FolderCannotBeOpenedAsAFile)
{
    TempFolder folder;
    EXPECT_THROW(FileStream(folder.path(), FileStream::Mode::Read), EFOpenError);
}

TEST(FileStream, ExclusiveOpeningKeepsOthersOutUntilClosed)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "content");
    {
        FileStream first(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
        EXPECT_THROW(FileStream(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive),
                     EFOpenError);
        // An exclusive creation that fails must not empty the file.
        EXPECT_THROW(FileStream(path, FileStream::Mode::Create, FileStream::Share::Exclusive),
                     EFCreateError);
        FileStream reader(path, FileStream::Mode::Read);
        char bytes[7];
        reader.ReadBuffer(bytes, 7);
        EXPECT_EQ(std::string(bytes, 7), "content");
    }
    EXPECT_EQ(ReadFileBytes(path), "content");
    FileStream again(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
    EXPECT_EQ(again.Size(), 7);
}

TEST(FileStream, ShortReadRaisesReadErrorWithTheRunTimeText)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "abc");
    FileStream stream(path, FileStream::Mode::Read);
    char bytes[4];
    EXPECT_EQ(stream.Read(bytes, 4), 3);
    stream.SetPosition(0);
    try {
        stream.ReadBuffer(bytes, 4);
        ADD_FAILURE() << "no failure raised";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), "Stream read error");
    }
}

TEST(FileStream, WriteToAReadOnlyStreamRaisesWriteError)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "abc");
    FileStream stream(path, FileStream::Mode::Read);
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
    EXPECT_EQ(ReadFileBytes(path), "abc");
}

TEST(FileStream, CreationEmptiesAndCopyAppendsAWholeSource)
{
    TempFolder folder;
    const std::string source = RandomBytes(3 * 1024 * 1024 + 17, 1); // more than one copy block
    WriteFileBytes(folder.file("src.bin"), source);
    WriteFileBytes(folder.file("dst.bin"), std::string(10000, 'o'));
    {
        FileStream destination(folder.file("dst.bin"), FileStream::Mode::Create);
        destination.WriteBuffer("head", 4);
        FileStream input(folder.file("src.bin"), FileStream::Mode::Read);
        input.SetPosition(100); // the copy starts from the source's beginning whatever its position
        destination.CopyFrom(input);
        EXPECT_EQ(destination.Position(), 4 + static_cast<std::int64_t>(source.size()));
    }
    EXPECT_EQ(ReadFileBytes(folder.file("dst.bin")), "head" + source);
}

} // namespace

namespace {

TEST(FileStream, CopyIntoAStreamOpenForReadingRaisesWriteError)
{
    TempFolder folder;
    WriteFileBytes(folder.file("src.bin"), RandomBytes(5000, 2));
    WriteFileBytes(folder.file("dst.bin"), "keep");
    FileStream input(folder.file("src.bin"), FileStream::Mode::Read);
    FileStream destination(folder.file("dst.bin"), FileStream::Mode::Read);
    try {
        destination.CopyFrom(input);
        ADD_FAILURE() << "no failure raised";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.message(), "Stream write error");
    }
    EXPECT_EQ(ReadFileBytes(folder.file("dst.bin")), "keep");
}

} // namespace
