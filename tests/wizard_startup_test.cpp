// Lanternfold's start-up, page navigation and Cancel, against a temporary settings store.

#include "dictionary.h"
#include "filedialogs.h"
#include "keyinput.h"
#include "messagebox.h"
#include "modal.h"
#include "testenv.h"
#include "wizardwindow.h"
#include "wrapanywherelabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using Values = std::map<QString, QString>;

QByteArray storeFile(const TestEnv& env)
{
    QFile file(env.configHome() + "/Quillbox/Quillbox.conf");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// One start-up scenario: the settings stored before the window is built, and what the window must
// hold afterwards. Per the cases below, n0 feeds the active language and n2 feeds the stub
// language.
struct SettingsCase {
    const char* name;
    Values settings;
    int language;      // the active language after start-up
    // Expected StubLanguage value, taken from n2 as it stands even when it lies outside the
    // combo's range. Without n2 it stays 1.
    int stubLanguage;
    // Derived from stubLanguage: a value from 1 to the item count selects index stubLanguage - 1.
    // Any other value leaves nothing selected (-1).
    int selected;      // the selected stub language item
    const char* error; // the default error report's text, or nullptr
};

class WizardSettings : public ::testing::TestWithParam<SettingsCase> {};

// Builds the window over each scenario and checks both the visible result and that the settings
// file is byte-for-byte unchanged afterwards.
TEST_P(WizardSettings, ReadsTheSettingsListAndNeverWritesIt)
{
    const SettingsCase& c = GetParam();
    TestEnv env;
    for (const auto& [name, value] : c.settings)
        TestEnv::storeValue(QStringLiteral("Settings"), name, value);
    // The snapshot is taken after the test's own writes, so only writes made by the window can
    // change the later comparison.
    const QByteArray storeBefore = storeFile(env);
    MessageScript script;
    {
        WizardWindow window({"a.zip"});
        // A value that is not a number must produce exactly one error box carrying the conversion
        // text.
        if (c.error) {
            ASSERT_EQ(script.shown().size(), 1u);
            EXPECT_EQ(script.shown()[0].text, QString::fromUtf8(c.error));
            EXPECT_EQ(script.shown()[0].caption, "Lanternfold");
            EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
            // The rest of start-up is skipped: no caption, no stub languages, no ZIP.
            EXPECT_EQ(ZipForm->windowTitle(), "convert ZIP archive to EXE file");
            EXPECT_EQ(ZipForm->CBSFXLanguage->count(), 0);
            EXPECT_TRUE(ZipForm->ArchivePath.isEmpty());
        } else {
            EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
            EXPECT_EQ(ZipForm->windowTitle(), Txt(55));
            EXPECT_EQ(ZipForm->CBSFXLanguage->count(), 2);
            // Example: ThreeItems stores n2=2, so StubLanguage is 2 and index 1 is selected. In
            // StubLanguageZero, BelowZero and AboveCount (0, -4 and 3 with two items) nothing is
            // selected.
            EXPECT_EQ(ZipForm->CBSFXLanguage->currentIndex(), c.selected);
            // A relative argument is resolved against the work folder.
            EXPECT_EQ(ZipForm->ArchivePath, env.workFolder() + "/a.zip");
        }
        EXPECT_EQ(Dictionary().ActiveLanguage(), c.language);
        EXPECT_EQ(ZipForm->StubLanguage, c.stubLanguage);
        // Closing inside the scope lets the window's close path run before the store is compared.
        ZipForm->close();
    }
    // Runs after the window is destroyed, so anything written during teardown would also show up
    // here.
    EXPECT_EQ(storeFile(env), storeBefore);
}

// LevelIsNotRead shows n1 is never converted, since "junk" raises no error. StubLanguageNotANumber
// expects language 1 even though n0 holds a valid 2.
const SettingsCase kSettingsCases[] = {
    {"NoStore", {}, 1, 1, 0, nullptr},
    {"OneItem", {{"n0", "2"}}, 2, 1, 0, nullptr},
    {"TwoItemsKeepStubLanguageOne", {{"n0", "2"}, {"n1", "7"}}, 2, 1, 0, nullptr},
    {"ThreeItems", {{"n0", "2"}, {"n1", "7"}, {"n2", "2"}}, 2, 2, 1, nullptr},
    {"StubLanguageZero", {{"n0", "1"}, {"n1", "7"}, {"n2", "0"}}, 1, 0, -1, nullptr},
    {"StubLanguageBelowZero", {{"n0", "1"}, {"n1", "7"}, {"n2", "-4"}}, 1, -4, -1, nullptr},
    {"StubLanguageAboveCount", {{"n0", "1"}, {"n1", "7"}, {"n2", "3"}}, 1, 3, -1, nullptr},
    {"LevelIsNotRead", {{"n0", "1"}, {"n1", "junk"}, {"n2", "2"}}, 1, 2, 1, nullptr},
    {"LanguageNotANumber", {{"n0", "zwei"}}, 1, 1, -1, "'zwei' ist kein gültiger Integerwert."},
    {"StubLanguageNotANumber",
     {{"n0", "2"}, {"n1", "7"}, {"n2", "x1"}}, 1, 1, -1, "'x1' ist kein gültiger Integerwert."},
};

// The generator turns each case's name into the test's suffix, so names must be unique and consist
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Start, WizardSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With n0=2 every caption comes from the German dictionary texts, and the first page starts in its
// initial state.
TEST(WizardStart, TextsOfTheChosenLanguage)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "2");
    // The ZIP exists, so the page-0 message names a real file.
    env.writeFile("work/Ablage.zip", "");
    WizardWindow window({"Ablage.zip"});
    ZipForm->show();
    EXPECT_EQ(ZipForm->windowTitle(), "ZIP-Archiv in ein selbstentpackendes Archiv umwandeln");
    EXPECT_EQ(ZipForm->lblZipMsg->text(), FormatText(Txt(56), {"Ablage.zip"}));
    // The file name appears inside the German-style quotation marks supplied by text 56.
    EXPECT_TRUE(ZipForm->lblZipMsg->text().contains("„Ablage.zip“"));
    EXPECT_EQ(ZipForm->ButtonOK->text(), "&Fertig stellen");
    EXPECT_EQ(ZipForm->butPrevious->text(), "&Zurück");
    EXPECT_EQ(ZipForm->CBNoInteraction->text(), Txt(43));
    EXPECT_EQ(ZipForm->CBSFXLanguage->itemText(1), "Deutsch");
    // ProgramFolder comes from the test environment's program folder.
    EXPECT_EQ(ZipForm->ProgramFolder, env.programFolder());
    EXPECT_EQ(ZipForm->Notebook1->currentIndex(), 0);
    EXPECT_FALSE(ZipForm->butPrevious->isEnabled());
    // Finish starts as the default button, which is what lets Return press it.
    EXPECT_TRUE(ZipForm->ButtonOK->isDefault());
    EXPECT_TRUE(ZipForm->edtTitle->text().isEmpty());
    EXPECT_FALSE(ZipForm->CBNoInteraction->isChecked());
    ZipForm->close();
}

