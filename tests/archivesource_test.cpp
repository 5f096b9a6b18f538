// The archive source of the compression module, driven through libzip directly. The link wraps
// open, linkat and rename, so the tests can refuse O_TMPFILE (as file systems without it do) and
// make the steps of the commit fail.

#include "archivesource.h"
#include "archivesource_support.h"
#include "zipfixture.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Faults to inject: 0 lets the call through, otherwise the errno it fails with.
struct Faults {
    int tmpfile = 0;
    int link = 0;
    int rename = 0;
    int tmpfileOpens = 0; // O_TMPFILE opens seen, so a test knows the wrapper is in place
};
Faults g_faults;

} // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
int __real_rename(const char* oldpath, const char* newpath);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        ++g_faults.tmpfileOpens;
        if (g_faults.tmpfile != 0) {
            errno = g_faults.tmpfile;
            return -1;
        }
    }
    return __real_open(path, flags, mode);
}

int __wrap_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (g_faults.link != 0) {
        errno = g_faults.link;
        return -1;
    }
    return __real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

int __wrap_rename(const char* oldpath, const char* newpath) {
    if (g_faults.rename != 0) {
        errno = g_faults.rename;
        return -1;
    }
    return __real_rename(oldpath, newpath);
}
}

namespace {

// A libzip source that notes the archive folder's names when libzip starts reading it, while the
// new archive is being written, and then fails as an unreadable file does.
struct FailingEntry {
    std::string folder;
    std::vector<std::string> namesWhileWriting;
    zip_error_t error;

    static zip_int64_t Dispatch(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t cmd) {
        auto* self = static_cast<FailingEntry*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            self->namesWhileWriting = FolderNames(self->folder);
            return 0;
        case ZIP_SOURCE_READ:
            zip_error_set(&self->error, ZIP_ER_READ, EIO);
            return -1;
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error);
            if (!st)
                return -1;
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

enum class Temporary { Anonymous, Named };

class ArchiveSourceTest : public ::testing::TestWithParam<Temporary> {
protected:
    void SetUp() override {
        g_faults = {};
        if (GetParam() == Temporary::Named)
            g_faults.tmpfile = EOPNOTSUPP;
        zip_error_init(&error);
    }
    void TearDown() override {
        g_faults = {};
        zip_error_fini(&error);
    }
    // Writes an archive of the given entries with libzip's own file source.
    void makeArchive(const std::map<std::string, std::string>& entries) {
        int code = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(za, nullptr);
        for (const auto& [name, data] : entries)
            ASSERT_TRUE(AddBuffer(za, name.c_str(), data));
        ASSERT_EQ(zip_close(za), 0);
    }
    zip_t* open(ArchiveSource& source, int flags) { return source.openArchive(flags, &error); }

