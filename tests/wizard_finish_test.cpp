// Lanternfold's Finish in-process: the EXE composed from a temporary copy, every result read by
// the outside readers, the given ZIP compared byte for byte; message boxes scripted and the end
// with an exit code intercepted.

#include "dictionary.h"
#include "fusevolume.h"
#include "messagebox.h"
#include "support/filesizelimit.h"
#include "support/pipewatchdog.h"
#include "support/writehook.h"
#include "testenv.h"
#include "wizardwindow.h"
#include "zip/ziptestsupport.h"
#include "zipfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The length is passed explicitly, so bytes after an embedded zero, as in the option blocks below,
// are kept.
QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

// Root passes every permission check; while one of these lives, the file system sees this
// thread as "nobody", so folders without write permission refuse new files again.
class UnprivilegedFiles {
public:
    UnprivilegedFiles()
    {
        // Only a run as root is changed; otherwise the file system already checks permissions.
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
            // The destructor restores only what was changed here.
            m_active = true;
        }
    }
    ~UnprivilegedFiles()
    {
        if (m_active) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    // Not copyable, so each change is undone exactly once, by the one object that made it.
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

private:
    bool m_active = false;
};

// SetUp writes data.zip into the work folder; each test places a stub, calls start and then
// pressFinish, and checks the files and the scripted message boxes.
class Finish : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three entries: a short text, 5000 random bytes in a subfolder, and an empty file.
        archive = BuildZip({{"readme.txt", "read me\n", "", ""},
                            {"docs/data.bin", RandomBytes(5000, 3), "", ""},
                            {"docs/empty.txt", "", "", ""}});
        // RandomBytes is called again with the same arguments; it must return the same bytes as
        // the archive holds, or every content check fails.
        files = {{"readme.txt", "read me\n"},
                 {"docs/data.bin", bytesOf(RandomBytes(5000, 3))},
                 {"docs/empty.txt", ""}};
        zipBytes = bytesOf(archive.bytes);
        zip = env.workFolder() + "/data.zip";
        // The EXE's expected name is the ZIP's, with ".zip" replaced by ".exe".
        exe = env.workFolder() + "/data.exe";
        WriteFile(zip, zipBytes);
    }

    void start(const QString& zipPath)
    {
        // Replacing the pointer destroys any earlier window before the new one takes the path.
        window = std::make_unique<WizardWindow>(QStringList{zipPath});
        ZipForm->show();
    }

    // The stub of stub language 1, as the shipped dictionary names it (text 2000).
    QByteArray placeStub(const QByteArray& bytes = NoiseBytes(3000, 5))
    {
        // The default is 3000 noise bytes; the bytes are returned, so a test can compare the EXE's
        // start with them.
        WriteFile(env.programFolder() + "/sfxstub-en.exe", bytes);
        return bytes;
    }

    // Presses Finish as a click does; the exit code when it ended the program with one.
    std::optional<int> pressFinish()
    {
        // Finish is called directly rather than through a click. An exit during the call arrives
        // as ExitRequested; a normal return gives nullopt, whether the window closed or stayed.
        ExitInterceptor intercept;
        try {
            guarded([] { ZipForm->ButtonOKClick(); });
        } catch (const ExitRequested& e) {
            return e.code;
        }
        return std::nullopt;
    }

    // In the EXE the archive stands after the stub and the option block, so its offsets grow by
    // their length; for example, a 3000-byte stub and no block give shifted(3000).
    QByteArray shiftedZip(qint64 by) const { return bytesOf(archive.shifted(by)); }

    // Neither the program folder nor the work folder holds anything but what they held before.
    void expectNothingLeft(const QStringList& work, const QStringList& program)
    {
        EXPECT_EQ(FolderFiles(env.workFolder()), work);
        EXPECT_EQ(FolderFiles(env.programFolder()), program);
    }

    // The outside readers check the fixture once, in the extraction test; here bytes tell.
    void expectZipUnchanged() { EXPECT_EQ(ReadAll(zip), zipBytes); }

    TestEnv env;
    // Records every message box shown and gives the answers set by answer().
    MessageScript script;
    FixtureArchive archive;
    std::map<QString, QByteArray> files;
    QByteArray zipBytes;
    QString zip, exe;
    // Owns the wizard of the current start; tests that start twice reset it between runs.
    std::unique_ptr<WizardWindow> window;
};

// What the pages hold, and the option block the EXE must carry for it.
struct BlockCase {
    const char* name;
    const char* title;
    const char* messageTitle;
    const char* message; // the memo's text, lines separated by "\n"
    const char* command;
    const char* parameters;
    const char* folder;
    bool noDialog;
    // Held as std::string, so the embedded zeros written with the s literals below survive.
    std::string block;
};

class FinishBlock : public Finish, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(FinishBlock, WritesStubBlockAndShiftedArchive)
{
    const BlockCase& c = GetParam();
    const QByteArray stub = placeStub();
    start(zip);
    ZipForm->edtTitle->setText(c.title);
    ZipForm->edtMsgTitle->setText(c.messageTitle);
    ZipForm->memMsg->setPlainText(c.message);
    ZipForm->edtCommand->setText(c.command);
    ZipForm->edtParameter->setText(c.parameters);
    ZipForm->edtDefaultFolder->setText(c.folder);
    ZipForm->CBNoInteraction->setChecked(c.noDialog);

