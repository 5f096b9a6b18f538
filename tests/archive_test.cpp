// The OK road in-process: entries in, archive (or self-extractor) out, checked with outside
// readers; message boxes scripted and the end with an exit code intercepted.

#include "archivepaths.h"
#include "dictionary.h"
#include "support/filesizelimit.h"
#include "support/pipewatchdog.h"
#include "support/writehook.h"
#include "filestream.h"
#include "frmSFX.h"
#include "fusevolume.h"
#include "messagebox.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"
#include "zip/ziptestsupport.h"
#include "zipmaster.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ArchiveRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = env.workFolder() + "/data";
        files = {
            {"docs/readme.txt", "read me\n"},
            {"docs/.hidden", "dot file\n"},
            {"docs/deep/deeper/x.bin", NoiseBytes(70000, 1)},
            {"a.txt", "alpha\n"},
            {"b.txt", "bravo\n"},
        };
        for (const auto& [name, contents] : files)
            env.writeFile("work/data/" + name, contents);
        QDir().mkpath(data + "/docs/empty");
        out = env.workFolder() + "/out";
        QDir().mkpath(out);
        windows = std::make_unique<QuillboxWindows>();
        ZipForm->DirTree1Change(); // as after start-up: the tree's folder is current
    }

    void target(const QString& folder, const QString& name)
    {
        ZipForm->TargetFolder = folder;
        ZipForm->FileName->setText(name);
        ZipForm->FileNameChange();
    }

    // Runs OK; the exit code when the road ended the program with one.
    std::optional<int> pressOk()
    {
        ExitInterceptor intercept;
        try {
            ZipForm->ButtonOKClick();
        } catch (const ExitRequested& e) {
            return e.code;
        }
        return std::nullopt;
    }

    void placeStub(const QString& name, const QByteArray& bytes)
    {
        WriteFile(env.programFolder() + "/" + name, bytes);
    }

    TestEnv env;
    QString data;
    QString out;
    std::map<QString, QByteArray> files;
    std::unique_ptr<QuillboxWindows> windows;
    MessageScript script;
};

TEST_F(ArchiveRoad, FolderAndFilesWithAPasswordOnOneEntry)
{
    ZipForm->AppendEntry(data + "/docs", true);
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->AppendEntry(data + "/b.txt", false);
    ZipForm->LBPasswords[1] = "s3cret pw";
    target(out + "/", "result");
    const QString before = QDir::currentPath();
    EXPECT_EQ(pressOk(), std::nullopt);

    const QString zip = out + "/result.zip";
    ASSERT_TRUE(QFileInfo::exists(zip));
    std::map<QString, QByteArray> expected{
        {"docs/readme.txt", files["docs/readme.txt"]},
        {"docs/.hidden", files["docs/.hidden"]},
        {"docs/deep/deeper/x.bin", files["docs/deep/deeper/x.bin"]},
        {"a.txt", files["a.txt"]},
        {"b.txt", files["b.txt"]},
    };
    ExpectArchiveHolds(zip, expected, "s3cret pw");
    std::map<QString, ArchiveEntry> entries;
    QString error;
    ASSERT_TRUE(ReadWithPython(zip, "s3cret pw", entries, error)) << error.toStdString();
    for (const auto& [name, entry] : entries)
        EXPECT_EQ(entry.flags & 1, name == "a.txt" ? 1 : 0) << name.toStdString();

    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, MsgKind::Plain);
    EXPECT_EQ(script.shown()[0].text, "5" + FormatText(Txt(24), {zip}));
    EXPECT_FALSE(ZipForm->isVisible());
    EXPECT_NE(QDir::currentPath(), before); // a folder entry leaves its parent current
}

TEST_F(ArchiveRoad, NothingAddedReportsTextTwentyFive)
{
    ZipForm->AppendEntry(data + "/gone.txt", false);
    target(out + "/", "empty");
    EXPECT_EQ(pressOk(), std::nullopt);
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(25), {out + "/empty.zip"}));
    EXPECT_EQ(script.shown().back().kind, MsgKind::Error);
    EXPECT_TRUE(QFileInfo::exists(data + "/a.txt"));
}