    TempFolder folder;
    std::string archive = folder.file("test.zip");
    zip_error_t error;
};

void PrintTo(Temporary t, std::ostream* os) {
    *os << (t == Temporary::Anonymous ? "anonymous" : "named");
}

TEST_P(ArchiveSourceTest, CreatesANewArchive) {
    ArchiveSource source(archive);
    zip_t* za = open(source, ZIP_CREATE);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    ASSERT_TRUE(AddBuffer(za, "a.txt", "alpha"));
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    EXPECT_EQ(g_faults.tmpfileOpens, 1) << "open is not wrapped";
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    ExpectReadersAccept(archive);
    EXPECT_EQ(Summary(Entries(archive)), Summary({{"a.txt", "alpha"}}));
}

TEST_P(ArchiveSourceTest, AddsToAnExistingArchiveAndReplacesIt) {
    const std::string big = RandomBytes(200000, 3);
    makeArchive({{"old.bin", big}, {"same.txt", "before"}});
    ArchiveSource source(archive);
    zip_t* za = open(source, ZIP_CREATE);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    ASSERT_TRUE(AddBuffer(za, "same.txt", "after"));
    ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    ExpectReadersAccept(archive);
    EXPECT_EQ(Summary(Entries(archive)),
              Summary({{"old.bin", big}, {"same.txt", "after"}, {"new.txt", "new"}}));
}

TEST_P(ArchiveSourceTest, FailedWriteLeavesTheArchiveAndNoFile) {
    makeArchive({{"old.txt", "old"}});
    const std::string before = ReadFileBytes(archive);
    FailingEntry failing{folder.path(), {}, {}};
    zip_error_init(&failing.error);
    ArchiveSource source(archive);
    zip_t* za = open(source, ZIP_CREATE);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    zip_source_t* entry = zip_source_function(za, &FailingEntry::Dispatch, &failing);
    ASSERT_NE(entry, nullptr);
    ASSERT_GE(zip_file_add(za, "failing.bin", entry, 0), 0);
    EXPECT_NE(zip_close(za), 0);
    EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_READ);
    zip_discard(za);
    zip_error_fini(&failing.error);

    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    // While the new archive is written, only the named fallback shows a second file: a hidden
    // one, named after the archive, as a process killed then would leave it.
    const std::size_t expectedWhileWriting = GetParam() == Temporary::Anonymous ? 1 : 2;
    ASSERT_EQ(failing.namesWhileWriting.size(), expectedWhileWriting);
    if (GetParam() == Temporary::Named) {
        const std::string& temporary = failing.namesWhileWriting.front();
        EXPECT_EQ(temporary.rfind(".test.zip.", 0), 0u) << temporary;
        EXPECT_EQ(temporary.size(), std::string(".test.zip.").size() + 6) << temporary;
    }
}

// The module skips a file that fails while the archive is written and closes again with the same
// handle: libzip 1.7 keeps the handle, its entries and the archive source usable after a failed
// close, and rolls the temporary file back each time.
TEST_P(ArchiveSourceTest, HandleCanBeClosedAgainAfterAFailedClose) {
    makeArchive({{"old.txt", "old"}, {"same.txt", "before"}});
    FailingEntry replacing{folder.path(), {}, {}}, added{folder.path(), {}, {}};
    zip_error_init(&replacing.error);
    zip_error_init(&added.error);
    ArchiveSource source(archive);
    zip_t* za = open(source, 0);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    ASSERT_TRUE(AddBuffer(za, "new.txt", std::string(100000, 'n')));
    zip_source_t* first = zip_source_function(za, &FailingEntry::Dispatch, &replacing);
    const zip_int64_t sameIndex = zip_file_add(za, "same.txt", first, ZIP_FL_OVERWRITE);
    ASSERT_GE(sameIndex, 0);
    zip_source_t* second = zip_source_function(za, &FailingEntry::Dispatch, &added);
    const zip_int64_t addedIndex = zip_file_add(za, "failing.bin", second, 0);
    ASSERT_GE(addedIndex, 0);

    EXPECT_NE(zip_close(za), 0);
    EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_READ);
    // The entry that replaced an old one gets the old one back.
    ASSERT_EQ(zip_unchange(za, static_cast<zip_uint64_t>(sameIndex)), 0) << zip_strerror(za);
    EXPECT_NE(zip_close(za), 0);
    EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_READ);
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    ASSERT_EQ(zip_delete(za, static_cast<zip_uint64_t>(addedIndex)), 0) << zip_strerror(za);
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    zip_error_fini(&replacing.error);
    zip_error_fini(&added.error);

    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    ExpectReadersAccept(archive);
    EXPECT_EQ(Summary(Entries(archive)), Summary({{"old.txt", "old"},
                                                  {"same.txt", "before"},
                                                  {"new.txt", std::string(100000, 'n')}}));
}

// Each step of the commit that can fail; libzip sends no rollback after a failed commit.
struct CommitFault {
    int Faults::*step;
    int errorCode;
    int zipError;
};

TEST_P(ArchiveSourceTest, FailedCommitLeavesTheArchiveAndNoFile) {
    const CommitFault faults[] = {
        {&Faults::link, EMLINK, ZIP_ER_RENAME},
        {&Faults::rename, EXDEV, ZIP_ER_RENAME},
    };
    makeArchive({{"old.txt", "old"}});
    const std::string before = ReadFileBytes(archive);
    for (const CommitFault& fault : faults) {
        if (GetParam() == Temporary::Named && fault.step == &Faults::link)
            continue; // a named file needs no link
        SCOPED_TRACE(fault.errorCode);
        ArchiveSource source(archive);
        zip_t* za = open(source, ZIP_CREATE);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        g_faults.*fault.step = fault.errorCode;
        EXPECT_NE(zip_close(za), 0);
        g_faults.*fault.step = 0;
        EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), fault.zipError);
        EXPECT_EQ(zip_error_code_system(zip_get_error(za)), fault.errorCode);
        zip_discard(za);
        EXPECT_EQ(ReadFileBytes(archive), before);
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    }
}