    // No exit code, no message and a hidden window make up the successful end.
    EXPECT_EQ(pressFinish(), std::nullopt);
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
    EXPECT_FALSE(ZipForm->isVisible());
    const QByteArray block = bytesOf(c.block);
    // The EXE is stub, then block, then the archive shifted by both their lengths.
    EXPECT_EQ(ReadAll(exe), stub + block + shiftedZip(stub.size() + block.size()));
    ExpectArchiveHolds(exe, files);
    expectZipUnchanged();
    // The program folder holds only what it held before, so no temporary copy is left there.
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

using namespace std::string_literals;
// Seven fields in order: title, message title, message, command, parameters, folder and no-dialog,
// each written as "@", its text and a zero byte. A "1" marks no-dialog, and the memo's "\n"
// becomes "\r\n". Fields of blanks alone give no block at all, the same as empty ones, yet a title
// with blanks around it is kept unchanged, blanks included.
const BlockCase kBlockCases[] = {
    {"NothingFilled", "", "", "", "", "", "", false, ""},
    {"BlanksOnly", "   ", " ", " \n ", "\t", " ", "  ", false, ""},
    {"OnlyNoDialog", "", "", "", "", "", "", true, "@\0@\0@\0@\0@\0@\0@1\0"s},
    {"TitleWithBlanksAround", "  Setup  ", "", "", "", "", "", false,
     "@  Setup  \0@\0@\0@\0@\0@\0@\0"s},
    {"EveryField", "Title", "Hello", "line one\nline two", "notepad.exe", "readme.txt",
     "/opt/x", true,
     "@Title\0@Hello\0@line one\r\nline two\0@notepad.exe\0@readme.txt\0@/opt/x\0@1\0"s},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Finish, TheExeTakesTheStubsExecuteBits)
{
    placeStub();
    // rwxr-x---: the owner and group may execute, others may not.
    QFile::setPermissions(env.programFolder() + "/sfxstub-en.exe",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup);
    start(zip);
    EXPECT_EQ(pressFinish(), std::nullopt);
    const QFile::Permissions p = QFile::permissions(exe);
    // The EXE shows the same pattern: owner and group execute bits set, the one for others not.
    EXPECT_TRUE(p & QFile::ExeOwner);
    EXPECT_TRUE(p & QFile::ExeGroup);
    EXPECT_FALSE(p & QFile::ExeOther);
}

TEST_F(Finish, ExistingExeAnsweredNoEndsWithCodeOne)
{
    placeStub();
    WriteFile(exe, "old exe");
    start(zip);
    // The one box shown is answered No.
    script.answer(ModalResult::No);
    EXPECT_EQ(pressFinish(), 1);
    ASSERT_EQ(script.shown().size(), 1u);
    const MessageRequest& box = script.shown()[0];
    EXPECT_EQ(box.text, FormatText(Txt(21), {exe}));
    // The caption and button texts are expected in German.
    EXPECT_EQ(box.caption, "Bestätigen");
    EXPECT_EQ(box.kind, MsgKind::Confirmation);
    EXPECT_EQ(box.yesText, "&Ja");
    EXPECT_EQ(box.noText, "&Nein");
    // Enter means Yes; Escape answers No.
    EXPECT_EQ(box.defaultButton, MsgButton::Yes);
    EXPECT_EQ(box.escapeResult, ModalResult::No);
    EXPECT_EQ(ReadAll(exe), "old exe");
    expectZipUnchanged();
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, ExistingExeAnsweredYesIsReplaced)
{
    const QByteArray stub = placeStub();
    // The old file is longer than the new EXE, so comparing the whole file also shows that none of
    // its tail remains.
    WriteFile(exe, QByteArray(100000, 'o'));
    start(zip);
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressFinish(), std::nullopt);
    EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(exe, files);
    expectZipUnchanged();
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, ZipNamedExeIsRebuiltFromItsOldContent)
{
    const QByteArray stub = placeStub();
    // The ZIP itself stands at the EXE's path, so the question is asked about the ZIP.
    QFile::rename(zip, exe);
    start(exe);
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, FormatText(Txt(21), {exe}));
    EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(exe, files);
    // Only data.exe remains: no temporary copy and no separate ZIP.
    expectNothingLeft({"data.exe"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, ZipWithoutExtensionInADottedFolder)
{
    const QByteArray stub = placeStub();
    // The dot belongs to the folder's name, not the file's, so ".exe" is appended to "backup" and
    // nothing after the dot is replaced.
    const QString dotted = env.workFolder() + "/my.archives/backup";
    WriteFile(dotted, zipBytes);
    start(dotted);
    EXPECT_EQ(pressFinish(), std::nullopt);
    EXPECT_EQ(ReadAll(dotted + ".exe"), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(dotted + ".exe", files);
    EXPECT_EQ(ReadAll(dotted), zipBytes);
}

TEST_F(Finish, EndRecordNamingTwoDisksLeavesTheArchiveUnshifted)
{
    FixtureLayout layout;
    // The end record names disk 1 as its own.
    layout.thisDisk = 1;
    const FixtureArchive spanned = BuildZip({{"a.txt", "alpha", "", ""}}, layout);
    WriteFile(zip, bytesOf(spanned.bytes));
    const QByteArray stub = placeStub();
    start(zip);
    EXPECT_EQ(pressFinish(), std::nullopt);
    EXPECT_TRUE(script.shown().empty());
    // The stub is followed by the archive's bytes exactly as they were, with no offset changed.
    EXPECT_EQ(ReadAll(exe), stub + bytesOf(spanned.bytes));
    EXPECT_EQ(ReadAll(zip), bytesOf(spanned.bytes));
}

TEST_F(Finish, FileThatIsNotAZipEndsWithCodeThreeAndLeavesNothing)
{
    placeStub();
    // 50 repetitions of a plain sentence, with no ZIP structure in them.
    WriteFile(zip, QByteArray("this is a letter, not an archive\n").repeated(50));
    start(zip);
    // Exit code 3, with text 58 in an error box.
    EXPECT_EQ(pressFinish(), 3);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, Txt(58));
    EXPECT_EQ(script.shown()[0].caption, "Fehler");
    EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(ReadAll(zip), QByteArray("this is a letter, not an archive\n").repeated(50));
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, EmptyFileIsReportedAndFinishWorksAgainOnTheRepairedZip)
{
    const QByteArray stub = placeStub();
    // An empty file at the ZIP's path.
    WriteFile(zip, "");
    start(zip);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Fehler beim Lesen der ZIP-Datei.");
    EXPECT_EQ(script.shown()[0].caption, "Lanternfold");
    EXPECT_TRUE(ZipForm->isVisible());
    // The window keeps the same path, so the second press reads the file again.
    EXPECT_EQ(ZipForm->ArchivePath, zip);
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});

    // The user puts the real archive in place and presses Finish again.
    WriteFile(zip, zipBytes);
    EXPECT_EQ(pressFinish(), std::nullopt);
    // Still one box: the second press showed nothing more.
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_FALSE(ZipForm->isVisible());
    EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(exe, files);
    expectZipUnchanged();
}

TEST_F(Finish, PathNamingNothingIsReportedWhenTheCopyIsFilled)
{
    placeStub();
    const QString none = env.workFolder() + "/none.zip";
    // Nothing exists at this path.
    start(none);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Kann Datei " + none + " nicht öffnen.");
    EXPECT_TRUE(ZipForm->isVisible());
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, OptionTextTooLongIsRefusedBeforeAnythingIsAsked)
{
    placeStub();
    WriteFile(exe, "old exe");
    start(zip);
    // 1025 characters, one over the limit the message names.
    ZipForm->edtCommand->setText(QString(1025, 'c'));
    EXPECT_EQ(pressFinish(), std::nullopt);
    // The overlong field is the only box; the question about the existing EXE never comes.
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text,
              "Selbstextraktor-Option \"Befehl\" ist länger als 1024 Zeichen.");
    EXPECT_TRUE(ZipForm->isVisible());
    EXPECT_EQ(ReadAll(exe), "old exe");
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

