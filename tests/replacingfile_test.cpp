// The file written beside its target: the target is replaced only by a complete file, and
// stays byte for byte as it was on every failure, with no new file left behind.

#include "exceptions.h"
#include "filestream.h"
#include "support/filesizelimit.h"
#include "replacingfile.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void Write(ReplacingFile& file, const std::string& bytes)
{
    file.stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Sets the umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

using Durability = ReplacingFile::Durability;

struct CommitCase {
    const char* what;
    bool existing;
    mode_t oldMode;
    bool throughLink; // the path given is a symbolic link to the target
    mode_t extraBits;
    mode_t expectedMode;
    bool appearsBeforeCommit = false; // a file with oldMode is put at the target meanwhile
};

class ReplacingFileCommit
    : public testing::TestWithParam<std::tuple<CommitCase, Durability>> {};

TEST_P(ReplacingFileCommit, ReplacesTheContentsWithTheRightModeAndLeavesNoOtherFile)
{
    const auto& [c, durability] = GetParam();
    UmaskScope mask(022);
    TempFolder folder;
    const std::string real = folder.file("setup.exe");
    const std::string given = c.throughLink ? folder.file("link.exe") : real;
    if (c.existing) {
        WriteFileBytes(real, RandomBytes(100000, 3));
        ASSERT_EQ(::chmod(real.c_str(), c.oldMode), 0);
    }
    if (c.throughLink)
        fs::create_symlink("setup.exe", given);
    const std::set<std::string> namesBefore = NamesIn(folder.path());

    const std::string image = RandomBytes(70000, 5);
    {
        ReplacingFile file(given, durability);
        EXPECT_EQ(file.targetPath(), given);
        Write(file, image);
        if (c.appearsBeforeCommit) {
            WriteFileBytes(real, "another program's file");
            ASSERT_EQ(::chmod(real.c_str(), c.oldMode), 0);
        }
        file.Commit(c.extraBits);
    }

    EXPECT_EQ(ReadFileBytes(given), image) << c.what;
    EXPECT_EQ(ModeOf(real), c.expectedMode) << c.what;
    EXPECT_EQ(fs::is_symlink(given), c.throughLink) << c.what;
    std::set<std::string> expectedNames = namesBefore;
    expectedNames.insert("setup.exe");
    EXPECT_EQ(NamesIn(folder.path()), expectedNames) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacingFileCommit,
    testing::Combine(
        testing::Values(
            CommitCase{"new target", false, 0, false, 0, 0644},
            CommitCase{"new target with execute bits", false, 0, false, 0111, 0755},
            CommitCase{"old mode kept", true, 0640, false, 0, 0640},
            CommitCase{"old mode plus owner execute", true, 0600, false, 0100, 0700},
            CommitCase{"through a symbolic link", true, 0604, true, 0, 0604},
            CommitCase{"through a symbolic link to no file yet", false, 0, true, 0, 0644},
            CommitCase{"a file appears at the target", false, 0600, false, 0, 0600, true}),
        testing::Values(Durability::Always, Durability::BeforeReplacing)));

// Without Commit, whether written or not, the target and the folder are as they were.
TEST(ReplacingFile, DestroyedWithoutCommitChangesNothing)
{
    for (const bool existing : {true, false}) {
        TempFolder folder;
        const std::string target = folder.file("setup.exe");
        const std::string old = RandomBytes(5000, 1);
        if (existing)
            WriteFileBytes(target, old);
        const std::set<std::string> namesBefore = NamesIn(folder.path());
        {
            ReplacingFile file(target);
            Write(file, RandomBytes(9000, 2));
            EXPECT_NE(NamesIn(folder.path()), namesBefore); // the new file is beside the target
            if (existing) {
                EXPECT_EQ(ReadFileBytes(target), old);
            }
        }
        EXPECT_EQ(NamesIn(folder.path()), namesBefore) << existing;
        if (existing) {
            EXPECT_EQ(ReadFileBytes(target), old);
        }
    }
}

// Raises EFCreateError naming the target; true when it did with the expected message.
bool CreationFailsNamingTheTarget(const std::string& target)
{
    try {
        ReplacingFile file(target);
    } catch (const EFCreateError& e) {
        return e.message() == "Cannot create file " + target;
    } catch (...) {
    }
    return false;
}

TEST(ReplacingFile, FolderThatCannotTakeTheFileRaisesCreateError)
{
    struct Case {
        const char* what;
        std::string target;
    };
    TempFolder folder;
    fs::create_directory(folder.file("exists.exe"));
    fs::create_symlink("exists.exe", folder.file("folderlink.exe"));
    const Case cases[] = {
        {"missing folder", folder.file("missing/setup.exe")},
        {"a folder at the target", folder.file("exists.exe")},
        {"a link to a folder at the target", folder.file("folderlink.exe")},
    };
    const std::set<std::string> namesBefore = NamesIn(folder.path());
    for (const Case& c : cases) {
        EXPECT_TRUE(CreationFailsNamingTheTarget(c.target)) << c.what;
        EXPECT_EQ(NamesIn(folder.path()), namesBefore) << c.what;
        EXPECT_TRUE(fs::is_empty(folder.file("exists.exe"))) << c.what;
    }
}

TEST(ReplacingFile, ReadOnlyFolderRaisesCreateError)
{
    TempFolder folder;
    const std::string locked = folder.file("locked");
    fs::create_directory(locked);
    const std::string target = locked + "/setup.exe";
    WriteFileBytes(target, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0); // the file could be written in place
    if (::geteuid() != 0) {
        EXPECT_TRUE(CreationFailsNamingTheTarget(target));
    } else {
        // The superuser writes into every folder: an ordinary user tries it.
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!dropped ? 2 : CreationFailsNamingTheTarget(target) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(NamesIn(locked), std::set<std::string>{"setup.exe"});
    ::chmod(locked.c_str(), 0755);
}

// A file its user may not write stays byte for byte, with its mode: the owner's missing write bit
// counts for the superuser too.
TEST(ReplacingFile, ReadOnlyTargetRaisesCreateError)
{
    struct Case {
        const char* what;
        mode_t mode;
        bool throughLink;
    };
    const Case cases[] = {
        {"read-only", 0444, false},
        {"read-only and executable", 0555, false},
        {"readable by the owner alone", 0400, false},
        {"others may write, the owner not", 0066, false},
        {"read-only, through a symbolic link", 0444, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string real = folder.file("setup.exe");
        const std::string given = c.throughLink ? folder.file("link.exe") : real;
        const std::string old = RandomBytes(4000, 7);
        WriteFileBytes(real, old);
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        if (c.throughLink)
            fs::create_symlink("setup.exe", given);
        const std::set<std::string> namesBefore = NamesIn(folder.path());
        EXPECT_TRUE(CreationFailsNamingTheTarget(given)) << c.what;
        EXPECT_EQ(ModeOf(real), c.mode) << c.what;
        ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        EXPECT_EQ(ReadFileBytes(real), old) << c.what;
        EXPECT_EQ(NamesIn(folder.path()), namesBefore) << c.what;
    }
}

// Made read-only after the new file was begun: the commit keeps it, and leaves no new file.
TEST(ReplacingFile, TargetMadeReadOnlyMeanwhileIsKept)
{
    for (const Durability durability : {Durability::Always, Durability::BeforeReplacing}) {
        TempFolder folder;
        const std::string target = folder.file("setup.exe");
        const std::string old = RandomBytes(3000, 8);
        WriteFileBytes(target, old);
        {
            ReplacingFile file(target, durability);
            Write(file, RandomBytes(9000, 9));
            ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
            EXPECT_THROW(file.Commit(), EFCreateError);
        }
        EXPECT_EQ(ModeOf(target), 0444u);
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"setup.exe"});
    }
}

// A name the folder cannot take is refused before anything is written; one at the limit works.
TEST(ReplacingFile, NameLongerThanTheFolderTakesRaisesCreateError)
{
    struct Case {
        const char* what;
        std::string name;
        bool fits;
    };
    std::string umlauts;
    for (int i = 0; i < 128; ++i)
        umlauts += "\xC3\xA4"; // 256 bytes in 128 characters
    const Case cases[] = {
        {"255 bytes", std::string(251, 'a') + ".exe", true},
        {"256 bytes", std::string(252, 'a') + ".exe", false},
        {"257 bytes", std::string(253, 'a') + ".exe", false},
        {"128 two-byte characters", umlauts, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string target = folder.file(c.name);
        if (c.fits) {
            {
                ReplacingFile file(target);
                Write(file, "image");
                file.Commit();
            }
            EXPECT_EQ(ReadFileBytes(target), "image") << c.what;
            EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{c.name}) << c.what;
        } else {
            EXPECT_TRUE(CreationFailsNamingTheTarget(target)) << c.what;
            EXPECT_TRUE(NamesIn(folder.path()).empty()) << c.what;
        }
    }
}

// A full disk: the size limit makes the write fail as a full file system does.
TEST(ReplacingFile, FullDiskRaisesOnWriteAndKeepsTheTarget)
{
    TempFolder folder;
    const std::string target = folder.file("setup.exe");
    const std::string old = RandomBytes(3000, 4);
    WriteFileBytes(target, old);

    bool raised = false;
    {
        FileSizeLimit full(4096);
        ReplacingFile file(target);
        try {
            Write(file, RandomBytes(10000, 6));
        } catch (const EWriteError&) {
            raised = true;
        }
    }

    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"setup.exe"});
}

// A rename that fails (a folder took the target's place meanwhile) raises and removes the new
// file; what stands at the target stays.
TEST(ReplacingFile, FailingRenameRaisesAndRemovesTheNewFile)
{
    for (const Durability durability : {Durability::Always, Durability::BeforeReplacing}) {
        TempFolder folder;
        const std::string target = folder.file("setup.exe");
        ReplacingFile file(target, durability);
        Write(file, "image");
        fs::create_directory(target);
        WriteFileBytes(target + "/inside", "kept");
        EXPECT_THROW(file.Commit(), EWriteError);
        EXPECT_EQ(ReadFileBytes(target + "/inside"), "kept");
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"setup.exe"});
    }
}

} // namespace