// The archive stays its owner's whoever adds to it: owner, group and mode are kept. A change of
// owner clears the set-user-id bit, so the mode must follow it. Owners other than the test's own
// need the superuser.
TEST_P(ArchiveSourceTest, KeepsTheOwnerAndModeOfTheArchive) {
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const uid_t me = ::geteuid();
    const gid_t myGroup = ::getegid();
    const Case cases[] = {
        {me, myGroup, 0640}, {65534, 65534, 0640}, {me, 65534, 0660}, {65534, 65534, 04750}};
    for (const Case& c : cases) {
        if ((c.owner != me || c.group != myGroup) && me != 0)
            continue;
        SCOPED_TRACE(::testing::Message()
                     << c.owner << ':' << c.group << std::oct << " mode " << c.mode);
        makeArchive({{"old.txt", "old"}});
        ASSERT_EQ(::chown(archive.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(archive.c_str(), c.mode), 0);
        ArchiveSource source(archive);
        zip_t* za = open(source, 0);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
        struct stat st {};
        ASSERT_EQ(::stat(archive.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(Summary(Entries(archive)), Summary({{"old.txt", "old"}, {"new.txt", "new"}}));
    }
}

// The link stays a link, also where it leads to no file yet: the archive is made there.
TEST_P(ArchiveSourceTest, ArchiveBehindASymbolicLinkIsWrittenWhereItLeadsAndTheLinkStays) {
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing target" : "dangling link");
        std::filesystem::remove_all(folder.file("store"));
        std::filesystem::remove(archive);
        const std::string store = folder.file("store");
        ASSERT_EQ(::mkdir(store.c_str(), 0777), 0);
        std::map<std::string, std::string> expected{{"new.txt", "new"}};
        if (targetExists) {
            makeArchive({{"old.txt", "old"}});
            ASSERT_EQ(::rename(archive.c_str(), (store + "/real.zip").c_str()), 0);
            expected["old.txt"] = "old";
        }
        ASSERT_EQ(::symlink("store/real.zip", archive.c_str()), 0);

        ArchiveSource source(archive);
        zip_t* za = open(source, ZIP_CREATE);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);

        char target[64] = {};
        ASSERT_GT(::readlink(archive.c_str(), target, sizeof target - 1), 0) << "no longer a link";
        EXPECT_STREQ(target, "store/real.zip");
        EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"store", "test.zip"}));
        EXPECT_EQ(FolderNames(store), std::vector<std::string>{"real.zip"});
        ExpectReadersAccept(store + "/real.zip");
        EXPECT_EQ(Summary(Entries(store + "/real.zip")), Summary(expected));
    }
}

// An Add takes no entry out, so libzip finds an archive without entries only where one had
// none and got none: the file stays as it was, a program in front of its end record included.
TEST_P(ArchiveSourceTest, ArchiveLeftWithoutEntriesStaysAsItWas) {
    const std::string stub = "#!/bin/sh\necho a self-extractor\n" + RandomBytes(3000, 5);
    for (const std::string& front : {std::string(), stub}) {
        SCOPED_TRACE(front.size());
        WriteFileBytes(archive, BuildZip({}, FixtureLayout{front, "", 0, 0, ""}).bytes);
        const std::string before = ReadFileBytes(archive);
        FailingEntry failing{folder.path(), {}, {}};
        zip_error_init(&failing.error);
        ArchiveSource source(archive);
        zip_t* za = open(source, 0);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        zip_source_t* entry = zip_source_function(za, &FailingEntry::Dispatch, &failing);
        const zip_int64_t index = zip_file_add(za, "failing.bin", entry, 0);
        ASSERT_GE(index, 0);
        EXPECT_NE(zip_close(za), 0);
        ASSERT_EQ(zip_delete(za, static_cast<zip_uint64_t>(index)), 0) << zip_strerror(za);
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
        zip_error_fini(&failing.error);
        EXPECT_EQ(ReadFileBytes(archive), before);
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    }
}