TEST_F(ArchiveRoad, NoCompressionModuleGivesOneMessagePerEntryThenTextTwentyFive)
{
    ZipForm->ZipMaster1->DLLDirectory = env.root(); // no module there
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->AppendEntry(data + "/b.txt", false);
    target(out + "/", "none");
    EXPECT_EQ(pressOk(), std::nullopt);
    const QStringList texts = script.texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "ZIPDLL.DLL not found!");
    EXPECT_EQ(texts[1], "ZIPDLL.DLL not found!");
    EXPECT_EQ(texts[2], FormatText(Txt(25), {out + "/none.zip"}));
}

TEST_F(ArchiveRoad, TargetFolderIsCreatedAndTheCurrentFolderRestored)
{
    const QString before = QDir::currentPath();
    ForceFolderPath(out + "/new/deeper/x.zip");
    EXPECT_TRUE(QFileInfo(out + "/new/deeper").isDir());
    EXPECT_FALSE(QFileInfo::exists(out + "/new/deeper/x.zip"));
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(PathOnly("/data/sub"), "/data/");
    EXPECT_EQ(PathOnly("/"), "/");

    ZipForm->AppendEntry(data + "/a.txt", false);
    target(out + "/made/here/", "r");
    EXPECT_EQ(pressOk(), std::nullopt);
    ExpectArchiveHolds(out + "/made/here/r.zip", {{"a.txt", files["a.txt"]}});
}

TEST_F(ArchiveRoad, AddsToAnExistingArchive)
{
    const CommandResult made = RunCommand("zip", {"-q", "-j", out + "/old.zip", data + "/b.txt"});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ZipForm->AppendEntry(data + "/a.txt", false);
    target(out + "/", "old");
    EXPECT_EQ(pressOk(), std::nullopt);
    ExpectArchiveHolds(out + "/old.zip", {{"a.txt", files["a.txt"]}, {"b.txt", files["b.txt"]}});
}