struct ArgumentCase {
    const char* name;
    QStringList commandLine;
    const char* expected; // ArchivePath below the work folder
};

class WizardArguments : public ::testing::TestWithParam<ArgumentCase> {};

// Only the first command-line argument is used, turned into an absolute, normalised path. No file
// dialog or message appears.
TEST_P(WizardArguments, TakeTheFirstArgumentAsAFullPath)
{
    const ArgumentCase& c = GetParam();
    TestEnv env;
    env.writeFile("work/sub/data.zip", "");
    env.writeFile("work/data.zip", "");
    FileDialogScript dialog;
    MessageScript script;
    WizardWindow window(c.commandLine);
    // A zero count proves that an argument suppresses the file dialog.
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(ZipForm->ArchivePath, env.workFolder() + QString::fromUtf8(c.expected));
    // The label names only the last path segment of ArchivePath.
    EXPECT_EQ(ZipForm->lblZipMsg->text(),
              FormatText(Txt(56), {ZipForm->ArchivePath.section('/', -1)}));
    EXPECT_FALSE(ZipForm->QuitRequested);
}

// NamingNothingIsAccepted shows the path is not checked for existence. ThroughDot and
// ThroughDotDot show that "." and ".." segments are removed.
const ArgumentCase kArgumentCases[] = {
    {"Relative", {"sub/data.zip"}, "/sub/data.zip"},
    {"ThroughDotDot", {"sub/../data.zip"}, "/data.zip"},
    {"ThroughDot", {"./sub/./data.zip"}, "/sub/data.zip"},
    {"OnlyTheFirstOfTwo", {"data.zip", "sub/data.zip"}, "/data.zip"},
    {"NamingNothingIsAccepted", {"sub/none.zip"}, "/sub/none.zip"},
    // The long-path resolver spells the name as the folder stores it.
    {"WildcardTakesTheStoredName", {"sub/dat?.z*"}, "/sub/data.zip"},
};

