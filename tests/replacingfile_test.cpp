// The file written beside its target: the target is replaced only by a complete file, and
// stays byte for byte as it was on every failure, with no new file left behind.

#include "exceptions.h"
#include "filestream.h"
#include "fusevolume.h"
#include "placefile.h"
#include "support/filesizelimit.h"
#include "replacingfile.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The moment between the look at the target and the placing of the new file under its name: a
// test may have another program's file appear there just then.
namespace {
std::string g_placingTarget;
std::function<void()> g_beforePlacing;

void BeforePlacing(const char* path)
{
    if (g_beforePlacing && path && g_placingTarget == path) {
        auto action = std::move(g_beforePlacing);
        g_beforePlacing = nullptr;
        action();
    }
}
} // namespace

extern "C" int __real_linkat(int, const char*, int, const char*, int);
extern "C" int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to,
                             int flags)
{
    BeforePlacing(to);
    return __real_linkat(fromFolder, from, toFolder, to, flags);
}

extern "C" int __real_renameat2(int, const char*, int, const char*, unsigned);
extern "C" int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned flags)
{
    BeforePlacing(to);
    return __real_renameat2(fromFolder, from, toFolder, to, flags);
}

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
    mode_t umask = 022;
};

class ReplacingFileCommit
    : public testing::TestWithParam<std::tuple<CommitCase, Durability>> {};

TEST_P(ReplacingFileCommit, ReplacesTheContentsWithTheRightModeAndLeavesNoOtherFile)
{
    const auto& [c, durability] = GetParam();
    UmaskScope mask(c.umask);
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
            CommitCase{"a file appears at the target", false, 0600, false, 0, 0600, true},
            // The stub's execute bits go only where read is granted.
            CommitCase{"others may not read, so not run", true, 0640, false, 0111, 0750},
            CommitCase{"all may read, so all may run", true, 0644, false, 0111, 0755},
            CommitCase{"the owner alone may read", true, 0600, false, 0111, 0700},
            CommitCase{"only the group may read", true, 0240, false, 0111, 0250},
            CommitCase{"new target, umask 027", false, 0, false, 0111, 0750, false, 027},
            CommitCase{"new target, umask 077", false, 0, false, 0111, 0700, false, 077}),
        testing::Values(Durability::Always, Durability::BeforeReplacing)));

// The volumes the new file is written on: the system's temporary folder and a tmpfs, which have
// unnamed files, and a USB card (exFAT through FUSE), which has neither unnamed files nor hard
// links nor "no replace" renames, so the new file has a hidden name there while it is written.
enum class Volume { TemporaryFolder, Tmpfs, Card };

const FuseVolume& Card()
{
    static const FuseVolume card;
    return card;
}

// A fresh folder on a volume, removed with what is in it.
class VolumeFolder {
public:
    explicit VolumeFolder(Volume volume)
    {
        std::string root;
        if (volume == Volume::TemporaryFolder) {
            root = m_temporary.path();
        } else if (volume == Volume::Tmpfs) {
            root = "/dev/shm";
            if (!fs::is_directory(root)) {
                m_whyNot = "no tmpfs at /dev/shm";
                return;
            }
        } else if (Card().mounted()) {
            root = Card().path();
        } else {
            m_whyNot = "no FUSE volume: " + Card().whyNot();
            return;
        }
        m_path = root + "/replacing-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count);
        fs::create_directory(m_path);
        m_unnamedFiles = volume != Volume::Card;
        // The kind of file system is what the expectations rest on.
        const int probe = placefile::OpenUnnamed(m_path, 0600);
        if (probe >= 0)
            ::close(probe);
        if ((probe >= 0) != m_unnamedFiles)
            m_whyNot = "the volume is not of the kind the test needs";
    }
    ~VolumeFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    VolumeFolder(const VolumeFolder&) = delete;
    VolumeFolder& operator=(const VolumeFolder&) = delete;