TEST_F(ArchiveRoad, MoveRemovesOnlyTheAddedFiles)
{
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->AppendEntry(data + "/docs", true);
    ZipForm->cbMoveFiles->setChecked(true);
    target(out + "/", "moved");
    EXPECT_EQ(pressOk(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(data + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(data + "/docs/readme.txt"));
    EXPECT_TRUE(QFileInfo::exists(data + "/b.txt"));
    EXPECT_EQ(ReadAll(out + "/moved.zip").isEmpty(), false);
}

// Entries that store files under one name: a later one replaces the earlier one's entry, so a
// moved file goes only where the archive left at the end holds it.
struct SameNameCase {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> sources; // made under the case's folder
    std::vector<std::pair<QString, bool>> entries;       // path under that folder, folder flag
    std::map<QString, QByteArray> archived;
    QStringList kept; // sources still on disk afterwards, as they were
    QString total;    // the report's count
};

void PrintTo(const SameNameCase& c, std::ostream* os) { *os << c.name; }

class MoveUnderOneName : public ArchiveRoad, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(MoveUnderOneName, KeepsWhatALaterEntryReplaced)
{
    const SameNameCase& c = GetParam();
    const QString root = data + "/same";
    for (const auto& [name, contents] : c.sources)
        WriteFile(root + "/" + name, contents);
    for (const auto& [path, folder] : c.entries)
        ZipForm->AppendEntry(root + "/" + path, folder);
    ZipForm->cbMoveFiles->setChecked(true);
    target(out + "/", "same");
    EXPECT_EQ(pressOk(), std::nullopt);

    const QString zip = out + "/same.zip";
    ExpectArchiveHolds(zip, c.archived);
    for (const auto& [name, contents] : c.sources) {
        const bool kept = c.kept.contains(name);
        EXPECT_EQ(QFileInfo::exists(root + "/" + name), kept) << name.toStdString();
        if (kept) {
            EXPECT_EQ(ReadAll(root + "/" + name), contents) << name.toStdString();
        }
    }
    // One message says which files stayed and why.
    QStringList notMoved;
    for (const auto& shown : script.shown())
        if (shown.text.contains("not been moved"))
            notMoved << shown.text;
    ASSERT_EQ(notMoved.size(), c.kept.isEmpty() ? 0 : 1) << notMoved.join('\n').toStdString();
    for (const QString& name : c.kept)
        EXPECT_TRUE(notMoved[0].contains(root + "/" + name)) << notMoved[0].toStdString();
    EXPECT_EQ(script.shown().back().text, c.total + FormatText(Txt(24), {zip}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MoveUnderOneName,
    ::testing::Values(
        SameNameCase{"TwoFiles",
                     {{"a/readme.txt", "first\n"}, {"b/readme.txt", "second\n"}},
                     {{"a/readme.txt", false}, {"b/readme.txt", false}},
                     {{"readme.txt", "second\n"}},
                     {"a/readme.txt"},
                     "2"},
        SameNameCase{"ThreeFiles",
                     {{"a/readme.txt", "first\n"},
                      {"b/readme.txt", "second\n"},
                      {"c/readme.txt", "third\n"}},
                     {{"a/readme.txt", false}, {"b/readme.txt", false}, {"c/readme.txt", false}},
                     {{"readme.txt", "third\n"}},
                     {"a/readme.txt", "b/readme.txt"},
                     "3"},
        SameNameCase{"TwoFolders",
                     {{"p/Docs/x.txt", "p's x\n"},
                      {"p/Docs/only-p.txt", "p\n"},
                      {"q/Docs/x.txt", "q's x\n"},
                      {"q/Docs/sub/only-q.txt", "q\n"}},
                     {{"p/Docs", true}, {"q/Docs", true}},
                     {{"Docs/x.txt", "q's x\n"},
                      {"Docs/only-p.txt", "p\n"},
                      {"Docs/sub/only-q.txt", "q\n"}},
                     {"p/Docs/x.txt"},
                     "4"},
        // The same file again is no other file: it goes.
        SameNameCase{"OneFileTwice",
                     {{"a/readme.txt", "once\n"}},
                     {{"a/readme.txt", false}, {"a/readme.txt", false}},
                     {{"readme.txt", "once\n"}},
                     {},
                     "2"},
        // Replaced under one name, still held under another.
        SameNameCase{"FileThenItsFolderThenAnotherFile",
                     {{"d/readme.txt", "in d\n"}, {"e/readme.txt", "in e\n"}},
                     {{"d/readme.txt", false}, {"d", true}, {"e/readme.txt", false}},
                     {{"readme.txt", "in e\n"}, {"d/readme.txt", "in d\n"}},
                     {},
                     "3"}),
    [](const ::testing::TestParamInfo<SameNameCase>& info) { return std::string(info.param.name); });

TEST_F(ArchiveRoad, CancelStopsOnlyTheEntryBeingAdded)
{
    ZipForm->AppendEntry(data + "/docs", true);
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->AppendEntry(data + "/b.txt", false);
    target(out + "/", "cancelled");
    // The user presses Cancel as the first file of the first entry starts.
    auto progress = ZipForm->ZipMaster1->OnProgress;
    bool cancelled = false;
    ZipForm->ZipMaster1->OnProgress = [&](QObject* s, ProgressType t, const QString& n, qint32 z) {
        if (!cancelled && t == ProgressType::NewFile) {
            cancelled = true;
            ZipForm->ZipMaster1->CancelRequested = true;
        }
        progress(s, t, n, z);
    };
    EXPECT_EQ(pressOk(), std::nullopt);
    ExpectArchiveHolds(out + "/cancelled.zip", {{"a.txt", files["a.txt"]}, {"b.txt", files["b.txt"]}});
    EXPECT_EQ(script.shown().back().text, "2" + FormatText(Txt(24), {out + "/cancelled.zip"}));
}

// The self-extracting results.
class SelfExtractingRoad : public ArchiveRoad {
protected:
    void SetUp() override
    {
        ArchiveRoad::SetUp();
        ZipForm->AppendEntry(data + "/a.txt", false);
        ZipForm->AppendEntry(data + "/docs", true);
        ZipForm->ChkSFX->setChecked(true);
        target(out + "/", "setup");
        zip = out + "/setup.zip";
        exe = out + "/setup.exe";
    }
    std::map<QString, QByteArray> expected()
    {
        return {{"a.txt", files["a.txt"]},
                {"docs/readme.txt", files["docs/readme.txt"]},
                {"docs/.hidden", files["docs/.hidden"]},
                {"docs/deep/deeper/x.bin", files["docs/deep/deeper/x.bin"]}};
    }
    // A ZIP of one entry, written by the component alone, with a 3000-byte Windows stub beside
    // it; returns its bytes.
    QByteArray zipReadyForTheStep()
    {
        QFile::remove(zip);
        placeStub(Txt(2000), NoiseBytes(3000, 9));
        ZipForm->ChkSFX->setChecked(false);
        ZipForm->ZipMaster1->ZipFilename = zip;
        AddFileEntry(*ZipForm->ZipMaster1, data + "/docs/deep/deeper/x.bin");
        ZipForm->ChkSFX->setChecked(true);
        return ReadAll(zip);
    }
    std::optional<int> runSelfExtractingStep()
    {
        ExitInterceptor intercept;
        try {
            ZipForm->SelfExtractingStep();
        } catch (const ExitRequested& e) {
            return e.code;
        }
        return std::nullopt;
    }
    QString zip, exe;
};

TEST_F(SelfExtractingRoad, StubMissingLeavesTheZipAsTheResult)
{
    EXPECT_EQ(ZipForm->ShownTargetPath(), exe);
    EXPECT_EQ(pressOk(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(exe));
    ExpectArchiveHolds(zip, expected());
    EXPECT_EQ(script.shown().back().text, "4" + FormatText(Txt(24), {zip}));
}

TEST_F(SelfExtractingRoad, WindowsStubWithOptions)
{
    const QByteArray stub = NoiseBytes(5000, 7);
    placeStub(Txt(2000), stub);
    frmSfxOptions->findChild<QLineEdit*>("edtTitle")->setText("Setup");
    EXPECT_EQ(pressOk(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(zip));
    const QByteArray image = ReadAll(exe);
    const QByteArray block = QByteArray("@Setup") + '\0' + QByteArray("@\0@\0@\0@\0@\0@\0", 12);
    ASSERT_EQ(block.size(), 14 + 5);
    EXPECT_EQ(image.left(stub.size()), stub);
    EXPECT_EQ(image.mid(stub.size(), block.size()), block);
    ExpectArchiveHolds(exe, expected());
    EXPECT_EQ(script.shown().back().text, "4" + FormatText(Txt(24), {exe}));
}

TEST_F(SelfExtractingRoad, UnzipsfxStubMakesARunnableExtractor)
{
    if (!QFileInfo::exists("/usr/bin/unzipsfx"))
        GTEST_SKIP() << "Debian's unzipsfx is not installed";
    ASSERT_TRUE(QFile::copy("/usr/bin/unzipsfx", env.programFolder() + "/unzipsfx.exe"));
    ZipForm->RBDosExe->setChecked(true);
    frmSfxOptions->findChild<QLineEdit*>("edtTitle")->setText("ignored for this stub");
    EXPECT_EQ(pressOk(), std::nullopt);
    ASSERT_TRUE(QFileInfo(exe).isExecutable());
    ExpectExtractorGives(exe, expected(), env.root() + "/unpack");
}

TEST_F(SelfExtractingRoad, ExistingExeAnsweredNoKeepsTheZip)
{
    placeStub(Txt(2000), "STUB");
    WriteFile(exe, "old exe");
    script.answer(ModalResult::No);
    EXPECT_EQ(pressOk(), 1);
    EXPECT_EQ(ReadAll(exe), "old exe");
    ExpectArchiveHolds(zip, expected());
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(22), {zip}));
}

TEST_F(SelfExtractingRoad, ExistingExeAnsweredYesIsReplaced)
{
    placeStub(Txt(2000), "STUB");
    WriteFile(exe, QByteArray(100000, 'o'));
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressOk(), std::nullopt);
    EXPECT_FALSE(ReadAll(exe).contains("ooooo"));
    ExpectArchiveHolds(exe, expected());
}

TEST_F(SelfExtractingRoad, ExeThatCannotBeCreatedKeepsTheZip)
{
    placeStub(Txt(2000), "STUB");
    QDir().mkpath(exe); // a folder of that name cannot be opened as a file
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressOk(), 3);
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(23), {zip, zip}));
    ExpectArchiveHolds(zip, expected());
}