INSTANTIATE_TEST_SUITE_P(Start, WizardArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An absolute argument is not re-based on the work folder.
TEST(WizardStart, AbsoluteArgumentIsTakenAsItStands)
{
    TestEnv env;
    const QString zip = env.writeFile("elsewhere/x.zip", "");
    WizardWindow window({zip});
    EXPECT_EQ(ZipForm->ArchivePath, zip);
}

// The relative name the dialog answers is resolved to the full path in the work folder.
TEST(WizardStart, WithoutArgumentTheDialogChoosesTheZip)
{
    TestEnv env;
    const QString zip = env.writeFile("work/chosen.zip", "");
    FileDialogScript dialog;
    dialog.answer("chosen.zip");
    WizardWindow window({});
    EXPECT_EQ(dialog.shown, 1);
    // The dialog is filtered to ZIP files and opened with no caption.
    EXPECT_EQ(dialog.lastFilter, "ZIP files (*.zip)");
    EXPECT_TRUE(dialog.lastCaption.isEmpty());
    EXPECT_EQ(ZipForm->ArchivePath, zip);
    EXPECT_FALSE(ZipForm->QuitRequested);
}

// A FileDialogScript with no scripted answer behaves as a cancelled dialog. The window then
// requests quitting, stays hidden, shows no message and writes no settings.
TEST(WizardStart, CancelledDialogEndsBeforeTheWindowIsUsed)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "2");
    const QByteArray storeBefore = storeFile(env);
    FileDialogScript dialog; // no answer: cancelled
    MessageScript script;
    {
        WizardWindow window({});
        EXPECT_EQ(dialog.shown, 1);
        EXPECT_TRUE(ZipForm->QuitRequested);
        EXPECT_FALSE(ZipForm->isVisible());
        EXPECT_TRUE(ZipForm->ArchivePath.isEmpty());
    }
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(storeFile(env), storeBefore);
}

// The toolkit's own dialog, cancelled: the program ends and the user's configuration folder holds
// what it held, the settings file alone.
TEST(WizardStart, CancelledRealDialogLeavesTheConfigurationFolderAsItWas)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "2");
    // The listing includes hidden entries, so a file the real dialog left behind would not be
    // missed.
    const QStringList before = QDir(env.configHome()).entryList(QDir::AllEntries | QDir::Hidden |
                                                                QDir::NoDotAndDotDot);
    const QByteArray storeBefore = storeFile(env);
    std::unique_ptr<WizardWindow> window;
    // ASSERT inside a lambda only returns from that lambda, so the wrapper turns a fatal failure
    // there into a failure of this test. WhileModal constructs the window while the second lambda
    // rejects the modal file dialog.
    ASSERT_NO_FATAL_FAILURE(
        WhileModal([&] { window = std::make_unique<WizardWindow>(QStringList{}); },
                   [](QWidget* dialog) {
                       ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
                       static_cast<QDialog*>(dialog)->reject();
                   }));
    // The constructor must have returned despite the dialog being rejected.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ZipForm->QuitRequested);
    // The window is destroyed before comparing, so files written during teardown are counted.
    window.reset();
    EXPECT_EQ(QDir(env.configHome()).entryList(QDir::AllEntries | QDir::Hidden |
                                               QDir::NoDotAndDotDot),
              before);
    EXPECT_EQ(storeFile(env), storeBefore);
}

