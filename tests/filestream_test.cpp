// The file stream: its failures with the texts of each program, exclusive opening, and copying.

#include "exceptions.h"
#include "filestream.h"
#include "fusevolume.h"
#include "support/filesizelimit.h"
#include "support/pipewatchdog.h"
#include "runtimetexts.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// Calls of the kernel's copy, counted.
namespace {
// Counts the calls that pass through __wrap_copy_file_range, so a test can tell whether the stream
// used the kernel's copy.
int g_kernelCopies = 0;
}

// The __wrap_/__real_ pair follows the GNU linker's --wrap convention. When the test is linked
// that way, each copy_file_range call lands in the wrapper, which counts it and forwards the
// arguments unchanged.
extern "C" ssize_t __real_copy_file_range(int, off_t*, int, off_t*, size_t, unsigned);
extern "C" ssize_t __wrap_copy_file_range(int in, off_t* inAt, int out, off_t* outAt,
                                          size_t count, unsigned flags)
{
    ++g_kernelCopies;
    return __real_copy_file_range(in, inAt, out, outAt, count, flags);
}

namespace {

struct OpenCase {
    RuntimeLanguage language;
    FileStream::Mode mode;
    // The pattern must contain "%s", because the test replaces the position find returns without
    // checking it.
    const char* pattern; // the expected message, %s standing for the path
};

class FileStreamOpenTest : public testing::TestWithParam<OpenCase> {
protected:
    // Resets the language after each case, so later tests expect English texts.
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
    // For example, "Cannot open file %s" becomes "Cannot open file " followed by the path.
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
    // A folder is refused even though it opens for reading at the system level.
    EXPECT_THROW(FileStream(folder.path(), FileStream::Mode::Read), EFOpenError);
}

// Only a plain file is opened, at once: a pipe would keep the open waiting for a writer, and a
// device or a socket is no file to copy or write. Each is refused with the open failure's text
// and stays what it was.
TEST(FileStream, OnlyAPlainFileIsOpenedAndNothingWaits)
{
    struct Case {
        const char* what;
        std::string path;
        std::string pipe; // the pipe the open would wait on, if any
    };
    TempFolder folder;
    const std::string pipe = folder.file("pipe");
    // A named pipe. An ordinary open of it for reading would wait until a writer came.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // A link to the pipe, so refusing pipes must also hold when the open follows a link.
    std::filesystem::create_symlink(pipe, folder.file("link"));
    const std::string socketPath = folder.file("socket");
    // Binding a Unix socket leaves a socket entry at socketPath. snprintf cuts the path to fit
    // sun_path.
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(folder.file("folder"));
    const Case cases[] = {
        {"pipe", pipe, pipe},
        {"link to a pipe", folder.file("link"), pipe},
        {"socket", socketPath, ""},
        {"device", "/dev/null", ""},
        {"folder", folder.file("folder"), ""},
    };
    for (const Case& c : cases) {
        for (const auto mode : {FileStream::Mode::Read, FileStream::Mode::ReadWrite,
                                FileStream::Mode::Create}) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(int(mode)));
            // The entry's type is read without following links, so the check after the open shows
            // that no mode, Create included, replaced it with a file.
            const auto type = std::filesystem::symlink_status(c.path).type();
            std::string message;
            {
                // Armed only for the two pipe cases. fired() then tells whether the open waited on
                // the pipe.
                std::optional<PipeWatchdog> watchdog;
                if (!c.pipe.empty())
                    watchdog.emplace(c.pipe);
                try {
                    FileStream stream(c.path, mode, FileStream::Share::Exclusive);
                } catch (const EStreamError& e) {
                    message = e.message();
                }
                if (watchdog) {
                    EXPECT_FALSE(watchdog->fired()) << "the open waited on the pipe";
                }
            }
            // The link case reports the link's own path, not the pipe it leads to.
            EXPECT_EQ(message, (mode == FileStream::Mode::Create ? "Cannot create file "
                                                                 : "Cannot open file ") +
                                   c.path);
            EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), type);
        }
    }
    ::close(socketFd);
}