// Something other than a file at the EXE's path is not offered for replacing: the EXE cannot be
// created at once, the ZIP stays as it was made, and what stands there stays.
struct NotAFileCase {
    const char* name;
    void (*make)(const QString& exe, const QString& elsewhere);
};

class SelfExtractingOntoNoFile : public SelfExtractingRoad,
                                 public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(SelfExtractingOntoNoFile, SaysAtOnceTheExeCannotBeCreated)
{
    const QByteArray zipBefore = zipReadyForTheStep();
    const QString elsewhere = env.root() + "/folder";
    QDir().mkpath(elsewhere);
    WriteFile(elsewhere + "/inside.txt", "kept");
    ASSERT_NO_FATAL_FAILURE(GetParam().make(exe, elsewhere));
    const QFileInfo before(exe);
    const QStringList namesBefore =
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    const std::size_t shownBefore = script.shown().size();

    EXPECT_EQ(runSelfExtractingStep(), 3);

    ASSERT_EQ(script.shown().size(), shownBefore + 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(23), {zip, zip}));
    EXPECT_EQ(script.shown().back().kind, MsgKind::Error);
    EXPECT_EQ(ReadAll(zip), zipBefore);
    const QFileInfo after(exe);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_FALSE(after.isFile());
    EXPECT_EQ(ReadAll(elsewhere + "/inside.txt"), "kept");
    EXPECT_EQ(
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
        namesBefore);
}