// A missing stub is said plainly; nothing is written and the window stays for another try.
struct StubCase {
    const char* name;
    int selected;         // the stub language item chosen
    const char* stubName; // the name the message gives; nullptr: it says no language is selected
};

class FinishWithoutStub : public Finish, public ::testing::WithParamInterface<StubCase> {};

TEST_P(FinishWithoutStub, SaysWhichFileWasMissingWhereAndStaysOpen)
{
    const StubCase& c = GetParam();
    const QByteArray stub = placeStub();
    start(zip);
    // Index 1 is German, whose stub was not placed; -1 selects nothing.
    ZipForm->CBSFXLanguage->setCurrentIndex(c.selected);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text,
              c.stubName ? FormatText(Txt(67), {c.stubName, env.programFolder()})
                         : FormatText(Txt(69), {env.programFolder()}));
    EXPECT_EQ(script.shown()[0].caption, "Fehler");
    EXPECT_TRUE(ZipForm->isVisible());
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});

    // The same window, with English selected, now finishes without trouble.
    ZipForm->CBSFXLanguage->setCurrentIndex(0);
    EXPECT_EQ(pressFinish(), std::nullopt);
    EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(exe, files);
}

const StubCase kStubCases[] = {
    {"NoStubForTheLanguage", 1, "sfxstub-de.exe"},
    {"NoLanguageSelected", -1, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishWithoutStub, ::testing::ValuesIn(kStubCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Finish, GermanMessageForAMissingStub)
{
    // German interface, stored before start; no stub was placed here.
    TestEnv::storeValue("Settings", "n0", "2");
    start(zip);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    // Even with German texts, the message names the English stub.
    EXPECT_TRUE(script.shown()[0].text.startsWith("Das Selbstextraktor-Programm „sfxstub-en.exe“"));
}

TEST_F(Finish, NoLanguageSelectedIsSaidInBothLanguages)
{
    struct Case {
        int language;
        const char* text;
    };
    const Case cases[] = {
        {1, "No language is selected for the self-extracting archive, so no self-extractor stub "
            "in the folder \""},
        {2, "Für das selbstentpackende Archiv ist keine Sprache ausgewählt, daher kann kein "
            "Selbstextraktor-Programm aus dem Ordner „"},
    };
    placeStub();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TestEnv::storeValue("Settings", "n0", QString::number(c.language));
        // With these stored settings no stub language is selected at start, asserted before Finish
        // is pressed.
        TestEnv::storeValue("Settings", "n1", "7");
        TestEnv::storeValue("Settings", "n2", "0");
        // The script keeps the earlier pass's box, so the count is taken relative to it.
        const std::size_t before = script.shown().size();
        start(zip);
        ASSERT_EQ(ZipForm->CBSFXLanguage->currentIndex(), -1);
        EXPECT_EQ(pressFinish(), std::nullopt);
        ASSERT_EQ(script.shown().size(), before + 1);
        EXPECT_TRUE(script.shown().back().text.startsWith(QString::fromUtf8(c.text)))
            << script.shown().back().text.toStdString();
        EXPECT_TRUE(ZipForm->isVisible());
        expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
        // The next pass builds a fresh window that reads the new settings.
        window.reset();
    }
}

TEST_F(Finish, NoLanguageSelectedHasItsOwnWordsWithoutTheDictionaryText)
{
    QFile shipped(env.programFolder() + "/Quillbox.stm");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray text = shipped.readAll();
    shipped.close();
    const qsizetype at = text.indexOf("\n69\t");
    ASSERT_GE(at, 0);
    // Removes the text-69 line with its own newline: remove starts at at + 1, the '6', and its
    // count reaches the next '\n'.
    text.remove(at + 1, text.indexOf('\n', at + 1) - at);
    WriteFile(env.programFolder() + "/Quillbox.stm", text);
    start(zip);
    // With text 69 gone, the English wording in the code is expected.
    ASSERT_TRUE(Txt(69).isEmpty());
    ZipForm->CBSFXLanguage->setCurrentIndex(-1);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text,
              "No language is selected for the self-extracting archive, so no self-extractor "
              "stub in the folder \"" + env.programFolder() +
                  "\" can be chosen. Choose one of the listed languages on the second page, "
                  "then press Finish again.");
}

// With no language listed at all there is none to choose: the message says how to get the list
// back, from the dictionary in its language or, without the dictionary's text, in English.
struct EmptyListCase {
    const char* name;
    bool dictionary;           // the dictionary lies in the program folder
    const char* languageCount; // text 999 replaced by this; nullptr: as shipped
    bool withoutText70;        // the dictionary lacks text 70
    const char* n0;            // the interface language setting; nullptr: none stored
    const char* message;       // %1 stands for the program folder
};

const char* const kEmptyListEnglish =
    "No language for the self-extracting archive is listed, because the language file "
    "\"Quillbox.stm\" in the folder \"%1\" is missing or lists none, or the language settings are "
    "not valid. Put a complete language file into that folder, or start and close Quillbox once "
    "to write valid settings, then start the wizard again.";
const char* const kEmptyListGerman =
    "Für das selbstentpackende Archiv ist keine Sprache aufgeführt, weil die Sprachdatei "
    "„Quillbox.stm“ im Ordner „%1“ fehlt oder keine Sprache aufführt, oder weil die "
    "Spracheinstellungen ungültig sind. Legen Sie eine vollständige Sprachdatei in diesen Ordner, "
    "oder starten und schließen Sie Quillbox einmal, damit gültige Einstellungen geschrieben "
    "werden, und starten Sie dann den Assistenten erneut.";
const char* const kNoneSelectedEnglish =
    "No language is selected for the self-extracting archive, so no self-extractor stub in the "
    "folder \"%1\" can be chosen. Choose one of the listed languages on the second page, then "
    "press Finish again.";

// Google Test prints a parameter through this, so a failure shows the case's name.
void PrintTo(const EmptyListCase& c, std::ostream* os) { *os << c.name; }

class FinishWithoutLanguages : public Finish, public ::testing::WithParamInterface<EmptyListCase> {
};

