// Where the self-extracting step's names lead: an EXE name that leads to the ZIP is told from
// one that does not, and the ZIP is deleted only while its name still leads to the file read.

#include "exenames.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ReachCase {
    const char* name;
    // Makes what stands in the folder and gives the EXE's and the ZIP's paths as the program
    // has them.
    void (*make)(const std::string& folder, std::string& exe, std::string& zip);
    bool reaches;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ExePathReachesZipTest : public testing::TestWithParam<ReachCase> {};

TEST_P(ExePathReachesZipTest, FollowsEveryLinkToTheZipsOwnName)
{
    TempFolder folder;
    fs::create_directory(folder.file("real"));
    WriteFileBytes(folder.file("real/x.zip"), "the archive");
    std::string exe = folder.file("real/x.exe");
    std::string zip = folder.file("real/x.zip");
    GetParam().make(folder.path(), exe, zip);
    EXPECT_EQ(ExePathReachesZip(exe, zip), GetParam().reaches);
    EXPECT_EQ(ReadFileBytes(folder.file("real/x.zip")), "the archive");
}

const ReachCase kReachCases[] = {
    {"no EXE yet", [](const std::string&, std::string&, std::string&) {}, false},
    {"another file",
     [](const std::string& f, std::string&, std::string&) {
         WriteFileBytes(f + "/real/x.exe", "old");
     },
     false},
    {"a link to the ZIP",
     [](const std::string& f, std::string&, std::string&) {
         fs::create_symlink(f + "/real/x.zip", f + "/real/x.exe");
     },
     true},
    {"a relative link to the ZIP",
     [](const std::string& f, std::string&, std::string&) {
         fs::create_symlink("x.zip", f + "/real/x.exe");
     },
     true},
    {"a link to a link to the ZIP",
     [](const std::string& f, std::string&, std::string&) {
         fs::create_symlink("x.zip", f + "/real/middle");
         fs::create_symlink("middle", f + "/real/x.exe");
     },
     true},
    {"a link in the EXE's folder part",
     [](const std::string& f, std::string& exe, std::string&) {
         fs::create_directory_symlink("real", f + "/via");
         fs::create_symlink("x.zip", f + "/real/x.exe");
         exe = f + "/via/x.exe";
     },
     true},
    {"the ZIP named through a folder link",
     [](const std::string& f, std::string& exe, std::string& zip) {
         fs::create_directory_symlink("real", f + "/via");
         fs::create_symlink("../real/x.zip", f + "/real/x.exe");
         exe = f + "/via/x.exe";
         zip = f + "/via/x.zip";
     },
     true},
    {"a link to another file",
     [](const std::string& f, std::string&, std::string&) {
         WriteFileBytes(f + "/real/other.zip", "other");
         fs::create_symlink("other.zip", f + "/real/x.exe");
     },
     false},
    {"a link to nothing",
     [](const std::string& f, std::string&, std::string&) {
         fs::create_symlink("none.zip", f + "/real/x.exe");
     },
     false},
    // The rename of the new EXE takes only this name; the ZIP's name keeps the data.
    {"a hard link to the ZIP",
     [](const std::string& f, std::string&, std::string&) {
         fs::create_hard_link(f + "/real/x.zip", f + "/real/x.exe");
     },
     false},
    // A ZIP whose own name ends in ".exe" is rebuilt in its place on purpose.
    {"the ZIP's own path",
     [](const std::string& f, std::string& exe, std::string& zip) {
         fs::rename(f + "/real/x.zip", f + "/real/x.exe");
         WriteFileBytes(f + "/real/x.zip", "the archive");
         zip = exe;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExePathReachesZipTest, testing::ValuesIn(kReachCases));

// The ZIP's state as the step read it through its open descriptor, then what became of the name
// by the time the EXE is in place: only the very file, unchanged, is deleted.
struct RemoveCase {
    const char* name;
    void (*meanwhile)(const std::string& zip);
    bool removed;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class RemoveIfUnchangedTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveIfUnchangedTest, DeletesOnlyTheFileThatWasRead)
{
    TempFolder folder;
    const std::string zip = folder.file("x.zip");
    WriteFileBytes(zip, "the archive the EXE was made from");
    struct stat whenRead {};
    {
        const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &whenRead), 0);
        ::close(fd);
    }
    GetParam().meanwhile(zip);
    const bool existed = fs::exists(zip);
    const std::string before = existed ? ReadFileBytes(zip) : "";

    EXPECT_EQ(RemoveIfUnchanged(zip, whenRead), GetParam().removed);

    EXPECT_EQ(fs::exists(zip), existed && !GetParam().removed);
    if (existed && !GetParam().removed) {
        EXPECT_EQ(ReadFileBytes(zip), before);
    }
}

const RemoveCase kRemoveCases[] = {
    {"unchanged", [](const std::string&) {}, true},
    {"another archive saved over the name",
     [](const std::string& zip) {
         WriteFileBytes(zip + ".new", "another program's archive");
         fs::rename(zip + ".new", zip);
     },
     false},
    {"written to in place, same size",
     [](const std::string& zip) {
         // Another second's time stamp at the least, so a coarse clock shows it too.
         const int fd = ::open(zip.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(::pwrite(fd, "T", 1, 0), 1);
         const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
         ::futimens(fd, later);
         ::close(fd);
     },
     false},
    {"grown", [](const std::string& zip) { WriteFileBytes(zip, std::string(100, 'x')); }, false},
    {"gone", [](const std::string& zip) { fs::remove(zip); }, false},
    {"a link to the file now",
     [](const std::string& zip) {
         fs::rename(zip, zip + ".moved");
         fs::create_symlink(zip + ".moved", zip);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemoveIfUnchangedTest, testing::ValuesIn(kRemoveCases));

} // namespace