// Edits a copy of the shipped dictionary and expects an empty stub-language combo with no error.
TEST(WizardStart, NoStubLanguagesWhenTheDictionarySaysNone)
{
    TestEnv env;
    QFile shipped(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray text = shipped.readAll();
    // Asserting the line exists first keeps the replacement from silently changing nothing.
    ASSERT_TRUE(text.contains("\n999\t2\t2\n"));
    text.replace("\n999\t2\t2\n", "\n999\t0\t0\n");
    // The edited copy goes into the program folder of the test environment.
    env.writeFile("prog/Quillbox.stm", text);
    MessageScript script;
    WizardWindow window({"a.zip"});
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(ZipForm->CBSFXLanguage->count(), 0);
    EXPECT_EQ(ZipForm->CBSFXLanguage->currentIndex(), -1);
    EXPECT_EQ(ZipForm->ArchivePath, env.workFolder() + "/a.zip");
}

// With TestEnv(false) the first conversion sees an empty text, so the error quotes ''. The
// dictionary texts are never applied and the archive path is never set.
TEST(WizardStart, MissingDictionaryReportsTheConversionAndFinishWritesNothing)
{
    TestEnv env(false);
    env.writeFile("work/a.zip", "zip bytes");
    MessageScript script;
    WizardWindow window({"a.zip"});
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "'' ist kein gültiger Integerwert.");
    EXPECT_EQ(ZipForm->CBSFXLanguage->count(), 0);
    EXPECT_TRUE(ZipForm->ArchivePath.isEmpty());
    ZipForm->show();
    // Finish has no caption because the dictionary texts were never applied.
    EXPECT_TRUE(ZipForm->ButtonOK->text().isEmpty());

    const QStringList workBefore = QDir(env.workFolder()).entryList(QDir::Files);
    const QStringList programBefore = QDir(env.programFolder()).entryList(QDir::Files);
    // Pressing Finish in this state must show an error naming the program folder, keep the window
    // open and create no file in either folder.
    ZipForm->ButtonOK->click();
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].kind, MsgKind::Error);
    EXPECT_TRUE(script.shown()[1].text.contains(env.programFolder()));
    EXPECT_TRUE(ZipForm->isVisible());
    EXPECT_EQ(QDir(env.workFolder()).entryList(QDir::Files), workBefore);
    EXPECT_EQ(QDir(env.programFolder()).entryList(QDir::Files), programBefore);
}

// Navigation: after each move, the page shown, the enabled buttons and the focused control.
struct PageState {
    int page;
    bool previousEnabled;
    bool nextEnabled;
    const char* focus; // object name, or nullptr: stays where it was
};

// Next is enabled on every page but the last. From page 1 on, each move focuses that page's first
// input field.
const PageState kPages[] = {
    {0, false, true, nullptr},        {1, true, true, "CBSFXLanguage"},
    {2, true, true, "edtTitle"},      {3, true, true, "edtMsgTitle"},
    {4, true, true, "edtDefaultFolder"}, {5, true, false, "edtCommand"},
};

void expectPage(const PageState& state)
{
    SCOPED_TRACE(state.page);
    EXPECT_EQ(ZipForm->Notebook1->currentIndex(), state.page);
    EXPECT_EQ(ZipForm->butPrevious->isEnabled(), state.previousEnabled);
    EXPECT_EQ(ZipForm->butNext->isEnabled(), state.nextEnabled);
    EXPECT_TRUE(ZipForm->ButtonOK->isEnabled());
    EXPECT_TRUE(ZipForm->Button2->isEnabled());
    if (state.focus) {
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                              : QString("<none>"),
                  QString::fromUtf8(state.focus));
    }
}