const NotAFileCase kNotAFileCases[] = {
    {"Folder", [](const QString& exe, const QString&) { ASSERT_TRUE(QDir().mkpath(exe)); }},
    {"LinkToAFolder",
     [](const QString& exe, const QString& elsewhere) {
         ASSERT_TRUE(QFile::link(elsewhere, exe));
     }},
    {"Pipe",
     [](const QString& exe, const QString&) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(exe).constData(), 0644), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(SelfExtractingRoad, SelfExtractingOntoNoFile,
                         ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Something other than a plain file at the ZIP's name when the EXE is made from it: the open
// failure is reported at once, followed by text 27; nothing waits on a pipe, and nothing is left.
struct NotAFileZipCase {
    const char* name;
    bool link; // the ZIP's name is a link to the pipe
};

class SelfExtractingFromNoFile : public SelfExtractingRoad,
                                 public ::testing::WithParamInterface<NotAFileZipCase> {};

TEST_P(SelfExtractingFromNoFile, SaysTheZipCannotBeOpenedAndWaitsForNothing)
{
    zipReadyForTheStep();
    QFile::remove(zip);
    const QString pipe = GetParam().link ? out + "/pipe" : zip;
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    if (GetParam().link) {
        ASSERT_TRUE(QFile::link(pipe, zip));
    }
    const QStringList namesBefore = FolderFiles(out);
    const std::size_t shownBefore = script.shown().size();

    std::optional<int> code;
    {
        PipeWatchdog watchdog(QFile::encodeName(pipe).toStdString());
        code = runSelfExtractingStep();
        EXPECT_FALSE(watchdog.fired()) << "the step waited on the pipe";
    }

    EXPECT_EQ(code, 3);
    ASSERT_EQ(script.shown().size(), shownBefore + 2) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown()[shownBefore].text, "Cannot open file " + zip + ".");
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(27), {zip}));
    EXPECT_EQ(FolderFiles(out), namesBefore);
    EXPECT_EQ(QFileInfo(pipe).isSymLink(), false);
}

const NotAFileZipCase kNotAFileZipCases[] = {{"Pipe", false}, {"LinkToAPipe", true}};