// A self-extractor: a program, then the archive with offsets counted from the file's start.
// Whichever way libzip writes the new archive, the program stays in front; bytes after the end
// record may go.
struct FrontCase {
    const char* name;
    bool trailer;      // bytes after the end record
    bool gap;          // bytes between the last entry and the directory: libzip writes all again
    bool replaceFirst; // libzip keeps the front only up to the first entry
};

TEST_P(ArchiveSourceTest, KeepsWhatStandsInFrontOfTheFirstEntry) {
    const FrontCase cases[] = {
        {"entries added", false, false, false},
        {"entries added, bytes after the end", true, false, false},
        {"first entry replaced", false, false, true},
        {"first entry replaced, bytes after the end", true, false, true},
        {"written again whole", false, true, false},
        {"written again whole, bytes after the end", true, true, true},
    };
    const std::string stub = "\x7f" "ELF" + RandomBytes(84848, 11);
    // Names beyond ASCII: the fixture flags every name as UTF-8, as libzip does only for these.
    const std::string first = "\xc3\xa4.txt", second = "\xc3\xb6.txt";
    for (const FrontCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureArchive fixture = BuildZip({{first, "alpha", "", ""}, {second, "beta", "", ""}},
                                          FixtureLayout{stub, "", 0, 0, ""});
        std::string bytes = fixture.bytes;
        if (c.gap) {
            const std::size_t directoryAt = Get32At(bytes, fixture.offsetFields.back());
            bytes.insert(directoryAt, "JUNK");
            Put32At(bytes, fixture.offsetFields.back() + 4,
                    static_cast<std::uint32_t>(directoryAt + 4));
        }
        if (c.trailer)
            bytes += "TRAILER";
        WriteFileBytes(archive, bytes);

        ArchiveSource source(archive);
        zip_t* za = open(source, 0);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(source.frontKept(za));
        std::map<std::string, std::string> expected{{first, "alpha"}, {second, "beta"}};
        if (c.replaceFirst) {
            ASSERT_TRUE(AddBuffer(za, first.c_str(), "ALPHA"));
            expected[first] = "ALPHA";
        }
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        expected["new.txt"] = "new";
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);

        const std::string after = ReadFileBytes(archive);
        EXPECT_EQ(after.substr(0, stub.size()), stub);
        EXPECT_EQ(after.compare(stub.size(), 4, "PK\3\4"), 0);
        EXPECT_EQ(after.find("TRAILER"), std::string::npos);
        ExpectReadersAccept(archive);
        EXPECT_EQ(Summary(Entries(archive)), Summary(expected));
    }
}