// Real mouse clicks and focus checks need the window to be active, hence the wait before anything
// is checked.
TEST(WizardPages, NextToTheLastPageAndPreviousBack)
{
    TestEnv env;
    WizardWindow window({"a.zip"});
    ZipForm->show();
    QApplication::setActiveWindow(ZipForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(ZipForm));
    expectPage(kPages[0]);
    // At start the default button Finish holds the focus.
    EXPECT_EQ(QApplication::focusWidget(), ZipForm->ButtonOK);
    for (int page = 1; page <= 5; ++page) {
        QTest::mouseClick(ZipForm->butNext, Qt::LeftButton);
        expectPage(kPages[page]);
    }
    // The notebook ignores a page behind its last one.
    ZipForm->butNextClick(ZipForm->butNext);
    expectPage(kPages[5]);
    for (int page = 4; page >= 0; --page) {
        QTest::mouseClick(ZipForm->butPrevious, Qt::LeftButton);
        if (page > 0)
            expectPage(kPages[page]);
    }
    expectPage(kPages[0]);
    // The handler takes its direction from the sender it is given. On page 0, Previous leaves the
    // page unchanged.
    ZipForm->butNextClick(ZipForm->butPrevious);
    expectPage(kPages[0]);
}

// The field values live in the page widgets, so switching pages leaves them intact.
TEST(WizardPages, ValuesStayWhileOtherPagesAreShown)
{
    TestEnv env;
    WizardWindow window({"a.zip"});
    ZipForm->show();
    // Two steps reach page 2, where edtTitle is.
    ZipForm->butNextClick(ZipForm->butNext);
    ZipForm->butNextClick(ZipForm->butNext);
    ZipForm->edtTitle->setText("Setup");
    ZipForm->butNextClick(ZipForm->butNext);
    ZipForm->butNextClick(ZipForm->butPrevious);
    ZipForm->butNextClick(ZipForm->butPrevious);
    EXPECT_EQ(ZipForm->edtTitle->text(), "Setup");
}

TEST(WizardPages, MemoHoldsAtMost255Characters)
{
    TestEnv env;
    WizardWindow window({"a.zip"});
    // The memo cuts 300 characters down to 255. The title field's limit is the largest int.
    ZipForm->memMsg->setPlainText(QString(300, 'm'));
    EXPECT_EQ(ZipForm->memMsg->toPlainText().size(), 255);
    EXPECT_EQ(ZipForm->edtTitle->maxLength(), std::numeric_limits<int>::max());
}

// A way of closing the window, run while it is shown.
struct CloseCase {
    const char* name;
    void (*close)();
};

class WizardClose : public ::testing::TestWithParam<CloseCase> {};

// With stub language 1 stored and a real ZIP present, Cancel and the close box both hide the
// window without any message or write.
TEST_P(WizardClose, EndsWithoutWritingAnything)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "2");
    TestEnv::storeValue("Settings", "n2", "1");
    const QByteArray storeBefore = storeFile(env);
    const QString zip = env.writeFile("work/a.zip", "zip bytes");
    MessageScript script;
    {
        WizardWindow window({zip});
        ZipForm->show();
        GetParam().close();
        EXPECT_FALSE(ZipForm->isVisible());
    }
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(storeFile(env), storeBefore);
    // Only the ZIP is left in the work folder, so no output file was created.
    EXPECT_EQ(QDir(env.workFolder()).entryList(QDir::Files), QStringList{"a.zip"});
}

const CloseCase kCloseCases[] = {
    {"CancelButton", [] { ZipForm->Button2->click(); }},
    {"CloseBox", [] { ZipForm->close(); }},
};