    const std::string& whyNot() const { return m_whyNot; }
    bool unnamedFiles() const { return m_unnamedFiles; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    static inline int s_count = 0;
    TempFolder m_temporary;
    std::string m_path;
    std::string m_whyNot;
    bool m_unnamedFiles = false;
};

const char* const kVolumeNames[] = {"TemporaryFolder", "Tmpfs", "Card"};

// While the new file is written, the folder holds what it held before and, only where the file
// system has no unnamed files, one hidden ".setup.exe.XXXXXX".
void ExpectOnlyTheNewFileWhereItNeedsAName(const VolumeFolder& folder,
                                           const std::set<std::string>& namesBefore)
{
    const std::set<std::string> names = NamesIn(folder.path());
    if (folder.unnamedFiles()) {
        EXPECT_EQ(names, namesBefore) << "a named file while the new file is written";
        return;
    }
    std::vector<std::string> added;
    for (const std::string& name : names)
        if (!namesBefore.count(name))
            added.push_back(name);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind(".setup.exe.", 0), 0u) << added[0];
}

enum class Target {
    New,
    Replacing,
    LinkToNothing,    // the given path is a link, on the temporary folder, to a name not made yet
    AppearsMeanwhile, // new, and another program's file takes the name while it is written
};

const char* const kTargetNames[] = {"New", "Replacing", "LinkToNothing", "AppearsMeanwhile"};

class ReplacingFileOnAVolume
    : public testing::TestWithParam<std::tuple<Volume, Target, Durability>> {};

