// Images composed around archives made by Info-ZIP's zip, checked by outside readers, and a
// runnable self-extractor on Debian's unzipsfx.

#include "filestream.h"
#include "sfximage.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

// A source file's path relative to src and its exact contents, compared byte for byte after
// reading or extraction.
struct SourceFile {
    const char* name;
    std::string bytes;
};

// The function-local static builds the 200000 random bytes once, so every test compares against
// the same list.
const std::vector<SourceFile>& sourceFiles()
{
    // The list covers CRLF text, a large random file, an empty file, a nested name with non-ASCII
    // UTF-8 characters, and a dot file.
    static const std::vector<SourceFile> files = {
        {"readme.txt", "Hello from the archive.\r\nSecond line.\n"},
        {"data/random.bin", RandomBytes(200000, 42)},
        {"data/empty.txt", ""},
        {"data/deeper/Größe.txt", "UTF-8 name\n"},
        {".hidden", "dot file"},
    };
    return files;
}

// Writes the source files into folder/src and zips them there; returns the archive's path.
std::string zipSourceFiles(const TempFolder& folder, const std::string& password)
{
    for (const SourceFile& f : sourceFiles()) {
        const std::string path = folder.file("src/" + std::string(f.name));
        // Parent folders are created first, because names such as "data/deeper/Größe.txt" need
        // them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, f.bytes);
    }
    const std::string zip = folder.file("in.zip");
    std::string output;
    // An empty password adds no -P option, which gives an unencrypted archive.
    const std::string passwordOption = password.empty() ? "" : "-P " + ShellQuoted(password) + " ";
    // zip runs inside src on ".", so the stored names are relative and match the names in
    // sourceFiles.
    EXPECT_EQ(RunCommand("cd " + ShellQuoted(folder.file("src")) + " && zip -q -r " +
                             passwordOption + ShellQuoted(zip) + " .",
                         &output),
              0)
        << output;
    return zip;
}

// Composes out.exe from the stub, the option texts and the archive path. Afterwards it checks that
// the archive file is byte for byte unchanged.
std::string compose(const TempFolder& folder, const std::string& stubPath, bool blockWanted,
                    const SfxOptionTexts& texts, bool noDialog, const std::string& zip)
{
    const std::string exePath = folder.file("out.exe");
    const std::string zipBefore = ReadFileBytes(zip);
    FileStream exe(exePath, FileStream::Mode::Create);
    ComposeSelfExtractor(exe, stubPath, blockWanted, texts, noDialog, zip);
    EXPECT_EQ(ReadFileBytes(zip), zipBefore) << "the ZIP is only read";
    return exePath;
}

// Parameterized by the archive password; the empty string gives a plain archive.
class OutsideReadersTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"zip", "unzip", "python3", "7z"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
    }
};