INSTANTIATE_TEST_SUITE_P(SelfExtractingRoad, SelfExtractingFromNoFile,
                         ::testing::ValuesIn(kNotAFileZipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An EXE its user may not write is kept after Yes: the EXE cannot be created, and both files
// stay byte for byte. The owner's missing write bit counts for the superuser too.
TEST_F(SelfExtractingRoad, ReadOnlyExeIsKeptWithTheZip)
{
    for (const QFile::Permissions mode :
         {QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther,
          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup,
          QFile::ReadOwner | QFile::WriteGroup | QFile::WriteOther}) {
        SCOPED_TRACE(int(mode));
        const QByteArray zipBefore = zipReadyForTheStep();
        const QByteArray oldExe = NoiseBytes(40000, 13);
        QFile::remove(exe);
        WriteFile(exe, oldExe);
        ASSERT_TRUE(QFile::setPermissions(exe, mode));
        const QStringList namesBefore =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const std::size_t shownBefore = script.shown().size();
        script.answer(ModalResult::Yes);

        EXPECT_EQ(runSelfExtractingStep(), 3);

        ASSERT_EQ(script.shown().size(), shownBefore + 2);
        EXPECT_EQ(script.shown()[shownBefore].text, FormatText(Txt(21), {exe}));
        EXPECT_EQ(script.shown().back().text, FormatText(Txt(23), {zip, zip}));
        EXPECT_EQ(script.shown().back().kind, MsgKind::Error);
        EXPECT_EQ(ReadAll(exe), oldExe);
        EXPECT_EQ(QFile::permissions(exe) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  mode);
        EXPECT_EQ(ReadAll(zip), zipBefore);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  namesBefore);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(SelfExtractingRoad, OptionTextTooLongIsRefusedBeforeTheExeIsWritten)
{
    placeStub(Txt(2000), "STUB");
    frmSfxOptions->findChild<QLineEdit*>("edtCommand")->setText(QString(1025, 'c'));
    EXPECT_EQ(pressOk(), 3);
    EXPECT_FALSE(QFileInfo::exists(exe));
    ExpectArchiveHolds(zip, expected());
}

TEST_F(SelfExtractingRoad, ComposeFailureKeepsTheZipAsItWas)
{
    // Build the ZIP first, then fail the EXE's writing once it reaches the ZIP's length: the
    // stub goes in, and copying the ZIP behind the stub fails.
    const QByteArray before = zipReadyForTheStep();
    ASSERT_GT(before.size(), 3000); // longer than the stub, so the stub goes in whole

    std::optional<int> code;
    {
        FileSizeLimit full(before.size());
        code = runSelfExtractingStep();
    }

    EXPECT_EQ(code, 3);
    EXPECT_FALSE(QFileInfo::exists(exe));
    EXPECT_EQ(ReadAll(zip), before);
    ASSERT_GE(script.shown().size(), 2u);
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(27), {zip}));
}

// An EXE the user agreed to replace stays as it was when the new one cannot be composed: no
// new file is left beside it and the ZIP reads as before.
TEST_F(SelfExtractingRoad, ComposeFailureKeepsAnExistingExe)
{
    enum class Fault { ZipHeldByAnother, DiskFullBehindTheStub };
    for (const Fault fault : {Fault::ZipHeldByAnother, Fault::DiskFullBehindTheStub}) {
        SCOPED_TRACE(fault == Fault::ZipHeldByAnother ? "ZIP held" : "disk full");
        const QByteArray before = zipReadyForTheStep();
        ASSERT_GT(before.size(), 3000);
        const QByteArray oldExe = NoiseBytes(200000, 11);
        WriteFile(exe, oldExe);
        ASSERT_TRUE(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner));
        const QStringList namesBefore =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        script.answer(ModalResult::Yes);

        std::optional<FileStream> holder;
        std::optional<FileSizeLimit> full;
        if (fault == Fault::ZipHeldByAnother) {
            holder.emplace(zip.toStdString(), FileStream::Mode::Read, FileStream::Share::Exclusive);
        } else {
            // The new file stops growing once it reaches the ZIP's length: the stub is in, and
            // copying the ZIP behind the stub fails.
            full.emplace(before.size());
        }
        const std::optional<int> code = runSelfExtractingStep();
        full.reset();
        holder.reset();

        EXPECT_EQ(code, 3);
        EXPECT_EQ(ReadAll(exe), oldExe);
        EXPECT_EQ(QFile::permissions(exe) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        const QStringList namesAfter =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(namesAfter, namesBefore);
        EXPECT_EQ(ReadAll(zip), before);
        ExpectArchiveHolds(zip, {{"x.bin", files["docs/deep/deeper/x.bin"]}});
        ASSERT_GE(script.shown().size(), 2u);
        EXPECT_EQ(script.shown().back().text, FormatText(Txt(27), {zip}));
        // A ZIP held by another Add: the message says so.
        if (fault == Fault::ZipHeldByAnother) {
            EXPECT_EQ(script.shown()[script.shown().size() - 2].text,
                      "Cannot open file " + zip + ": another program is writing to it.");
        }
    }
}

// A file system that loses a write while the EXE is written: the EXE does not read back as
// written. That is said, then text 27, exit code 3; the ZIP stays as it was, an old EXE the
// user agreed to replace stays too, and nothing else is left.
TEST_F(SelfExtractingRoad, ExeThatDoesNotReadBackKeepsTheZipAndAnOldExe)
{
    for (const bool oldExe : {false, true}) {
        SCOPED_TRACE(oldExe ? "replacing an EXE" : "new EXE");
        const QByteArray before = zipReadyForTheStep();
        const QByteArray oldBytes = NoiseBytes(30000, 17);
        QFile::remove(exe);
        if (oldExe) {
            WriteFile(exe, oldBytes);
            script.answer(ModalResult::Yes);
        }
        const QStringList namesBefore = FolderFiles(out);
        const std::size_t shownBefore = script.shown().size() + (oldExe ? 1 : 0);

        std::optional<int> code;
        {
            const WriteHook lost = LosingTheEndRecordsWrite();
            code = runSelfExtractingStep();
        }

        EXPECT_EQ(code, 3);
        ASSERT_EQ(script.shown().size(), shownBefore + 2) << script.texts().join('|').toStdString();
        EXPECT_EQ(script.shown()[shownBefore].text,
                  "The file " + exe + " did not read back from the disk as it was written.");
        EXPECT_EQ(script.shown()[shownBefore].kind, MsgKind::Error);
        EXPECT_EQ(script.shown().back().text, FormatText(Txt(27), {zip}));
        EXPECT_EQ(ReadAll(zip), before);
        EXPECT_EQ(QFileInfo::exists(exe), oldExe);
        if (oldExe) {
            EXPECT_EQ(ReadAll(exe), oldBytes);
        }
        EXPECT_EQ(FolderFiles(out), namesBefore);
    }
}

// An EXE path whose link leads to the ZIP: the ZIP is not replaced by the EXE and deleted.
TEST_F(SelfExtractingRoad, ExeLinkedToTheZipKeepsTheZip)
{
    placeStub(Txt(2000), "STUB");
    ASSERT_TRUE(QFile::link("setup.zip", exe));
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressOk(), 3);
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(23), {zip, zip}));
    EXPECT_TRUE(QFileInfo(exe).isSymLink());
    ExpectArchiveHolds(zip, expected());
}