TEST_P(ReplacingFileOnAVolume, PutsTheCompleteFileInPlaceAndNothingElse)
{
    const auto& [volume, target, durability] = GetParam();
    VolumeFolder folder(volume);
    if (!folder.whyNot().empty())
        GTEST_SKIP() << folder.whyNot();
    TempFolder links;
    const std::string real = folder.file("setup.exe");
    std::string given = real;
    if (target == Target::Replacing)
        WriteFileBytes(real, RandomBytes(100000, 3));
    if (target == Target::LinkToNothing) {
        given = links.file("link.exe");
        fs::create_symlink(real, given);
    }
    const std::set<std::string> namesBefore = NamesIn(folder.path());

    const std::string image = RandomBytes(300000, 5);
    {
        ReplacingFile file(given, durability);
        Write(file, image.substr(0, 1000));
        ExpectOnlyTheNewFileWhereItNeedsAName(folder, namesBefore);
        if (target == Target::AppearsMeanwhile)
            WriteFileBytes(real, "another program's file");
        Write(file, image.substr(1000));
        file.Commit();
    }

    EXPECT_EQ(ReadFileBytes(given), image);
    EXPECT_EQ(fs::is_symlink(given), target == Target::LinkToNothing);
    std::set<std::string> expectedNames = namesBefore;
    expectedNames.insert("setup.exe");
    EXPECT_EQ(NamesIn(folder.path()), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ReplacingFileOnAVolume,
    testing::Combine(testing::Values(Volume::TemporaryFolder, Volume::Tmpfs, Volume::Card),
                     testing::Values(Target::New, Target::Replacing, Target::LinkToNothing,
                                     Target::AppearsMeanwhile),
                     testing::Values(Durability::Always, Durability::BeforeReplacing)),
    [](const auto& info) {
        return std::string(kVolumeNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
               kTargetNames[static_cast<int>(std::get<1>(info.param))] +
               (std::get<2>(info.param) == Durability::Always ? "_Always" : "_BeforeReplacing");
    });

// A file that another program puts at the target, where nothing stood when the new file was
// begun (nobody was asked): before the new file is made, while it is written, or in the moment
// it is to be placed. Commit that may keep what stands there keeps that file and says so, and
// the new file waits; the user then agrees (a second Commit replaces the file) or declines (the
// new file goes). Nothing else is ever left.
enum class Appears { BeforeTheNewFile, WhileWritten, AtThePlacing };

const char* const kAppearsNames[] = {"BeforeTheNewFile", "WhileWritten", "AtThePlacing"};

class ReplacingFileOntoAFileNobodyAgreedTo
    : public testing::TestWithParam<std::tuple<Volume, Appears, bool, Durability>> {};

TEST_P(ReplacingFileOntoAFileNobodyAgreedTo, KeepsItUntilTheUserAgrees)
{
    const auto& [volume, appears, agreed, durability] = GetParam();
    VolumeFolder folder(volume);
    if (!folder.whyNot().empty())
        GTEST_SKIP() << folder.whyNot();
    const std::string target = folder.file("setup.exe");
    std::set<std::string> namesAfter = NamesIn(folder.path());
    namesAfter.insert("setup.exe");
    const auto putTheirFile = [&] { WriteFileBytes(target, "another program's file"); };
    const std::string image = RandomBytes(200000, 6);

    if (appears == Appears::BeforeTheNewFile)
        putTheirFile();
    {
        ReplacingFile file(target, durability);
        Write(file, image.substr(0, 1000));
        if (appears == Appears::WhileWritten)
            putTheirFile();
        Write(file, image.substr(1000));
        if (appears == Appears::AtThePlacing) {
            g_placingTarget = target;
            g_beforePlacing = putTheirFile;
        }

        EXPECT_FALSE(file.Commit(0, ReplacingFile::Existing::Keep));
        EXPECT_FALSE(g_beforePlacing) << "the placing was not tried";
        g_beforePlacing = nullptr;
        EXPECT_EQ(ReadFileBytes(target), "another program's file");
        // Asked again, the answer is the same while nobody agreed.
        EXPECT_FALSE(file.Commit(0, ReplacingFile::Existing::Keep));
        if (agreed) {
            EXPECT_TRUE(file.Commit(0, ReplacingFile::Existing::Replace));
        }
    }

    EXPECT_EQ(ReadFileBytes(target), agreed ? image : "another program's file");
    EXPECT_EQ(NamesIn(folder.path()), namesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ReplacingFileOntoAFileNobodyAgreedTo,
    testing::Combine(testing::Values(Volume::TemporaryFolder, Volume::Tmpfs, Volume::Card),
                     testing::Values(Appears::BeforeTheNewFile, Appears::WhileWritten,
                                     Appears::AtThePlacing),
                     testing::Bool(),
                     testing::Values(Durability::Always, Durability::BeforeReplacing)),
    [](const auto& info) {
        return std::string(kVolumeNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
               kAppearsNames[static_cast<int>(std::get<1>(info.param))] +
               (std::get<2>(info.param) ? "_Agreed" : "_Declined") +
               (std::get<3>(info.param) == Durability::Always ? "_Always" : "_BeforeReplacing");
    });

// A new file that is not completed leaves the folder and the target as they were, on every
// volume: given up unwritten, a full disk, or a folder in the target's place by the commit.
enum class Failure { GivenUp, DiskFull, FolderTookThePlace };

const char* const kFailureNames[] = {"GivenUp", "DiskFull", "FolderTookThePlace"};

class ReplacingFileFailingOnAVolume
    : public testing::TestWithParam<std::tuple<Volume, Failure, bool>> {};

TEST_P(ReplacingFileFailingOnAVolume, LeavesNothingBehind)
{
    const auto& [volume, failure, existing] = GetParam();
    VolumeFolder folder(volume);
    if (!folder.whyNot().empty())
        GTEST_SKIP() << folder.whyNot();
    const std::string target = folder.file("setup.exe");
    const std::string old = RandomBytes(5000, 1);
    if (existing)
        WriteFileBytes(target, old);
    std::set<std::string> namesBefore = NamesIn(folder.path());

    bool raised = false;
    {
        std::optional<FileSizeLimit> full;
        if (failure == Failure::DiskFull)
            full.emplace(4096);
        ReplacingFile file(target);
        try {
            Write(file, RandomBytes(9000, 2));
            ExpectOnlyTheNewFileWhereItNeedsAName(folder, namesBefore);
            if (failure == Failure::FolderTookThePlace) {
                fs::remove(target);
                fs::create_directory(target);
                WriteFileBytes(target + "/inside", "kept");
                file.Commit();
            }
        } catch (const EWriteError&) {
            raised = true;
        }
    }

    EXPECT_EQ(raised, failure != Failure::GivenUp);
    if (failure == Failure::FolderTookThePlace)
        namesBefore.insert("setup.exe");
    EXPECT_EQ(NamesIn(folder.path()), namesBefore);
    if (failure == Failure::FolderTookThePlace) {
        EXPECT_EQ(ReadFileBytes(target + "/inside"), "kept");
    } else if (existing) {
        EXPECT_EQ(ReadFileBytes(target), old);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ReplacingFileFailingOnAVolume,
    testing::Combine(testing::Values(Volume::TemporaryFolder, Volume::Tmpfs, Volume::Card),
                     testing::Values(Failure::GivenUp, Failure::DiskFull,
                                     Failure::FolderTookThePlace),
                     testing::Bool()),
    [](const auto& info) {
        return std::string(kVolumeNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
               kFailureNames[static_cast<int>(std::get<1>(info.param))] +
               (std::get<2>(info.param) ? "_Replacing" : "_New");
    });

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