TEST(FileStream, ExclusiveOpeningKeepsOthersOutUntilClosed)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "content");
    {
        // Holds the exclusive opening for the whole block.
        FileStream first(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
        EXPECT_THROW(FileStream(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive),
                     EFOpenError);
        // An exclusive creation that fails must not empty the file.
        EXPECT_THROW(FileStream(path, FileStream::Mode::Create, FileStream::Share::Exclusive),
                     EFCreateError);
        // An opening without Exclusive still reads while the exclusive one is held.
        FileStream reader(path, FileStream::Mode::Read);
        char bytes[7];
        reader.ReadBuffer(bytes, 7);
        EXPECT_EQ(std::string(bytes, 7), "content");
    }
    EXPECT_EQ(ReadFileBytes(path), "content");
    // Closing the first stream released its hold, so a new exclusive opening succeeds.
    FileStream again(path, FileStream::Mode::ReadWrite, FileStream::Share::Exclusive);
    EXPECT_EQ(again.Size(), 7);
}

// Refused because another opening holds the lock (an Add of the compression module writing the
// archive, say): the message says so, in the run time's language, for opening and creating.
TEST(FileStream, ExclusiveOpeningRefusedByAnotherHolderSaysWhy)
{
    struct Case {
        RuntimeLanguage language;
        FileStream::Mode mode;
        const char* pattern; // %s stands for the path
    };
    // A refused Create gives the open text with its reason, not the create text.
    const Case cases[] = {
        {RuntimeLanguage::English, FileStream::Mode::Read,
         "Cannot open file %s: another program is writing to it"},
        {RuntimeLanguage::English, FileStream::Mode::Create,
         "Cannot open file %s: another program is writing to it"},
        {RuntimeLanguage::German, FileStream::Mode::ReadWrite,
         "Kann Datei %s nicht öffnen: ein anderes Programm schreibt gerade hinein"},
    };
    TempFolder folder;
    const std::string path = folder.file("f.zip");
    WriteFileBytes(path, "content");
    // The holder opens only for reading, yet its exclusive opening still refuses the openings
    // below.
    FileStream holder(path, FileStream::Mode::Read, FileStream::Share::Exclusive);
    for (const Case& c : cases) {
        SetRuntimeLanguage(c.language);
        std::string expected = c.pattern;
        expected.replace(expected.find("%s"), 2, path);
        try {
            FileStream stream(path, c.mode, FileStream::Share::Exclusive);
            ADD_FAILURE() << "no failure raised";
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    SetRuntimeLanguage(RuntimeLanguage::English);
    // The refused Create did not empty the file.
    EXPECT_EQ(ReadFileBytes(path), "content");
}

TEST(FileStream, ShortReadRaisesReadErrorWithTheRunTimeText)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "abc");
    FileStream stream(path, FileStream::Mode::Read);
    char bytes[4];
    // Read returns the count it got, 3 of 4, without raising.
    EXPECT_EQ(stream.Read(bytes, 4), 3);
    // Rewinds, because the Read above moved the position to the end.
    stream.SetPosition(0);
    try {
        // ReadBuffer needs every byte asked for, so 3 of 4 raises EReadError.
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
    // The refused write leaves the file's bytes untouched.
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
    EXPECT_EQ(ReadFileBytes(path), "abc");
}

TEST(FileStream, CreationEmptiesAndCopyAppendsAWholeSource)
{
    TempFolder folder;
    // 3 MiB plus 17 bytes, so the copy takes more than one block and ends part way through a
    // block.
    const std::string source = RandomBytes(3 * 1024 * 1024 + 17, 1); // more than one copy block
    WriteFileBytes(folder.file("src.bin"), source);
    // Ten thousand bytes already in the destination show that Create empties it.
    WriteFileBytes(folder.file("dst.bin"), std::string(10000, 'o'));
    {
        FileStream destination(folder.file("dst.bin"), FileStream::Mode::Create);
        destination.WriteBuffer("head", 4);
        FileStream input(folder.file("src.bin"), FileStream::Mode::Read);
        input.SetPosition(100); // the copy starts from the source's beginning whatever its position
        destination.CopyFrom(input);
        // The position ends after the head and the whole source: 4 + 3145745.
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
    // The destination is open only for reading, so the copy must raise before writing and leave
    // "keep".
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

namespace {

// The descriptor this process holds on path, or -1. Closing it under a stream makes the stream's
// own close, fsync and fstat fail the way a lost file system would.
int descriptorOf(const std::string& path)
{
    // weakly_canonical gives the absolute, resolved path the /proc/self/fd links point to, so a
    // plain string compare can match them.
    const std::string wanted = std::filesystem::weakly_canonical(path).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code form skips an entry that can no longer be read instead of throwing.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string() == wanted)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

void pullDescriptor(const std::string& path)
{
    // The stream keeps its now stale descriptor number, so its later calls on it fail.
    const int fd = descriptorOf(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::close(fd), 0);
}

struct CloseCase {
    const char* name;
    FileStream::Mode mode;
    bool write;
    bool raises;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FileStreamCloseTest : public testing::TestWithParam<CloseCase> {};

TEST_P(FileStreamCloseTest, FailingCloseRaisesWriteErrorOnlyAfterWriting)
{
    const CloseCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    WriteFileBytes(path, "old");
    // Opened on the existing file "old" in the case's mode.
    FileStream stream(path, c.mode);
    if (c.write)
        stream.WriteBuffer("new", 3);
    pullDescriptor(path);
    try {
        // Close raises EWriteError only after a write. A stream that was only read, or never
        // written, closes quietly even though its descriptor is gone.
        stream.Close();
        EXPECT_FALSE(c.raises) << "no failure raised";
    } catch (const EWriteError& e) {
        EXPECT_TRUE(c.raises) << "raised without a write";
        EXPECT_EQ(e.message(), "Stream write error");
    }
    // The stream counts as closed even when Close raised.
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_NO_THROW(stream.Close()); // released once, whatever the outcome
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStreamCloseTest,
    testing::Values(CloseCase{"written", FileStream::Mode::ReadWrite, true, true},
                    CloseCase{"created", FileStream::Mode::Create, true, true},
                    CloseCase{"only read", FileStream::Mode::Read, false, false},
                    CloseCase{"open for writing, nothing written", FileStream::Mode::ReadWrite,
                              false, false}),
    [](const testing::TestParamInfo<CloseCase>& info) {
        // Every character other than a letter or digit becomes '_', since test names take only
        // those. For example, "only read" becomes "only_read".
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// After a write, Close would raise (see the "created" case), but leaving the scope must not throw.
TEST(FileStream, DestructorClosesSilentlyAfterAFailingClose)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    EXPECT_NO_THROW({
        FileStream stream(path, FileStream::Mode::Create);
        stream.WriteBuffer("data", 4);
        pullDescriptor(path);
    });
}

TEST(FileStream, CommitMakesTheWritesDurable)
{
    TempFolder folder;
    const std::string path = folder.file("f.bin");
    FileStream stream(path, FileStream::Mode::Create);
    stream.WriteBuffer("durable", 7);
    // Commit must succeed on a plain file with pending writes.
    EXPECT_NO_THROW(stream.Commit());
    stream.Close();
    EXPECT_EQ(ReadFileBytes(path), "durable");
}

TEST(FileStream, CommitThatTheSystemRefusesRaisesWriteError)
{
    // /dev/full takes no fsync; a lost descriptor neither. The stream opens plain files only, so
    // it takes the device's descriptor over.
    FileStream device(::open("/dev/full", O_RDWR | O_CLOEXEC), "/dev/full");
    ASSERT_TRUE(device.IsOpen());
    try {
        // The fsync on /dev/full fails, so Commit raises EWriteError.
        device.Commit();
        ADD_FAILURE() << "no failure raised";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.message(), "Stream write error");
    }

    TempFolder folder;
    const std::string path = folder.file("f.bin");
    FileStream stream(path, FileStream::Mode::Create);
    stream.WriteBuffer("data", 4);
    pullDescriptor(path);
    // Once the descriptor is gone, both Commit and Close raise the write error.
    EXPECT_THROW(stream.Commit(), EWriteError);
    EXPECT_THROW(stream.Close(), EWriteError);
}

TEST(FileStream, CopyFromASourceOfUnknownSizeRaisesReadError)
{
    TempFolder folder;
    WriteFileBytes(folder.file("src.bin"), RandomBytes(5000, 3));
    FileStream input(folder.file("src.bin"), FileStream::Mode::Read);
    FileStream destination(folder.file("dst.bin"), FileStream::Mode::Create);
    // Closing the source's descriptor makes its size unknown.
    pullDescriptor(folder.file("src.bin"));
    // Size raises EReadError rather than giving a size.
    EXPECT_THROW(input.Size(), EReadError);
    try {
        // The copy must raise rather than take the unknown size as zero and pass as complete.
        destination.CopyFrom(input);
        ADD_FAILURE() << "an empty copy passed for a whole one";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), "Stream read error");
    }
    // Closed here. A stream opened only for reading closes without raising, as the close cases
    // show.
    input.Close();
}

} // namespace

namespace {

// A file on another file system than the test folder's (tmpfs), where the kernel cannot copy
// between the two and the stream copies through its buffer. Empty when there is none.
class OtherFileSystemFile {
public:
    OtherFileSystemFile()
    {
        // mkstemp fills in the XXXXXX part. If it fails, m_path stays empty and the copy tests
        // using it skip.
        std::string pattern = "/dev/shm/qbcopyXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            m_path = pattern;
        }
    }
    ~OtherFileSystemFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct CopyCase {
    const char* name;
    bool sourceOnOtherFileSystem;
    bool writeBackWhileWriting;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Builds a test name the same way as the close cases' lambda: non-alphanumeric characters become
// '_'.
std::string caseName(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Each test's fixture owns its own file on the other file system, which is removed when the test
// ends.
class FileStreamCopyTest : public testing::TestWithParam<CopyCase> {
protected:
    // The source of the copy, on the test folder's file system or on another one.
    std::string sourcePath(const TempFolder& folder)
    {
        // An empty result means no second file system is at hand, and the caller skips.
        if (!GetParam().sourceOnOtherFileSystem)
            return folder.file("src.bin");
        if (m_other.path().empty())
            return {};
        return m_other.path();
    }

private:
    OtherFileSystemFile m_other;
};

// Larger than the write-back's step and not a multiple of any block, behind a head that moves
// the destination's position off every boundary.
TEST_P(FileStreamCopyTest, CopiesTheWholeSourceBehindWhatWasWritten)
{
    TempFolder folder;
    const std::string source = sourcePath(folder);
    if (source.empty())
        GTEST_SKIP() << "no second file system at /dev/shm";
    // 17 MiB plus 4099 bytes. The odd size keeps the end off every block boundary.
    const std::string bytes = RandomBytes(17 * 1024 * 1024 + 4099, 7);
    WriteFileBytes(source, bytes);
    {
        FileStream destination(folder.file("dst.bin"), FileStream::Mode::Create);
        if (GetParam().writeBackWhileWriting)
            destination.WriteBackWhileWriting();
        destination.WriteBuffer("head", 4);
        FileStream input(source, FileStream::Mode::Read);
        destination.CopyFrom(input);
        EXPECT_EQ(destination.Position(), 4 + static_cast<std::int64_t>(bytes.size()));
        // The source's position ends at its size, since the copy reads it from start to end.
        EXPECT_EQ(input.Position(), static_cast<std::int64_t>(bytes.size()));
        // The tail written after the copy shows that the destination's position was left right
        // after the copied bytes.
        destination.WriteBuffer("tail", 4);
        destination.Commit();
    }
    // Compared with == inside EXPECT_TRUE, so a failure does not print megabytes of bytes.
    EXPECT_TRUE(ReadFileBytes(folder.file("dst.bin")) == "head" + bytes + "tail");
}

// A full disk stops the copy part way, in the kernel's copy or in the buffered one: the stream
// raises its write error, as a failing write does.
TEST_P(FileStreamCopyTest, FullDiskRaisesWriteError)
{
    TempFolder folder;
    const std::string source = sourcePath(folder);
    if (source.empty())
        GTEST_SKIP() << "no second file system at /dev/shm";
    // A 3 MiB source, well over the limit set below.
    WriteFileBytes(source, RandomBytes(3 * 1024 * 1024 + 5, 8));
    FileStream input(source, FileStream::Mode::Read);
    FileStream destination(folder.file("dst.bin"), FileStream::Mode::Create);
    if (GetParam().writeBackWhileWriting)
        destination.WriteBackWhileWriting();
    destination.WriteBuffer("head", 4);

    std::string message;
    {
        // While it exists, the destination cannot grow past 1 MiB + 100 bytes, so the copy stops
        // part way.
        FileSizeLimit full(1024 * 1024 + 100);
        try {
            destination.CopyFrom(input);
        } catch (const EWriteError& e) {
            message = e.message();
        }
    }
    // Stays empty if nothing was raised, which fails the check.
    EXPECT_EQ(message, "Stream write error");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStreamCopyTest,
    testing::Values(CopyCase{"kernel copy", false, false},
                    CopyCase{"kernel copy, written back while writing", false, true},
                    CopyCase{"buffered copy from another file system", true, false},
                    CopyCase{"buffered copy, written back while writing", true, true}),
    [](const testing::TestParamInfo<CopyCase>& info) { return caseName(info.param.name); });

} // namespace

namespace {

// On a FUSE file system every byte passes through the file system's own process anyway: the
// stream copies through its buffer there, to or from it, and leaves the kernel's copy to the
// others.
TEST(FileStream, CopiesThroughItsBufferOnFuse)
{
    FuseVolume card(FuseFileSystem::Fat);
    // Skips the test when no FUSE volume could be mounted.
    SKIP_WITHOUT_FUSE_VOLUME(card);
    struct Case {
        const char* what;
        bool sourceOnCard;
        bool destinationOnCard;
        bool kernelCopy;
    };
    // Only the copy between two local files may use the kernel's copy. Any end on the card must go
    // through the buffer.
    const Case cases[] = {
        {"both on the local disk", false, false, true},
        {"onto the card", false, true, false},
        {"from the card", true, false, false},
        {"on the card", true, true, false},
    };
    TempFolder folder;
    const std::string bytes = RandomBytes(300000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = (c.sourceOnCard ? card.path() : folder.path()) + "/src.bin";
        const std::string target = (c.destinationOnCard ? card.path() : folder.path()) + "/dst.bin";
        WriteFileBytes(source, bytes);
        // Reset for each case, so the count covers only this copy.
        g_kernelCopies = 0;
        {
            FileStream input(source, FileStream::Mode::Read);
            FileStream output(target, FileStream::Mode::Create);
            output.CopyFrom(input);
            output.Commit();
        }
        // Any call counted in the wrapper means the kernel's copy was used.
        EXPECT_EQ(g_kernelCopies > 0, c.kernelCopy);
        EXPECT_TRUE(ReadFileBytes(target) == bytes);
        // Both files are removed, so the next case, which uses the same names, starts without
        // them.
        std::filesystem::remove(source);
        std::filesystem::remove(target);
    }
}

} // namespace