// An EXE name that is a hard link to the ZIP: the EXE takes that name only, and the ZIP's name
// keeps its data. The ZIP is then not the file as it was read (one of its names went, which
// moved its change time), so it stays beside the EXE.
TEST_F(SelfExtractingRoad, ExeNameHardLinkedToTheZipLeavesTheZipWhole)
{
    const QByteArray before = zipReadyForTheStep();
    ASSERT_EQ(::link(QFile::encodeName(zip).constData(), QFile::encodeName(exe).constData()), 0);
    script.answer(ModalResult::Yes);
    EXPECT_EQ(runSelfExtractingStep(), std::nullopt);
    EXPECT_EQ(script.shown().back().text, FormatText(Txt(21), {exe}));
    ExpectArchiveHolds(exe, {{"x.bin", files["docs/deep/deeper/x.bin"]}});
    EXPECT_EQ(ReadAll(zip), before);
}

// Another program saves a new archive under the ZIP's name (written elsewhere and renamed over
// it, as zip does) while the EXE is written: the EXE is complete and reported, and the other
// program's archive stays.
TEST_F(SelfExtractingRoad, ArchiveSavedOverTheZipMeanwhileStays)
{
    zipReadyForTheStep();
    const QByteArray theirs = NoiseBytes(5000, 21);
    std::optional<QString> result;
    {
        const WriteHook saveOver = AtTheEndRecordsWrite([&] {
            WriteFile(out + "/ziXXXXXX", theirs);
            EXPECT_EQ(::rename(QFile::encodeName(out + "/ziXXXXXX").constData(),
                               QFile::encodeName(zip).constData()),
                      0);
        });
        ExitInterceptor intercept;
        result = ZipForm->SelfExtractingStep();
    }
    EXPECT_EQ(result, exe);
    ExpectArchiveHolds(exe, {{"x.bin", files["docs/deep/deeper/x.bin"]}});
    EXPECT_EQ(ReadAll(zip), theirs);
    EXPECT_EQ(FolderFiles(out), (QStringList{"setup.exe", "setup.zip"}));
}