TEST_P(FinishWithoutLanguages, SaysHowToGetTheListBack)
{
    const EmptyListCase& c = GetParam();
    placeStub();
    const QString dictionaryFile = env.programFolder() + "/Quillbox.stm";
    QStringList lines = QString::fromUtf8(ReadAll(dictionaryFile)).split('\n');
    for (QString& line : lines) {
        if (c.languageCount && line.startsWith("999\t"))
            line = QStringLiteral("999\t%1\t%1").arg(c.languageCount);
        if (c.withoutText70 && line.startsWith("70\t"))
            line.clear();
    }
    WriteFile(dictionaryFile, lines.join('\n').toUtf8());
    if (!c.dictionary) {
        ASSERT_TRUE(QFile::remove(dictionaryFile));
    }
    if (c.n0)
        TestEnv::storeValue("Settings", "n0", c.n0);
    start(zip);
    // Counted after start, because a failed start-up may already have shown a box.
    const std::size_t before = script.shown().size(); // a start-up that stopped said so
    ZipForm->CBSFXLanguage->setCurrentIndex(-1);

    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_EQ(script.shown().size(), before + 1);
    EXPECT_EQ(script.shown().back().text, QString::fromUtf8(c.message).arg(env.programFolder()));
    EXPECT_EQ(script.shown().back().caption, "Fehler");
    EXPECT_TRUE(ZipForm->isVisible());
    // Without the dictionary, only the stub remains in the program folder.
    const QStringList program = c.dictionary ? QStringList{"Quillbox.stm", "sfxstub-en.exe"}
                                             : QStringList{"sfxstub-en.exe"};
    expectNothingLeft({"data.zip"}, program);
    expectZipUnchanged();
}