// The new archive replaces only the file libzip read; another program's file at the path, or a
// file made there meanwhile, stays as that program left it.
TEST_P(ArchiveSourceTest, FileChangedOrMadeMeanwhileIsNotReplaced) {
    struct Case {
        const char* name;
        bool existing;
        std::string (*change)(const std::string& archive);
    };
    const Case cases[] = {
        {"replaced by another archive", true,
         [](const std::string& path) {
             const std::string other = BuildZip({{"other.txt", "other", "", ""}}).bytes;
             WriteFileBytes(path + ".other", other);
             EXPECT_EQ(::rename((path + ".other").c_str(), path.c_str()), 0);
             return other;
         }},
        {"appended to in place", true,
         [](const std::string& path) {
             std::string bytes = ReadFileBytes(path) + "more";
             WriteFileBytes(path, bytes);
             return bytes;
         }},
        {"made meanwhile", false,
         [](const std::string& path) {
             WriteFileBytes(path, "someone else's file");
             return std::string("someone else's file");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(archive);
        if (c.existing)
            makeArchive({{"old.txt", "old"}});
        ArchiveSource source(archive);
        zip_t* za = open(source, ZIP_CREATE);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        const std::string theirs = c.change(archive);
        EXPECT_NE(zip_close(za), 0);
        EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_CHANGED);
        EXPECT_TRUE(source.changedMeanwhile());
        zip_discard(za);
        EXPECT_EQ(ReadFileBytes(archive), theirs);
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    }
}

// libzip copies an old entry of exactly 4 GiB less one byte with a local header that marks its
// sizes for ZIP64 but holds none: readers refuse that. Kept as it is (entries only added), the
// entry stays readable; where libzip would have to copy it, nothing is written.
TEST_P(ArchiveSourceTest, EntryOfTheMarkersSizeIsNeverCopied) {
    std::string zip64;
    zip64 += std::string("\x01\x00\x08\x00", 4);
    zip64 += std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8);
    FixtureArchive fixture =
        BuildZip({{"a.txt", "alpha", "", ""}, {"big.bin", "x", zip64, ""}});
    Put32At(fixture.bytes, fixture.centralHeaders[1] + 24, 0xFFFFFFFFu);
    for (const bool replaceInFront : {false, true}) {
        SCOPED_TRACE(replaceInFront ? "entry in front replaced" : "entry added");
        WriteFileBytes(archive, fixture.bytes);
        ArchiveSource source(archive);
        zip_t* za = open(source, 0);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(source.frontKept(za));
        if (replaceInFront) {
            ASSERT_TRUE(AddBuffer(za, "a.txt", "ALPHA"));
            source.setReplaced(0, true);
        }
        ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
        if (replaceInFront) {
            EXPECT_NE(zip_close(za), 0);
            EXPECT_EQ(source.unsoundCopy(), 1);
            zip_discard(za);
            EXPECT_EQ(ReadFileBytes(archive), fixture.bytes);
        } else {
            EXPECT_EQ(zip_close(za), 0) << zip_strerror(za);
            EXPECT_EQ(ReadFileBytes(archive).substr(0, fixture.centralHeaders[0]),
                      fixture.bytes.substr(0, fixture.centralHeaders[0]));
        }
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    }
}

// libzip's own deflate of a file of 4 GiB less one byte (sparse: no disk, no memory): its local
// header has the ZIP64 sizes, and the directory gets the value libzip leaves out.
TEST_P(ArchiveSourceTest, LibzipsOwnDeflateOfTheMarkersSizeIsReadable) {
    if (GetParam() == Temporary::Named)
        GTEST_SKIP() << "the commit is the same for both temporaries";
    const std::string big = folder.file("ffff.bin");
    WriteFileBytes(big, "");
    ASSERT_EQ(::truncate(big.c_str(), 0xFFFFFFFFll), 0);
    ArchiveSource source(archive);
    zip_t* za = open(source, ZIP_CREATE);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    zip_source_t* file = zip_source_file(za, big.c_str(), 0, -1);
    ASSERT_NE(file, nullptr);
    const zip_int64_t index = zip_file_add(za, "ffff.bin", file, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1), 0);
    ASSERT_TRUE(AddBuffer(za, "after.txt", "after"));
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    std::filesystem::remove(big);
    ExpectReadersAccept(archive);
    std::string output;
    EXPECT_EQ(RunCommand("python3 -c 'import sys, zipfile; "
                         "print(zipfile.ZipFile(sys.argv[1]).getinfo(\"ffff.bin\").file_size)' " +
                             ShellQuoted(archive),
                         &output),
              0);
    EXPECT_EQ(output, "4294967295\n");
}

TEST_P(ArchiveSourceTest, OpenFailuresAreReported) {
    struct Case {
        std::string contents; // empty: no file
        int flags;
        int zipError;
    };
    const Case cases[] = {
        {"", 0, ZIP_ER_NOENT},
        {"this is no archive, just a letter", ZIP_CREATE, ZIP_ER_NOZIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zipError);
        std::filesystem::remove(archive);
        if (!c.contents.empty())
            WriteFileBytes(archive, c.contents);
        ArchiveSource source(archive);
        EXPECT_EQ(open(source, c.flags), nullptr);
        EXPECT_EQ(zip_error_code_zip(&error), c.zipError);
        if (!c.contents.empty()) {
            EXPECT_EQ(ReadFileBytes(archive), c.contents);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, ArchiveSourceTest,
                         ::testing::Values(Temporary::Anonymous, Temporary::Named));

} // namespace