// Another program puts a file at the EXE's name while the EXE is written, where nothing stood
// when the step began (nobody was asked): the question is asked then. No keeps both files and
// the ZIP, says so and ends with exit code 1; Yes replaces that file with the EXE.
TEST_F(SelfExtractingRoad, FileAppearingAtTheExeNameIsAskedAbout)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const QByteArray before = zipReadyForTheStep();
        QFile::remove(exe);
        const std::size_t shownBefore = script.shown().size();
        script.answer(yes ? ModalResult::Yes : ModalResult::No);
        std::optional<int> code;
        {
            const WriteHook appear =
                AtTheEndRecordsWrite([&] { WriteFile(exe, "another program's file"); });
            code = runSelfExtractingStep();
        }
        ASSERT_GT(script.shown().size(), shownBefore) << "nobody was asked";
        EXPECT_EQ(script.shown()[shownBefore].text, FormatText(Txt(21), {exe}));
        if (yes) {
            EXPECT_EQ(code, std::nullopt);
            ExpectArchiveHolds(exe, {{"x.bin", files["docs/deep/deeper/x.bin"]}});
            EXPECT_EQ(FolderFiles(out), QStringList{"setup.exe"});
        } else {
            EXPECT_EQ(code, 1);
            ASSERT_EQ(script.shown().size(), shownBefore + 2);
            EXPECT_EQ(script.shown().back().text, FormatText(Txt(22), {zip}));
            EXPECT_EQ(ReadAll(exe), "another program's file");
            EXPECT_EQ(ReadAll(zip), before);
            EXPECT_EQ(FolderFiles(out), (QStringList{"setup.exe", "setup.zip"}));
        }
    }
}

// A USB card: an exFAT volume through FUSE, without unnamed files, hard links or "no replace"
// renames. The ZIP and then the EXE are made there, a new EXE or one in place of an old file;
// afterwards the card holds the EXE alone, and it runs.
class SelfExtractingOntoACard : public SelfExtractingRoad,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(SelfExtractingOntoACard, MakesAnExtractorThatRunsAndNothingElse)
{
    if (!QFileInfo::exists("/usr/bin/unzipsfx"))
        GTEST_SKIP() << "Debian's unzipsfx is not installed";
    FuseVolume card;
    SKIP_WITHOUT_FUSE_VOLUME(card);
    const QString folder = QString::fromStdString(card.path());
    const bool exeExists = GetParam();
    ASSERT_TRUE(QFile::copy("/usr/bin/unzipsfx", env.programFolder() + "/unzipsfx.exe"));
    ZipForm->RBDosExe->setChecked(true);
    target(folder + "/", "setup");
    zip = folder + "/setup.zip";
    exe = folder + "/setup.exe";
    if (exeExists)
        WriteFile(exe, NoiseBytes(200000, 6));
    script.answer(ModalResult::Yes);

    EXPECT_EQ(pressOk(), std::nullopt);

    EXPECT_EQ(script.shown().back().text, "4" + FormatText(Txt(24), {exe}));
    EXPECT_EQ(FolderFiles(folder), QStringList{"setup.exe"});
    ExpectArchiveHolds(exe, expected());
    ExpectExtractorGives(exe, expected(), env.root() + "/unpack");
}

INSTANTIATE_TEST_SUITE_P(SelfExtractingRoad, SelfExtractingOntoACard, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "ReplacingAnExe" : "NewExe");
                         });

// A FAT card through fusefat, which mangles a write into bytes of a file written before: the
// EXE is written in order, each byte once, so it is made there too and reads whole.
TEST_F(SelfExtractingRoad, OnAFatCardTheExeIsMadeWhole)
{
    if (!QFileInfo::exists("/usr/bin/unzipsfx"))
        GTEST_SKIP() << "Debian's unzipsfx is not installed";
    FuseVolume card(FuseFileSystem::Fat);
    SKIP_WITHOUT_FUSE_VOLUME(card);
    const QString folder = QString::fromStdString(card.path());
    ASSERT_TRUE(QFile::copy("/usr/bin/unzipsfx", env.programFolder() + "/unzipsfx.exe"));
    ZipForm->RBDosExe->setChecked(true);
    target(folder + "/", "setup");
    zip = folder + "/setup.zip";
    exe = folder + "/setup.exe";

    EXPECT_EQ(pressOk(), std::nullopt);
    EXPECT_EQ(script.shown().back().text, "4" + FormatText(Txt(24), {exe}));
    EXPECT_EQ(FolderFiles(folder), QStringList{"setup.exe"});
    ExpectArchiveHolds(exe, expected());
}

} // namespace