// German only with a German setting and text 70 present; any missing dictionary, text 70 or valid
// setting gives English. The last two cases list languages but select none, so the wording
// differs.
const EmptyListCase kEmptyListCases[] = {
    {"NoDictionary", false, nullptr, false, nullptr, kEmptyListEnglish},
    {"DictionaryListsNone", true, "0", false, "1", kEmptyListEnglish},
    {"DictionaryListsNoneInGerman", true, "0", false, "2", kEmptyListGerman},
    {"DictionaryListsNoneWithoutTheText", true, "0", true, "2", kEmptyListEnglish},
    {"LanguageSettingNotValid", true, nullptr, false, "abc", kEmptyListEnglish},
    {"LanguagesListedNoneSelected", true, nullptr, false, "1", kNoneSelectedEnglish},
    {"LanguagesListedNoneSelectedWithoutText70", true, nullptr, true, "1", kNoneSelectedEnglish},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishWithoutLanguages, ::testing::ValuesIn(kEmptyListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A language typed into the drop-down's edit field: a listed name selects that language, any
// other name selects none, whichever was chosen before.
struct TypedLanguageCase {
    const char* name;
    int chosenBefore;
    const char* typed;
    bool enter;       // Enter pressed in the field (Finish, the default button)
    const char* stub; // the stub the EXE starts with; nullptr: none is written
};

class FinishWithTypedLanguage : public Finish,
                                public ::testing::WithParamInterface<TypedLanguageCase> {};

TEST_P(FinishWithTypedLanguage, TakesTheLanguageTheFieldNames)
{
    const TypedLanguageCase& c = GetParam();
    // English stub of 3000 bytes, German of 2000, so the EXE's start shows which one was taken.
    const QByteArray english = placeStub(NoiseBytes(3000, 5));
    const QByteArray german = NoiseBytes(2000, 6);
    WriteFile(env.programFolder() + "/sfxstub-de.exe", german);
    start(zip);
    QComboBox* box = ZipForm->CBSFXLanguage;
    box->setCurrentIndex(c.chosenBefore);
    QLineEdit* field = box->lineEdit();
    ASSERT_NE(field, nullptr);
    // Selecting everything and pressing Backspace empties the field before typing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    std::optional<int> code;
    if (c.enter) {
        // Enter does not go through pressFinish, so the exit interception is set up here.
        ExitInterceptor intercept;
        try {
            QTest::keyClick(field, Qt::Key_Return);
        } catch (const ExitRequested& e) {
            code = e.code;
        }
    } else {
        code = pressFinish();
    }
    EXPECT_EQ(code, std::nullopt);
    // Typing never adds an item; both listed languages remain.
    EXPECT_EQ(box->count(), 2); // nothing typed becomes a language
    const QStringList program = {"Quillbox.stm", "sfxstub-de.exe", "sfxstub-en.exe"};
    if (!c.stub) {
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, FormatText(Txt(69), {env.programFolder()}));
        EXPECT_TRUE(ZipForm->isVisible());
        expectNothingLeft({"data.zip"}, program);
    } else {
        EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
        // "en" picks the English stub's bytes, anything else the German.
        const QByteArray stub = QByteArray(c.stub) == "en" ? english : german;
        EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
        expectNothingLeft({"data.exe", "data.zip"}, program);
    }
    expectZipUnchanged();
}

// A listed name in other letter case is taken: "english" selects English, though German was chosen
// before. An unlisted or empty name selects none.
const TypedLanguageCase kTypedLanguageCases[] = {
    {"UnlistedName", 0, "Klingon", false, nullptr},
    {"UnlistedNameAndEnter", 1, "Klingon", true, nullptr},
    {"FieldEmptied", 0, "", false, nullptr},
    {"ListedNameInOtherLetterCase", 1, "english", false, "en"},
    {"OtherListedName", 0, "German", false, "de"},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishWithTypedLanguage, ::testing::ValuesIn(kTypedLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The EXE's name is the ZIP's with ".exe": one the folder cannot take means the EXE cannot be
// created.
struct NameLengthCase {
    const char* name;
    QString zipName;
    bool fits;
};

class FinishWithALongName : public Finish, public ::testing::WithParamInterface<NameLengthCase> {};

TEST_P(FinishWithALongName, WritesTheExeOrSaysItCannotBeCreated)
{
    const NameLengthCase& c = GetParam();
    const QByteArray stub = placeStub();
    const QString longZip = env.workFolder() + "/" + c.zipName;
    WriteFile(longZip, zipBytes);
    QString longExe = longZip;
    // The EXE's name follows the same rule: ".zip" removed if present, then ".exe" added.
    if (longExe.endsWith(".zip"))
        longExe.chop(4);
    longExe += ".exe";
    const QStringList workBefore = FolderFiles(env.workFolder());
    start(longZip);
    const std::optional<int> code = pressFinish();
    EXPECT_EQ(ReadAll(longZip), zipBytes);
    QStringList work = workBefore;
    if (c.fits) {
        EXPECT_EQ(code, std::nullopt);
        EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
        EXPECT_EQ(ReadAll(longExe), stub + shiftedZip(stub.size()));
        // The list gains the EXE's name; both lists are sorted before comparing.
        work = QStringList{QFileInfo(longExe).fileName()} + workBefore;
    } else {
        EXPECT_EQ(code, 2);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, FormatText(Txt(25), {longExe}));
        EXPECT_EQ(script.shown()[0].caption, "Fehler");
        EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    }
    work.sort();
    QStringList left = FolderFiles(env.workFolder());
    left.sort();
    EXPECT_EQ(left, work);
    EXPECT_EQ(FolderFiles(env.programFolder()), QStringList({"Quillbox.stm", "sfxstub-en.exe"}));
}

// 251 letters with ".zip" give a 255-character EXE name, at the limit. 253 letters without an
// extension give 257, over it. 126 'ä', two UTF-8 bytes each, make a 252-byte ZIP name that fits,
// but an EXE name of 256 bytes with only 130 characters.
const NameLengthCase kNameLengthCases[] = {
    {"ExeNameAtTheLimit", QString(251, 'a') + ".zip", true},
    {"ExeNameOverTheLimit", QString(253, 'a'), false},
    {"MultiByteExeNameOverTheLimit", QString(126, QChar(0x00E4)), false},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishWithALongName, ::testing::ValuesIn(kNameLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Something that is not a file at the EXE's path is not offered for replacing: the EXE cannot be
// created, and what stands there stays.
struct NotAFileCase {
    const char* name;
    void (*make)(const QString& exe);
};

class FinishOntoNoFile : public Finish, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(FinishOntoNoFile, SaysAtOnceTheExeCannotBeCreated)
{
    placeStub();
    // A folder with a file inside, so a link leading into it shows whether anything there was
    // touched.
    QDir().mkpath(env.root() + "/folder");
    WriteFile(env.root() + "/folder/inside.txt", "kept");
    // ASSERT inside make only leaves make, so its failure is checked here.
    ASSERT_NO_FATAL_FAILURE(GetParam().make(exe));
    const QFileInfo before(exe);
    const QStringList workBefore = FolderFiles(env.workFolder());
    start(zip);
    // Exit code 2 with a single box: no question about replacing is asked.
    EXPECT_EQ(pressFinish(), 2);
    ASSERT_EQ(script.shown().size(), 1u) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown()[0].text, FormatText(Txt(25), {exe}));
    EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    const QFileInfo after(exe);
    // A link stays a link, a folder stays a folder.
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(ReadAll(env.root() + "/folder/inside.txt"), "kept");
    expectZipUnchanged();
    expectNothingLeft(workBefore, {"Quillbox.stm", "sfxstub-en.exe"});
}

const NotAFileCase kNotAFileCases[] = {
    {"Folder", [](const QString& exe) { ASSERT_TRUE(QDir().mkpath(exe)); }},
    {"LinkToAFolder",
     [](const QString& exe) {
         ASSERT_TRUE(QFile::link(QFileInfo(exe).dir().absoluteFilePath("../folder"), exe));
     }},
    {"Pipe", [](const QString& exe) { ASSERT_EQ(::mkfifo(exe.toUtf8().constData(), 0644), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishOntoNoFile, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Something other than a plain file given as the ZIP is reported as a file that cannot be
// opened, at once: a pipe would keep Finish waiting for a writer and the window unanswering.
struct NotAFileZipCase {
    const char* name;
    QString (*make)(const QString& folder); // makes the thing and returns the path to give
    bool pipe;                              // the path leads to a pipe
};

class FinishFromNoFile : public Finish, public ::testing::WithParamInterface<NotAFileZipCase> {};

TEST_P(FinishFromNoFile, SaysTheZipCannotBeOpenedAndWaitsForNothing)
{
    placeStub();
    const QString given = GetParam().make(env.workFolder());
    const QStringList workBefore = FolderFiles(env.workFolder());
    start(given);
    std::optional<int> code;
    {
        // Only the pipe cases get a watchdog; its scope ends before the checks that follow.
        std::optional<PipeWatchdog> watchdog;
        if (GetParam().pipe)
            watchdog.emplace(QFile::encodeName(given).toStdString());
        code = pressFinish();
        if (watchdog) {
            // If the watchdog fired, Finish blocked on the pipe.
            EXPECT_FALSE(watchdog->fired()) << "Finish waited on the pipe";
        }
    }
    EXPECT_EQ(code, std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u) << script.texts().join('|').toStdString();
    // Compared with the window's own ArchivePath, whatever form the given path took there.
    EXPECT_EQ(script.shown()[0].text, "Kann Datei " + ZipForm->ArchivePath + " nicht öffnen.");
    EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    EXPECT_TRUE(ZipForm->isVisible());
    expectNothingLeft(workBefore, {"Quillbox.stm", "sfxstub-en.exe"});
}

QString MakePipe(const QString& folder)
{
    const QString pipe = folder + "/pipe.zip";
    // EXPECT rather than ASSERT, since this function returns a value.
    EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    return pipe;
}

const NotAFileZipCase kNotAFileZipCases[] = {
    {"Pipe", MakePipe, true},
    {"LinkToAPipe",
     [](const QString& folder) {
         // The link's target is a pipe made beside it.
         EXPECT_TRUE(QFile::link(MakePipe(folder), folder + "/link.zip"));
         return folder + "/link.zip";
     },
     true},
    {"Socket",
     [](const QString& folder) {
         const QString path = folder + "/socket.zip";
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // snprintf never writes past sun_path; a path longer than it would be cut and bind would
         // fail.
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                       QFile::encodeName(path).constData());
         EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd); // the socket file stays
         return path;
     },
     false},
    {"Device", [](const QString&) { return QStringLiteral("/dev/zero"); }, false},
    {"Folder",
     [](const QString& folder) {
         EXPECT_TRUE(QDir().mkpath(folder + "/folder.zip"));
         return folder + "/folder.zip";
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishFromNoFile, ::testing::ValuesIn(kNotAFileZipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file its user may not write is kept: after Yes, the EXE cannot be created. The tests run
// as root too, where only the owner's missing write bit tells.
struct ReadOnlyCase {
    const char* name;
    bool zipNamedExe; // the ZIP itself stands at the EXE's path
    QFile::Permissions mode;
};

class FinishOntoAReadOnlyFile : public Finish,
                                public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(FinishOntoAReadOnlyFile, LeavesItByteForByte)
{
    const ReadOnlyCase& c = GetParam();
    placeStub();
    QString given = zip;
    // 50000 noise bytes stand at the EXE's path unless the ZIP itself stands there.
    QByteArray old = NoiseBytes(50000, 8);
    if (c.zipNamedExe) {
        QFile::rename(zip, exe);
        given = exe;
        old = zipBytes;
    } else {
        WriteFile(exe, old);
    }
    ASSERT_TRUE(QFile::setPermissions(exe, c.mode));
    start(given);
    script.answer(ModalResult::Yes);
    EXPECT_EQ(pressFinish(), 2);
    // The question, answered Yes, comes first; text 25 follows.
    ASSERT_EQ(script.shown().size(), 2u) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown()[0].text, FormatText(Txt(21), {exe}));
    EXPECT_EQ(script.shown()[1].text, FormatText(Txt(25), {exe}));
    EXPECT_EQ(script.shown()[1].caption, "Fehler");
    EXPECT_EQ(ReadAll(exe), old);
    // The current-user bits are masked out, since Qt reports them for the running user rather than
    // from the mode, so only the mode bits set above are compared.
    EXPECT_EQ(QFile::permissions(exe) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              c.mode);
    if (c.zipNamedExe) {
        expectNothingLeft({"data.exe"}, {"Quillbox.stm", "sfxstub-en.exe"});
    } else {
        expectZipUnchanged();
        expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
    }
}

constexpr QFile::Permissions kReadAll =
    QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kExecuteAll =
    QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// In the third case only the owner's missing write bit refuses, since others may write.
const ReadOnlyCase kReadOnlyCases[] = {
    {"ReadOnlyExe", false, kReadAll},
    {"ReadOnlyExecutableExe", false, kReadAll | kExecuteAll},
    {"OthersMayWriteButNotTheOwner", false,
     kReadAll | QFile::WriteGroup | QFile::WriteOther},
    {"ReadOnlyZipNamedExe", true, kReadAll},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishOntoAReadOnlyFile, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Finish, ReadOnlyExeAnsweredNoEndsWithCodeOne)
{
    placeStub();
    WriteFile(exe, "old exe");
    ASSERT_TRUE(QFile::setPermissions(exe, kReadAll));
    start(zip);
    script.answer(ModalResult::No);
    // Answering No ends with exit code 1 before any write permission is checked.
    EXPECT_EQ(pressFinish(), 1);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(ReadAll(exe), "old exe");
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

// A full disk while the EXE is written: whatever stood at the EXE's path stays as it was.
struct FullDiskCase {
    const char* name;
    bool zipNamedExe; // the ZIP itself is the EXE's path
};

class FinishOnAFullDisk : public Finish, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FinishOnAFullDisk, KeepsWhatStoodAtTheExePath)
{
    placeStub();
    QString given = zip;
    QByteArray oldExe = "old exe that must survive";
    if (GetParam().zipNamedExe) {
        QFile::rename(zip, exe);
        given = exe;
        oldExe = zipBytes;
    } else {
        WriteFile(exe, oldExe);
    }
    start(given);
    script.answer(ModalResult::Yes);
    std::optional<int> code;
    {
        // The temporary copy fits; the EXE, the stub in front of the same bytes, does not.
        FileSizeLimit limit(zipBytes.size());
        code = pressFinish();
    }
    EXPECT_EQ(code, std::nullopt);
    ASSERT_EQ(script.shown().size(), 2u);
    // The write error follows the question as the second box.
    EXPECT_EQ(script.shown()[1].text, "Stream-Write-Fehler .");
    EXPECT_TRUE(ZipForm->isVisible());
    EXPECT_EQ(ReadAll(exe), oldExe);
    if (GetParam().zipNamedExe) {
        // With the ZIP at the EXE's path, the archive must still read whole.
        ExpectArchiveHolds(exe, files);
        expectNothingLeft({"data.exe"}, {"Quillbox.stm", "sfxstub-en.exe"});
    } else {
        expectZipUnchanged();
        expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
    }
}

const FullDiskCase kFullDiskCases[] = {{"SeparateExe", false}, {"ZipNamedExe", true}};

INSTANTIATE_TEST_SUITE_P(Finish, FinishOnAFullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An EXE name whose links lead to the ZIP would put the EXE in the ZIP's place: after Yes the
// EXE cannot be created (text 25, exit code 2), nothing is written, and the ZIP and the links
// stay as they were. A hard link is another name of the ZIP's data: the EXE takes that name
// only, and the ZIP keeps its data.
struct LinkedExeCase {
    const char* name;
    void (*make)(const QString& work); // puts links at data.exe (and around it)
    bool refused;
};

class FinishOntoALinkedName : public Finish, public ::testing::WithParamInterface<LinkedExeCase> {
};

TEST_P(FinishOntoALinkedName, NeverPutsTheExeInTheZipsPlace)
{
    const QByteArray stub = placeStub();
    GetParam().make(env.workFolder());
    const QStringList workBefore = FolderFiles(env.workFolder());
    start(zip);
    script.answer(ModalResult::Yes);

    const std::optional<int> code = pressFinish();

    // Checked first, so reading the first box is safe; that box is always the question about the
    // existing EXE.
    ASSERT_GE(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, FormatText(Txt(21), {exe}));
    if (GetParam().refused) {
        EXPECT_EQ(code, 2);
        ASSERT_EQ(script.shown().size(), 2u) << script.texts().join('|').toStdString();
        EXPECT_EQ(script.shown()[1].text, FormatText(Txt(25), {exe}));
        EXPECT_EQ(script.shown()[1].caption, "Fehler");
        // The link itself stays in place and is not replaced by a file.
        EXPECT_TRUE(QFileInfo(exe).isSymLink());
        expectNothingLeft(workBefore, {"Quillbox.stm", "sfxstub-en.exe"});
    } else {
        EXPECT_EQ(code, std::nullopt);
        // A hard link: the EXE takes the name data.exe, and the data still named data.zip keeps
        // the ZIP's bytes.
        EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    }
    expectZipUnchanged();
}

const LinkedExeCase kLinkedExeCases[] = {
    {"LinkToTheZip",
     [](const QString& work) { EXPECT_TRUE(QFile::link(work + "/data.zip", work + "/data.exe")); },
     true},
    {"RelativeLink",
     [](const QString& work) { EXPECT_TRUE(QFile::link("data.zip", work + "/data.exe")); }, true},
    {"LinkToALink",
     [](const QString& work) {
         EXPECT_TRUE(QFile::link("data.zip", work + "/middle"));
         // data.exe leads to middle, and middle to data.zip.
         EXPECT_TRUE(QFile::link("middle", work + "/data.exe"));
     },
     true},
    {"LinkThroughAFolderLink",
     [](const QString& work) {
         // "via" lies beside the work folder and leads back into it, so "../via/data.zip" is the
         // ZIP itself and "via" never appears in the work folder's listing.
         EXPECT_TRUE(QFile::link(work, work + "/../via"));
         EXPECT_TRUE(QFile::link("../via/data.zip", work + "/data.exe"));
     },
     true},
    {"HardLink",
     [](const QString& work) {
         EXPECT_EQ(::link(QFile::encodeName(work + "/data.zip").constData(),
                          QFile::encodeName(work + "/data.exe").constData()),
                   0);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishOntoALinkedName, ::testing::ValuesIn(kLinkedExeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program puts a file at the EXE's name while Finish writes the EXE, where nothing stood
// when Finish began (nobody was asked): the question is asked then. No leaves that file and ends
// with exit code 1, the copy and the new EXE gone; Yes replaces it with the EXE.
TEST_F(Finish, FileAppearingAtTheExeNameIsAskedAbout)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const QByteArray stub = placeStub();
        // Removes the EXE left by the previous pass.
        QFile::remove(exe);
        start(zip);
        // The script keeps earlier passes' boxes, so counts are taken relative to this.
        const std::size_t shownBefore = script.shown().size();
        script.answer(yes ? ModalResult::Yes : ModalResult::No);
        std::optional<int> code;
        {
            const WriteHook appear =
                AtTheEndRecordsWrite([&] { WriteFile(exe, "another program's file"); });
            code = pressFinish();
        }
        // One box, asked when the file appeared, though nothing stood there when Finish began.
        ASSERT_EQ(script.shown().size(), shownBefore + 1) << "nobody was asked";
        EXPECT_EQ(script.shown()[shownBefore].text, FormatText(Txt(21), {exe}));
        EXPECT_EQ(script.shown()[shownBefore].kind, MsgKind::Confirmation);
        if (yes) {
            EXPECT_EQ(code, std::nullopt);
            EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
        } else {
            EXPECT_EQ(code, 1);
            // Answering No leaves the other program's file as it is.
            EXPECT_EQ(ReadAll(exe), "another program's file");
        }
        expectZipUnchanged();
        expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
        window.reset();
    }
}

// A file system that loses a write while the EXE is written: the EXE does not read back as
// written. Finish says so as it says its other failures and stays open; the ZIP is unchanged,
// an old EXE the user agreed to replace stays, and neither a new file nor the copy is left.
TEST_F(Finish, ExeThatDoesNotReadBackIsReportedAndLeavesNothing)
{
    for (const bool oldExe : {false, true}) {
        SCOPED_TRACE(oldExe ? "replacing an EXE" : "new EXE");
        placeStub();
        const QByteArray oldBytes = NoiseBytes(30000, 17);
        QFile::remove(exe);
        if (oldExe) {
            WriteFile(exe, oldBytes);
            // The question about the old EXE is answered Yes.
            script.answer(ModalResult::Yes);
        }
        // Taken before start and after the old EXE is written, so "nothing left" includes the old
        // EXE.
        const QStringList workBefore = FolderFiles(env.workFolder());
        start(zip);
        // One more box is expected for the question when an old EXE stands there.
        const std::size_t shownBefore = script.shown().size() + (oldExe ? 1 : 0);

        std::optional<int> code;
        {
            // The write of the end records is lost while this hook lives.
            const WriteHook lost = LosingTheEndRecordsWrite();
            code = pressFinish();
        }

        EXPECT_EQ(code, std::nullopt);
        ASSERT_EQ(script.shown().size(), shownBefore + 1) << script.texts().join('|').toStdString();
        // The read-back message comes last, after the question if one was asked.
        EXPECT_EQ(script.shown().back().text,
                  "Die Datei " + exe +
                      " ließ sich nicht so vom Datenträger zurücklesen, wie sie geschrieben wurde.");
        EXPECT_EQ(script.shown().back().caption, "Lanternfold");
        EXPECT_TRUE(ZipForm->isVisible());
        if (oldExe) {
            EXPECT_EQ(ReadAll(exe), oldBytes);
        }
        expectZipUnchanged();
        expectNothingLeft(workBefore, {"Quillbox.stm", "sfxstub-en.exe"});
        window.reset();
    }
}

// Folders that refuse new files. As root the file system is asked as "nobody".
class FinishWithFolderPermissions : public Finish {
protected:
    void prepare(QFile::Permissions program, QFile::Permissions work)
    {
        // rwxr-xr-x for the root folder, so both folders below it can be reached.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::ExeOther;
        QFile::setPermissions(env.root(), open);
        QFile::setPermissions(env.programFolder(), program);
        QFile::setPermissions(env.workFolder(), work);
    }
    // Read and enter for everyone, write for no one; kWritable adds write for all, so "nobody" may
    // create files.
    static constexpr auto kReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    static constexpr auto kWritable = kReadOnly | QFile::WriteOwner | QFile::WriteGroup |
                                      QFile::WriteOther;
};

TEST_F(FinishWithFolderPermissions, ReadOnlyProgramFolderPutsTheCopyBesideTheExe)
{
    const QByteArray stub = placeStub();
    start(zip);
    // Set after start, so only Finish meets the restricted folders.
    prepare(kReadOnly, kWritable);
    std::optional<int> code;
    {
        UnprivilegedFiles nobody;
        code = pressFinish();
    }
    EXPECT_EQ(code, std::nullopt);
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
    // Without the program folder, the copy goes into the work folder, and it is gone afterwards.
    EXPECT_EQ(ReadAll(exe), stub + shiftedZip(stub.size()));
    ExpectArchiveHolds(exe, files);
    expectZipUnchanged();
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(FinishWithFolderPermissions, NeitherFolderTakingTheCopyIsSaidAndNothingWritten)
{
    placeStub();
    start(zip);
    prepare(kReadOnly, kReadOnly);
    std::optional<int> code;
    {
        UnprivilegedFiles nobody;
        code = pressFinish();
    }
    EXPECT_EQ(code, std::nullopt);
    ASSERT_EQ(script.shown().size(), 1u);
    // Text 68 names both folders, program folder first.
    EXPECT_EQ(script.shown()[0].text,
              FormatText(Txt(68), {env.programFolder(), env.workFolder()}));
    EXPECT_TRUE(ZipForm->isVisible());
    expectZipUnchanged();
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(FinishWithFolderPermissions, ExeThatCannotBeCreatedEndsWithCodeTwo)
{
    placeStub();
    start(zip);
    prepare(kWritable, kReadOnly);
    std::optional<int> code;
    {
        UnprivilegedFiles nobody;
        code = pressFinish();
    }
    // The work folder refuses the EXE: exit code 2, text 25.
    EXPECT_EQ(code, 2);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, FormatText(Txt(25), {exe}));
    EXPECT_EQ(script.shown()[0].caption, "Fehler");
    expectZipUnchanged();
    expectNothingLeft({"data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(FinishWithFolderPermissions, ExeOfAnotherUserIsKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs the superuser to make";
    placeStub();
    const QByteArray old = NoiseBytes(20000, 12);
    WriteFile(exe, old);
    // The owner may write it, "nobody" may not; both folders take new files from anyone.
    ASSERT_TRUE(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ReadGroup | QFile::ReadOther));
    start(zip);
    // Both folders writable, so only the file's own mode refuses "nobody".
    prepare(kWritable, kWritable);
    script.answer(ModalResult::Yes);
    std::optional<int> code;
    {
        UnprivilegedFiles nobody;
        code = pressFinish();
    }
    EXPECT_EQ(code, 2);
    ASSERT_EQ(script.shown().size(), 2u) << script.texts().join('|').toStdString();
    EXPECT_EQ(script.shown()[1].text, FormatText(Txt(25), {exe}));
    EXPECT_EQ(ReadAll(exe), old);
    // Still owned by root: the file was not replaced by one created by "nobody".
    EXPECT_EQ(QFileInfo(exe).ownerId(), 0u);
    expectZipUnchanged();
    expectNothingLeft({"data.exe", "data.zip"}, {"Quillbox.stm", "sfxstub-en.exe"});
}

TEST_F(Finish, UnzipsfxAsTheStubMakesARunnableExtractor)
{
    if (!QFileInfo::exists("/usr/bin/unzipsfx"))
        GTEST_SKIP() << "Debian's unzipsfx is not installed";
    // unzipsfx is copied into place as the English stub.
    ASSERT_TRUE(QFile::copy("/usr/bin/unzipsfx", env.programFolder() + "/sfxstub-en.exe"));
    start(zip);
    EXPECT_EQ(pressFinish(), std::nullopt);
    ASSERT_TRUE(QFileInfo(exe).isExecutable());
    ExpectArchiveHolds(exe, files);
    // The EXE is run and must extract the same files into root/unpack.
    ExpectExtractorGives(exe, files, env.root() + "/unpack");
    expectZipUnchanged();
    // The ZIP itself still reads as the same archive.
    ExpectArchiveHolds(zip, files);
}

// A USB card: an exFAT volume through FUSE, without unnamed files, hard links or "no replace"
// renames. The EXE is made beside a ZIP on the card, new or in place of an old one; with the
// program folder on the card too, the copy is a named "TMP..." there, gone afterwards.
struct CardCase {
    const char* name;
    bool exeExists;
    bool programFolderOnCard;
};

class FinishOnACard : public Finish, public ::testing::WithParamInterface<CardCase> {};

TEST_P(FinishOnACard, WritesAnExtractorThatRunsAndLeavesNothingElse)
{
    if (!QFileInfo::exists("/usr/bin/unzipsfx"))
        GTEST_SKIP() << "Debian's unzipsfx is not installed";
    FuseVolume card;
    // Skips the test when no FUSE volume could be mounted.
    SKIP_WITHOUT_FUSE_VOLUME(card);
    const CardCase& c = GetParam();
    const QString data = QString::fromStdString(card.path()) + "/data";
    const QString program = c.programFolderOnCard
                                ? QString::fromStdString(card.path()) + "/prog"
                                : env.programFolder();
    QDir().mkpath(data);
    QDir().mkpath(program);
    ASSERT_TRUE(QFile::copy("/usr/bin/unzipsfx", program + "/sfxstub-en.exe"));
    const QString zipOnCard = data + "/data.zip";
    const QString exeOnCard = data + "/data.exe";
    WriteFile(zipOnCard, zipBytes);
    if (c.exeExists)
        WriteFile(exeOnCard, NoiseBytes(300000, 4));
    start(zipOnCard);
    // Set after start, so the card's folder is used as the program folder.
    ZipForm->ProgramFolder = program;
    // Listed after the stub is copied, so a TMP copy left behind would show.
    const QStringList programFiles = FolderFiles(program);
    script.answer(ModalResult::Yes);

    EXPECT_EQ(pressFinish(), std::nullopt);

    // The only box is the question about the existing EXE, when there is one.
    EXPECT_EQ(script.shown().size(), c.exeExists ? 1u : 0u) << script.texts().join('|').toStdString();
    ExpectArchiveHolds(exeOnCard, files);
    EXPECT_EQ(ReadAll(zipOnCard), zipBytes);
    EXPECT_EQ(FolderFiles(data), (QStringList{"data.exe", "data.zip"}));
    EXPECT_EQ(FolderFiles(program), programFiles);
    ExpectExtractorGives(exeOnCard, files, env.root() + "/unpack");
}

const CardCase kCardCases[] = {
    {"NewExe", false, false},
    {"ReplacingAnExe", true, false},
    {"ProgramFolderOnTheCardToo", false, true},
};

INSTANTIATE_TEST_SUITE_P(Finish, FinishOnACard, ::testing::ValuesIn(kCardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FAT card through fusefat, which mangles a write into bytes of a file written before, such as
// offsets written back into an archive directory that lies inside the file's last cluster of
// 2 KiB, not at its start. The EXE is written in order, each byte once: it is made and reads
// whole, the ZIP stays as it was, and nothing else is left.
TEST_F(Finish, OnAFatCardTheExeIsMadeWhole)
{
    FuseVolume card(FuseFileSystem::Fat);
    SKIP_WITHOUT_FUSE_VOLUME(card);
    // A stub of 84848 bytes, with the fixture below, puts the directory where the comment above
    // says.
    const QByteArray stub = placeStub(NoiseBytes(84848, 5));
    // Three entries of 5, 300190 and 5 bytes: the directory starts 129 bytes into the last
    // cluster of the EXE.
    const FixtureArchive tuned = BuildZip({{"a.txt", "alpha", "", ""},
                                           {"b.bin", RandomBytes(300190, 5), "", ""},
                                           {"c.txt", "three", "", ""}});
    // A change to the stub's or fixture's sizes that moves the directory fails here rather than
    // testing another layout.
    ASSERT_EQ((stub.size() + tuned.centralHeaders.front()) % 2048, 129u);
    const QString data = QString::fromStdString(card.path());
    const QString zipOnCard = data + "/data.zip";
    const QString exeOnCard = data + "/data.exe";
    WriteFile(zipOnCard, bytesOf(tuned.bytes));
    start(zipOnCard);

    EXPECT_EQ(pressFinish(), std::nullopt);

    EXPECT_TRUE(script.shown().empty()) << script.texts().join('\n').toStdString();
    // The EXE reads whole, with each entry's bytes as written.
    ExpectArchiveHolds(exeOnCard, {{"a.txt", "alpha"},
                                   {"b.bin", bytesOf(RandomBytes(300190, 5))},
                                   {"c.txt", "three"}});
    EXPECT_EQ(FolderFiles(data), (QStringList{"data.exe", "data.zip"}));
    EXPECT_EQ(ReadAll(zipOnCard), bytesOf(tuned.bytes));
    EXPECT_EQ(FolderFiles(env.programFolder()), (QStringList{"Quillbox.stm", "sfxstub-en.exe"}));
}

} // namespace