INSTANTIATE_TEST_SUITE_P(Close, WizardClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Escape in the title field neither closes the window nor shows anything. Return presses the
// default Finish button.
TEST(WizardKeys, EscapeDoesNothingAndEnterPressesFinish)
{
    TestEnv env;
    MessageScript script;
    WizardWindow window({"a.zip"});
    ZipForm->show();
    QApplication::setActiveWindow(ZipForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(ZipForm));
    ZipForm->butNextClick(ZipForm->butNext);
    ZipForm->butNextClick(ZipForm->butNext);
    QTest::keyClick(ZipForm->edtTitle, Qt::Key_Escape);
    EXPECT_TRUE(ZipForm->isVisible());
    EXPECT_TRUE(script.shown().empty());
    // No stub is in the program folder: Finish says so and the window stays.
    QTest::keyClick(ZipForm->edtTitle, Qt::Key_Return);
    ASSERT_EQ(script.shown().size(), 1u);
    // The stub file name and the program folder are filled into text 67.
    EXPECT_EQ(script.shown()[0].text,
              FormatText(Txt(67), {"sfxstub-en.exe", env.programFolder()}));
    EXPECT_TRUE(ZipForm->isVisible());
}

// Letters pressed with Alt on the pages: an active mnemonic acts, any other such letter types
// nothing, so it never reaches the option block; letters without Alt, AltGr's among them, type.
struct AltKeyCase {
    const char* name;
    int language;        // interface language: 1 English, 2 German
    int page;            // shown with its own control focused
    QWidget* (*field)(); // nullptr: the control the page focuses
    Qt::Key key;
    const char* text; // what the key carries
    Qt::KeyboardModifiers modifiers;
    // When true, the field's text must grow by exactly text. When false, it must stay as it was.
    bool types; // the text lands in the field
    // Page expected after the key press: a mnemonic for Previous or Next moves it, any other key
    // keeps it.
    int pageAfter;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const AltKeyCase& c, std::ostream* os) { *os << c.name; }

class WizardAltKeys : public ::testing::TestWithParam<AltKeyCase> {};

// Moves to the case's page, sends one key with the given modifiers to a field, and checks the
// field's text, the page and that no message appeared.
TEST_P(WizardAltKeys, MnemonicActsOtherLettersTypeNothing)
{
    const AltKeyCase& c = GetParam();
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", QString::number(c.language));
    MessageScript script;
    WizardWindow window({"a.zip"});
    ZipForm->show();
    QApplication::setActiveWindow(ZipForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(ZipForm));
    // Each Next moves focus to the next page's field, so without an explicit field the key goes to
    // that page's control.
    for (int page = 0; page < c.page; ++page)
        ZipForm->butNextClick(ZipForm->butNext);
    QWidget* field = c.field ? c.field() : QApplication::focusWidget();
    // The field is given focus inside the active window before the key is pressed.
    FocusInActiveWindow(field);
    const QString before = FieldText(field);

    PressKey(field, c.key, QString::fromUtf8(c.text), c.modifiers);

    EXPECT_EQ(FieldText(field), c.types ? before + QString::fromUtf8(c.text) : before);
    EXPECT_EQ(ZipForm->Notebook1->currentIndex(), c.pageAfter);
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
}

// Page 3 focuses edtMsgTitle, so the memo must be named explicitly.
QWidget* messageText() { return ZipForm->memMsg; }

// Example: TitleNext on page 2 in English moves to page 3, but in German the same Alt+N leaves
// page 2 unchanged. An AltGr character ("@" with GroupSwitchModifier) types like a plain letter.
const AltKeyCase kWizardAltKeyCases[] = {
    // Next is disabled on the last page: its mnemonic must not become the command.
    {"LastPageNextDisabled", 1, 5, nullptr, Qt::Key_N, "n", kAlt, false, 5},
    {"LastPageNextDisabledGerman", 2, 5, nullptr, Qt::Key_W, "w", kAlt, false, 5},
    {"LastPagePrevious", 1, 5, nullptr, Qt::Key_P, "p", kAlt, false, 4},
    {"LastPagePreviousGerman", 2, 5, nullptr, Qt::Key_Z, "z", kAlt, false, 4},
    {"LastPagePlainLetter", 1, 5, nullptr, Qt::Key_N, "n", kNone, true, 5},
    {"TitleLetterThatIsNoMnemonic", 1, 2, nullptr, Qt::Key_X, "x", kAlt, false, 2},
    {"TitleOtherLetterThatIsNoMnemonic", 1, 2, nullptr, Qt::Key_Q, "q", kAlt, false, 2},
    {"TitleNext", 1, 2, nullptr, Qt::Key_N, "n", kAlt, false, 3},
    {"TitleEnglishMnemonicInGerman", 2, 2, nullptr, Qt::Key_N, "n", kAlt, false, 2},
    {"TitleAltGrCharacter", 2, 2, nullptr, Qt::Key_Q, "@", Qt::GroupSwitchModifier, true, 2},
    {"TitleAltGrCharacterWithoutModifier", 2, 2, nullptr, Qt::Key_E, "€", kNone, true, 2},
    {"LanguageField", 1, 1, nullptr, Qt::Key_E, "e", kAlt, false, 1},
    {"MessageTitle", 1, 3, nullptr, Qt::Key_M, "m", kAlt, false, 3},
    {"MessageText", 2, 3, messageText, Qt::Key_M, "m", kAlt, false, 3},
    {"MessageTextPlainLetter", 2, 3, messageText, Qt::Key_M, "m", kNone, true, 3},
    {"DefaultFolder", 1, 4, nullptr, Qt::Key_D, "d", kAlt, false, 4},
};

INSTANTIATE_TEST_SUITE_P(Lanternfold, WizardAltKeys, ::testing::ValuesIn(kWizardAltKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Checks the fixed-size frame, the page count, the picture, the button order and sizes, the arrow
// icons and the named labels.
TEST(WizardLayout, ControlsOfTheLayout)
{
    TestEnv env;
    WizardWindow window({"a.zip"});
    ZipForm->show();
    EXPECT_EQ(ZipForm->objectName(), "ZipForm");
    EXPECT_GE(ZipForm->width(), 470);
    EXPECT_GE(ZipForm->height(), 317);
    // Equal minimum and maximum sizes mean the frame cannot be resized.
    EXPECT_EQ(ZipForm->minimumSize(), ZipForm->maximumSize()); // a fixed dialog frame
    EXPECT_EQ(ZipForm->Wizard1->width(), 100);
    EXPECT_EQ(ZipForm->Wizard1->pixmap().size(), QSize(91, 91));
    EXPECT_EQ(ZipForm->Panel1->height(), 41);
    EXPECT_EQ(ZipForm->Bevel1->height(), 2);
    EXPECT_EQ(ZipForm->Notebook1->count(), 6);
    // Cancel, Previous, Next, Finish from left to right, each at least 81 by 24.
    const QPushButton* buttons[] = {ZipForm->Button2, ZipForm->butPrevious, ZipForm->butNext,
                                    ZipForm->ButtonOK};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(buttons[i]->width(), 81) << i;
        EXPECT_GE(buttons[i]->height(), 24) << i;
        if (i > 0) {
            // Each button's left edge lies past the previous button's right edge, so the buttons
            // do not overlap and run left to right.
            EXPECT_GT(buttons[i]->x(), buttons[i - 1]->x() + buttons[i - 1]->width() - 1) << i;
        }
    }
    // The arrows: in front of Previous's caption, behind Next's.
    EXPECT_EQ(ZipForm->butPrevious->iconSize(), QSize(13, 13));
    EXPECT_FALSE(ZipForm->butPrevious->icon().isNull());
    EXPECT_EQ(ZipForm->butPrevious->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(ZipForm->butNext->icon().isNull());
    // Right-to-left layout puts Next's icon after its caption.
    EXPECT_EQ(ZipForm->butNext->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(ZipForm->CBSFXLanguage->isEditable());
    EXPECT_EQ(ZipForm->OpenDialog.Filter, "ZIP files (*.zip)");
    for (const char* name : {"Panel2", "Panel3", "Panel4", "Bevel1", "WsLabel1", "WsLabel2",
                             "WsLabel3", "WsLabel4", "WsLabel5", "WsLabel6", "WsLabel7",
                             "WsLabel8", "WsLabel9", "WsLabel10", "lblZipMsg"})
        EXPECT_NE(ZipForm->findChild<QWidget*>(name), nullptr) << name;
}

// Every text fits its control on every page, in both languages and with a long ZIP name.
class WizardTextsFit : public ::testing::TestWithParam<int> {};

// For each of the six pages, every label on it must show its whole text. Every visible button in
// the window must be at least as wide as its size hint.
TEST_P(WizardTextsFit, NothingIsClipped)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", QString::number(GetParam()));
    WizardWindow window({"Ein ziemlich langer Archivname für die Sicherung vom Dezember.zip"});
    ZipForm->show();
    for (int page = 0; page < 6; ++page) {
        // The page is switched directly, then pending events are processed so the layout is
        // current before it is measured.
        ZipForm->Notebook1->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget* shown = ZipForm->Notebook1->currentWidget();
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->objectName().toStdString());
            if (label->wordWrap()) {
                // A wrapping label must be tall enough for its text at its current width, and any
                // other label wide enough for one line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width());
            }
            // No label may extend below the bottom of its page.
            EXPECT_LE(label->geometry().bottom(), shown->height());
        }
        for (QAbstractButton* button : ZipForm->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->objectName().toStdString();
            }
        }
    }
}

