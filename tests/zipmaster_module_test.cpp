// The component with a missing or incomplete compression module, and with a module that sends
// awkward reports and fails.

#include "messagebox.h"
#include "zipdll.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace {

class ZipMasterModule : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        QDir().mkpath(folder.path("out"));
        zip.ZipFilename = folder.path("out/never.zip");
        zip.FSpecArgs << folder.write("src/a.txt", "a");
    }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_F(ZipMasterModule, MissingModuleOrFunctionIsReportedAndNothingIsWritten) {
    struct Case {
        QString directory;
        QString text;
    };
    const Case cases[] = {
        {QString(), "ZIPDLL.DLL not found!"},
        {TEST_MODULE_WITHOUT_EXEC_DIR, "ZipDllExec function not found in ZIPDLL.DLL!"},
        {TEST_MODULE_WITHOUT_VERSION_DIR, "GetZipDllVersion function not found in ZIPDLL.DLL!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MessageScript script;
        recorder.events.clear();
        zip.DLLDirectory = c.directory.isEmpty() ? folder.path("empty") : c.directory;
        zip.FSpecArgs = QStringList{folder.path("src/a.txt")};
        zip.SuccessCount = 5;
        zip.Add();
        EXPECT_EQ(zip.SuccessCount, 0);
        EXPECT_TRUE(zip.FSpecArgs.isEmpty());
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown().front().text, c.text);
        EXPECT_EQ(script.shown().front().kind, MsgKind::Error);
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events.front().number, 0);
        EXPECT_EQ(recorder.events.front().text, c.text);
        EXPECT_FALSE(QFile::exists(folder.path("out/never.zip")));
    }
}

TEST_F(ZipMasterModule, ReportsAreTrimmedCutAndFailureIsShown) {
    zip.DLLDirectory = TEST_MODULE_FAILING_DIR;
    zip.Add();
    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_EQ(boxes.texts(), QStringList{"Fatal Error in ZipDLL.DLL: abort exception"});
    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[0].type, ProgressType::NewFile);
    EXPECT_EQ(recorder.events[0].number, qint32(-1073741824)) << "3 GiB as a signed 32-bit size";
    EXPECT_EQ(recorder.events[1].number, 7);
    EXPECT_EQ(recorder.events[1].text, "trailing blanks and controls");
    EXPECT_EQ(recorder.events[2].text, QString(512, 'm'));
    EXPECT_EQ(recorder.events[3].number, 0);
    EXPECT_EQ(recorder.events[3].text, "Fatal Error in ZipDLL.DLL: abort exception");
}

TEST_F(ZipMasterModule, UnattendedShowsNoBox) {
    zip.DLLDirectory = folder.path("empty");
    zip.Unattended = true;
    zip.Add();
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events.front().text, "ZIPDLL.DLL not found!");
}

TEST_F(ZipMasterModule, ModuleIsUnloadedAfterEachAdd) {
    // A copy that is removed after one Add is not found by the next.
    const QString copy = folder.path("module/ZIPDLL.DLL");
    QDir().mkpath(folder.path("module"));
    ASSERT_TRUE(QFile::copy(QB_PROGRAM_DIR "/ZIPDLL.DLL", copy));
    zip.DLLDirectory = folder.path("module");
    zip.Add();
    ASSERT_EQ(zip.SuccessCount, 1);
    ASSERT_TRUE(QFile::remove(copy));
    zip.FSpecArgs << folder.path("src/a.txt");
    zip.Add();
    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_EQ(boxes.texts(), QStringList{"ZIPDLL.DLL not found!"});

    // Loaded by its bare name through the run path, as the programs load it.
    zip.DLLDirectory.clear();
    zip.FSpecArgs << folder.path("src/a.txt");
    zip.Add();
    ASSERT_EQ(zip.SuccessCount, 1);
    void* stillLoaded = ::dlopen("ZIPDLL.DLL", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(stillLoaded, nullptr);
    if (stillLoaded)
        ::dlclose(stillLoaded);
    EXPECT_FALSE(ReadAll("/proc/self/maps").contains("/ZIPDLL.DLL"));
}

// The module goes after each Add, but libzip and the libraries it needs stay: loading them again
// at every Add would cost more than a small Add itself.
TEST_F(ZipMasterModule, LibzipStaysLoadedAfterTheModuleIsReleased) {
    zip.Add();
    ASSERT_EQ(zip.SuccessCount, 1);
    const QByteArray maps = ReadAll("/proc/self/maps");
    EXPECT_FALSE(maps.contains("/ZIPDLL.DLL"));
    EXPECT_TRUE(maps.contains("/libzip.so"));
    EXPECT_TRUE(maps.contains("/libz.so"));
    EXPECT_TRUE(maps.contains("/libcrypto.so"));
}

// A caller of the interface's first version fills the arguments up to its call-back context
// only: the module takes that size as well as its whole size, and refuses any other.
TEST_F(ZipMasterModule, ArgumentsOfTheFirstVersionStillServe) {
    void* module = ::dlopen("ZIPDLL.DLL", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto exec = reinterpret_cast<ZipDllExecFunc>(::dlsym(module, "ZipDllExec"));
    ASSERT_NE(exec, nullptr);
    const QByteArray file = QFile::encodeName(folder.path("src/a.txt"));
    const char* specs[] = {file.constData()};
    const struct {
        std::uint32_t size;
        std::int32_t result;
    } cases[] = {
        {ZIPDLL_ARGS_SIZE_100, 1},
        {sizeof(ZipDllArgs), 1},
        {ZIPDLL_ARGS_SIZE_100 + 4, ZIPDLL_RESULT_FATAL},
        {sizeof(ZipDllArgs) + 8, ZIPDLL_RESULT_FATAL},
        {0, ZIPDLL_RESULT_FATAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray archive = QFile::encodeName(folder.path("out/sized.zip"));
        QFile::remove(folder.path("out/sized.zip"));
        // Bytes behind the size the caller gives must not be read: they are garbage here.
        ZipDllArgs args;
        std::memset(&args, 0x5A, sizeof args);
        std::memset(&args, 0, ZIPDLL_ARGS_SIZE_100);
        args.structSize = c.size;
        args.archiveName = archive.constData();
        args.fileSpecs = specs;
        args.fileSpecCount = 1;
        EXPECT_EQ(exec(&args), c.result);
        EXPECT_EQ(QFile::exists(folder.path("out/sized.zip")), c.result == 1);
    }
    ::dlclose(module);
}

} // namespace