TEST_P(OutsideReadersTest, ImageWithRandomStubAndBlockReads)
{
    const std::string password = GetParam();
    TempFolder folder;
    const std::string zip = zipSourceFiles(folder, password);
    // The stub is random bytes rather than a program. The readers must still find the archive
    // behind it and the option block.
    std::string stub = RandomBytes(4099, 9);
    WriteFileBytes(folder.file("stub.bin"), stub);
    const SfxOptionTexts texts{"Installer", "Welcome", "Line 1\r\nLine 2", "", "", "/opt/x"};
    const std::string exe = compose(folder, folder.file("stub.bin"), true, texts, true, zip);
    // The image must begin with the stub unchanged.
    ASSERT_EQ(ReadFileBytes(exe).substr(0, stub.size()), stub);

    const std::string unzipPassword = password.empty() ? "" : "-P " + ShellQuoted(password) + " ";
    std::string output;
    // unzip -t tests every entry. The searches below also fail on any note about extra bytes or
    // other warnings, which unzip gives when offsets do not match where the archive lies.
    EXPECT_EQ(RunCommand("unzip -t " + unzipPassword + ShellQuoted(exe), &output), 0) << output;
    EXPECT_EQ(output.find("extra bytes"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;

    // Python reads every entry and finds the original bytes.
    // zip marks names as UTF-8 only in a UTF-8 locale; unmarked ones are read back as CP437.
    std::string script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "pwd = sys.argv[2].encode() or None\n"
                         "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                         "    if i.is_dir(): continue\n"
                         "    n = i.filename\n"
                         "    if not i.flag_bits & 0x800: n = n.encode('cp437').decode('utf-8')\n"
                         "    print(n)\n"
                         "    src = open(sys.argv[3] + '/' + n, 'rb').read()\n"
                         "    assert z.read(i, pwd=pwd) == src, n\n";
    // The script takes the image, the password and the src folder. It asserts that each entry's
    // bytes equal the source file's, and prints each name.
    WriteFileBytes(folder.file("check.py"), script);
    const std::string check = "python3 " + ShellQuoted(folder.file("check.py")) + " " +
                              ShellQuoted(exe) + " " + ShellQuoted(password) + " " +
                              ShellQuoted(folder.file("src"));
    EXPECT_EQ(RunCommand(check, &output), 0) << output;
    // Each source name must appear among the printed names, so an entry absent from the archive is
    // caught even when the script itself passed.
    for (const SourceFile& f : sourceFiles())
        EXPECT_NE(output.find(f.name), std::string::npos) << f.name << " missing in\n" << output;

    // 7z takes the password joined to -p, unlike zip and unzip, which take it after -P and a
    // space.
    const std::string sevenPassword = password.empty() ? "" : "-p" + ShellQuoted(password) + " ";
    // As type zip: by its name 7z would first try the file as a Windows program and warn. An
    // archive found at an offset would mean its offsets count from its own start.
    EXPECT_EQ(RunCommand("7z t -tzip " + sevenPassword + ShellQuoted(exe), &output), 0) << output;
    EXPECT_NE(output.find("Everything is Ok"), std::string::npos) << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_EQ(output.find("Offset = "), std::string::npos) << output;
}

// Names the two instances Plain and Encrypted after the password parameter.
INSTANTIATE_TEST_SUITE_P(Archives, OutsideReadersTest, testing::Values("", "secret"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).empty() ? std::string("Plain")
                                                                    : std::string("Encrypted");
                         });

TEST(UnzipSfxStub, ComposedProgramExtractsIdenticalFilesInAnEmptyFolder)
{
    // A real self-extracting program serves as the stub here, so the composed image must run and
    // extract.
    const std::string stub = "/usr/bin/unzipsfx";
    if (!HaveTool("zip"))
        GTEST_SKIP() << "zip is not installed";
    if (!std::filesystem::exists(stub))
        GTEST_SKIP() << stub << " is not installed (package unzip)";
    TempFolder folder;
    const std::string zip = zipSourceFiles(folder, "");
    // The stub takes no block; the options must not reach the image.
    const SfxOptionTexts texts{"ignored", "", "", "", "", ""};
    const std::string exe = compose(folder, stub, false, texts, true, zip);
    // Makes the image executable so the shell can run it directly.
    ASSERT_EQ(::chmod(exe.c_str(), 0755), 0);

    const std::string target = folder.file("empty");
    std::filesystem::create_directory(target);
    std::string output;
    // Runs from an empty folder with stdin at /dev/null, so any prompt reads end of input instead
    // of waiting. The files land in the working folder.
    ASSERT_EQ(RunCommand("cd " + ShellQuoted(target) + " && " + ShellQuoted(exe) + " </dev/null",
                         &output),
              0)
        << output;
    // Every file, the empty one included, must come out with identical bytes.
    for (const SourceFile& f : sourceFiles())
        EXPECT_EQ(ReadFileBytes(target + "/" + f.name), f.bytes) << f.name;
}

} // namespace