// Runs the check for language 1, named English, and language 2, named German.
INSTANTIATE_TEST_SUITE_P(Languages, WizardTextsFit, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "English" : "German"; });

// Page 0 names the ZIP whole, however long its name, within the window's own size.
struct LongNameCase {
    const char* name;
    QString fileName;
};

// Repeats piece until the name plus tail reaches length, cuts the name back, then appends tail.
// Example: "W", 255 and ".zip" give 251 W's plus ".zip", which is 255 characters.
QString repeatedUpTo(const QString& piece, int length, const QString& tail)
{
    QString name;
    while (name.size() + tail.size() < length)
        name += piece;
    name.truncate(length - tail.size());
    return name + tail;
}

// The names cover a plain long name, long word chains, wide letters, no extension, blanks and
// markup-like characters, most of them 255 characters long.
const LongNameCase kLongNames[] = {
    {"Report", "Quartalsbericht_2024_Finanzen_Abteilung_Vertrieb_Nord_final_v3.zip"},
    {"Words250", repeatedUpTo("Vertrieb_Zusammenfassung_Entwurf_", 250, ".zip")},
    {"WideLetters255", repeatedUpTo("W", 255, ".zip")},
    {"NoExtension255", QString(255, 'M')},
    {"Blanks255", repeatedUpTo("Sicherung vom Dezember ", 255, ".zip")},
    {"Markup255", repeatedUpTo("<b>&amp;<br>", 255, ".zip")},
};

