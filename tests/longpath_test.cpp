// The long-path resolver on a folder tree made in the test.

#include "longpath.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Builds a small tree in a temporary folder before each test. This gives the resolver files,
// folders, hidden names and a symbolic link to look up.
class LongPathOfTest : public testing::Test {
protected:
    void SetUp() override
    {
        // root/Docs/{b.txt, a.txt, Afolder/}, root/.hidden/.secret, root/link -> Docs
        std::filesystem::create_directories(m_folder.file("Docs/Afolder"));
        std::filesystem::create_directories(m_folder.file(".hidden"));
        WriteFileBytes(m_folder.file("Docs/b.txt"), "b");
        WriteFileBytes(m_folder.file("Docs/a.txt"), "a");
        WriteFileBytes(m_folder.file(".hidden/.secret"), "s");
        // The link target "Docs" is relative, so it is resolved next to the link itself and points
        // at root/Docs.
        std::filesystem::create_directory_symlink("Docs", m_folder.file("link"));
        // A folder that holds only a subfolder, so a wildcard in it matches a folder and nothing
        // else.
        std::filesystem::create_directories(m_folder.file("Only/Folders"));
    }

    std::string in(const std::string& relative) const { return m_folder.file(relative); }

    TempFolder m_folder;
};

TEST_F(LongPathOfTest, ResolvesEachKindOfPath)
{
    struct Case {
        std::string path;
        std::string expected;
    };
    // A folder loses its trailing slash, while a file followed by a slash gives nothing. "*.txt"
    // yields a.txt even though b.txt was written first, so creation order does not decide the
    // match.
    const Case cases[] = {
        {in("nothing/here.txt"), ""},
        {in("Docs/missing.txt"), ""},
        {"", ""},
        {"/", "/"},
        {in("Docs"), in("Docs")},
        {in("Docs/"), in("Docs")},
        {in("Docs/b.txt"), in("Docs/b.txt")},
        {in("Docs/b.txt/"), ""},
        {in(".hidden/.secret"), in(".hidden/.secret")},
        {in(".hidden/"), in(".hidden")},
        {in("Docs/*.txt"), in("Docs/a.txt")},
        {in("Docs/?.txt"), in("Docs/a.txt")},
        // The first match is a folder, which is not a file: nothing.
        {in("Docs/A*"), ""},
        {in("Docs/*.zip"), ""},
        {in("Only/*"), ""},
        // A symbolic link stays a link in the result.
        {in("link/b.txt"), in("link/b.txt")},
        {in("link"), in("link")},
        {in("link/*.txt"), in("link/a.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LongPathOf(c.path), c.expected) << "path: " << c.path;
}

TEST_F(LongPathOfTest, NameWithWildcardCharactersThatExistsIsTakenAsItIs)
{
    // A file whose name really is "*.txt" is found as it stands, ahead of any wildcard match among
    // the other files.
    WriteFileBytes(in("Docs/*.txt"), "a file really named so");
    EXPECT_EQ(LongPathOf(in("Docs/*.txt")), in("Docs/*.txt"));
}

TEST(LongPathOf, FolderAndFileDirectlyUnderTheRoot)
{
    // A slash-terminated folder directly under the root also loses its slash.
    EXPECT_EQ(LongPathOf("/tmp/"), "/tmp");
    // The process id in the name keeps concurrent runs from using the same file.
    const std::string path = "/qb-longpath-" + std::to_string(::getpid()) + ".txt";
    // A file directly under the root can only be made where the root folder is writable.
    if (::access("/", W_OK) != 0)
        GTEST_SKIP() << "the root folder is not writable here";
    WriteFileBytes(path, "x");
    EXPECT_EQ(LongPathOf(path), path);
    std::filesystem::remove(path);
}

TEST_F(LongPathOfTest, PartInAnUnreadableFolderIsPutInAsPassed)
{
    // The superuser is not held back by permission bits, so the chmod below would change nothing
    // for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold back the superuser";
    WriteFileBytes(in("Docs/Afolder/inner"), "i");
    ::chmod(in("Docs/Afolder").c_str(), 0111);
    EXPECT_EQ(LongPathOf(in("Docs/Afolder/inner")), in("Docs/Afolder/inner"));
    ::chmod(in("Docs/Afolder").c_str(), 0755);
}

} // namespace