class WizardLongName
    : public ::testing::TestWithParam<std::tuple<LongNameCase, int /* language */>> {};

// Compares the window holding a long name with one holding "a.zip". The size must match, and both
// the name label and the hint label must fit on page 0.
TEST_P(WizardLongName, IsShownWholeOnTheFirstPage)
{
    const auto& [c, language] = GetParam();
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", QString::number(language));
    QSize usualSize;
    {
        // The usual window is destroyed at the end of this scope, before the second window is
        // built.
        WizardWindow usual({"a.zip"});
        ZipForm->show();
        usualSize = ZipForm->size();
    }
    WizardWindow window({c.fileName});
    ZipForm->show();
    QApplication::processEvents();
    // The label text must be exactly text 56 with the full name, with nothing shortened.
    ASSERT_EQ(ZipForm->lblZipMsg->text(), FormatText(Txt(56), {c.fileName}));

    // A long name takes more lines, not a larger window.
    EXPECT_EQ(ZipForm->size(), usualSize);
    const QWidget* page = ZipForm->Notebook1->widget(0);
    // The notebook lies inside the window, and page 0 lies inside the notebook.
    EXPECT_TRUE(ZipForm->rect().contains(
        QRect(ZipForm->Notebook1->mapTo(ZipForm, QPoint(0, 0)), ZipForm->Notebook1->size())));
    EXPECT_TRUE(ZipForm->Notebook1->rect().contains(page->geometry()));

    const WrapAnywhereLabel* name = ZipForm->lblZipMsg;
    const QLabel* hint = ZipForm->WsLabel3;
    for (const QLabel* label : {static_cast<const QLabel*>(name), hint}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(page->rect().contains(label->geometry()));
        // Each label's height covers what its text needs at its width, and its width covers its
        // minimum hint.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
    }
    // Every line of the name's text within the label, the longest word broken where it must.
    EXPECT_LE(name->usedWidthForWidth(name->width()), name->width());
    // The name's label ends above the hint's label, so the two do not overlap.
    EXPECT_LT(name->geometry().bottom(), hint->geometry().top());
}

// Combines every name with both languages, so each name is checked in English and German.
INSTANTIATE_TEST_SUITE_P(
    Names, WizardLongName,
    ::testing::Combine(::testing::ValuesIn(kLongNames), ::testing::Values(1, 2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == 1 ? "English" : "German");
    });

} // namespace
