// Quillbox's start-up and close against a temporary settings store.

#include "dictionary.h"
#include "messagebox.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "settingsstore.h"
#include "testenv.h"
#include "xtoolbar.h"
#include "zipmaster.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using Values = std::map<QString, QString>;

// A value that is absent or not stored as a string reads as "<missing>", so such a value never
// equals an expected text.
QString storedValue(const QString& key, const QString& name)
{
    QString text;
    return SettingsStore::read(key, name, &text) == SettingsStore::ValueState::String
               ? text
               : QStringLiteral("<missing>");
}

// One start-up from a prepared settings list, with the state expected after start-up and the
// values expected in the list after closing.
struct StartupCase {
    const char* name;
    Values settings;                 // the settings list before start
    int language;                    // active language after start-up
    int level;                       // AddCompLevel after start-up
    int stubLanguage;
    const char* error;               // the error report's text, or nullptr
    Values afterClose;               // the settings list after the close
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, ReadsAndWritesTheSettingsList)
{
    const StartupCase& c = GetParam();
    TestEnv env;
    // Stored before the windows are built, so start-up reads them.
    for (const auto& [name, value] : c.settings)
        TestEnv::storeValue(QStringLiteral("Settings"), name, value);

    // Created before the windows, so error boxes shown during start-up are recorded.
    MessageScript script;
    {
        QuillboxWindows windows;
        if (c.error) {
            ASSERT_EQ(script.shown().size(), 1u);
            EXPECT_EQ(script.shown()[0].text, QString::fromUtf8(c.error));
            EXPECT_EQ(script.shown()[0].caption, "Quillbox");
            EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
        } else {
            EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
        }
        EXPECT_EQ(Dictionary().ActiveLanguage(), c.language);
        EXPECT_EQ(ZipForm->ZipMaster1->AddCompLevel, c.level);
        EXPECT_EQ(ZipForm->StubLanguage, c.stubLanguage);
        // The settings list is written when the main window closes.
        ZipForm->close();
    }
    // Only the names in afterClose are checked; other stored values are not compared.
    for (const auto& [name, value] : c.afterClose)
        EXPECT_EQ(storedValue(QStringLiteral("Settings"), name), value) << name.toStdString();
}

// With no store, start-up uses language 1, level 9 and StubLanguage 1 and writes them as n0, n1
// and n2 on close; a failed conversion falls back to these same defaults and overwrites the stored
// values, and an unknown name such as "x" is left as it was.
const StartupCase kStartupCases[] = {
    {"NoStore", {}, 1, 9, 1, nullptr, {{"n0", "1"}, {"n1", "9"}, {"n2", "1"}}},
    {"SecondLanguage", {{"n0", "2"}}, 2, 9, 1, nullptr, {{"n0", "2"}, {"n1", "9"}}},
    {"LanguageAboveCount", {{"n0", "5"}}, 1, 9, 1, nullptr, {{"n0", "1"}}},
    {"LanguageZero", {{"n0", "0"}}, 1, 9, 1, nullptr, {{"n0", "1"}}},
    {"LevelTwelve", {{"n0", "1"}, {"n1", "12"}}, 1, 12, 1, nullptr, {{"n1", "12"}}},
    {"LevelNegative", {{"n0", "1"}, {"n1", "-3"}}, 1, -3, 1, nullptr, {{"n1", "-3"}}},
    {"LevelLeadingBlank", {{"n0", "1"}, {"n1", " 7"}}, 1, 7, 1, nullptr, {{"n1", "7"}}},
    {"LevelHex", {{"n0", "1"}, {"n1", "$A"}}, 1, 10, 1, nullptr, {{"n1", "10"}}},
    {"StubLanguageNine", {{"n0", "1"}, {"n1", "9"}, {"n2", "9"}}, 1, 9, 9, nullptr,
     {{"n2", "9"}}},
    {"EmptyLanguageValue",
     {{"n0", ""}, {"n1", "4"}, {"n2", "2"}},
     1, 9, 1, "'n0' is not a valid integer value.",
     {{"n0", "1"}, {"n1", "9"}, {"n2", "1"}}},
    {"NotANumber", {{"n0", "2"}, {"n1", "abc"}}, 1, 9, 1, "'abc' is not a valid integer value.",
     {{"n0", "1"}, {"n1", "9"}}},
    {"ExtraValueKept",
     {{"n0", "2"}, {"n1", "3"}, {"n2", "1"}, {"x", "keep me"}},
     2, 3, 1, nullptr,
     {{"n0", "2"}, {"n1", "3"}, {"n2", "1"}, {"x", "keep me"}}},
};

INSTANTIATE_TEST_SUITE_P(Settings, StartupTest, ::testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, FirstStartUsesTheLayoutAndRecordsTheProgramFolder)
{
    TestEnv env;
    MessageScript script;
    QuillboxWindows windows;
    // Without stored values the window keeps its default position and size.
    EXPECT_EQ(ZipForm->geometry(), QRect(193, 107, 636, 531));
    EXPECT_EQ(ZipForm->TargetFolder, env.workFolder() + "/");
    EXPECT_EQ(ZipForm->ProgramFolder, env.programFolder());
    // Start-up records the program folder as the default value under AppPath.
    EXPECT_EQ(storedValue("AppPath", "Default"), env.programFolder());
    EXPECT_EQ(ZipForm->TbbutPassword->toolTip(), "Set password");
    EXPECT_EQ(ZipForm->FilePassword->text(), "&Set password");
    // Without a DOS stub in the program folder its radio button is not offered.
    EXPECT_FALSE(ZipForm->RBDosExe->isVisibleTo(ZipForm));
    ZipForm->move(40, 50);
    ZipForm->resize(700, 500);
    ZipForm->close();
    // Closing stores the current position and size as top-level values.
    EXPECT_EQ(storedValue("", "Left"), "40");
    EXPECT_EQ(storedValue("", "Top"), "50");
    EXPECT_EQ(storedValue("", "Width"), "700");
    EXPECT_EQ(storedValue("", "Height"), "500");
}

TEST(Startup, RestoresThePositionAndOffersTheDosStub)
{
    TestEnv env;
    // A file named unzipsfx.exe in the program folder makes the DOS stub option visible, though
    // still disabled.
    env.writeFile("prog/unzipsfx.exe", "stub");
    for (const auto& [name, value] :
         Values{{"Top", "20"}, {"Left", "30"}, {"Width", "640"}, {"Height", "480"}})
        TestEnv::storeValue("", name, value);
    QuillboxWindows windows;
    EXPECT_EQ(ZipForm->geometry(), QRect(30, 20, 640, 480));
    EXPECT_TRUE(ZipForm->RBDosExe->isVisibleTo(ZipForm));
    EXPECT_FALSE(ZipForm->RBDosExe->isEnabled());
}

TEST(Startup, PositionReadingStopsAtTheFirstBrokenValue)
{
    TestEnv env;
    for (const auto& [name, value] : Values{{"Top", "20"}, {"Left", "x"}, {"Width", "640"}})
        TestEnv::storeValue("", name, value);
    QuillboxWindows windows;
    // Top 20 is taken, the broken Left keeps the default 193, and the valid Width 640 is not read
    // after it, so the default 636 stays.
    EXPECT_EQ(ZipForm->geometry(), QRect(193, 20, 636, 531));
}

TEST(Startup, SecondLanguageTranslatesEverythingFromTheFirstShowing)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "2");
    QuillboxWindows windows;
    EXPECT_EQ(ZipForm->TbbutPassword->toolTip(), "Passwort festlegen");
    // With n0 set to 2, translated texts are applied before the window is first shown.
    EXPECT_EQ(ZipForm->ZipListView->toolTip(), Txt(13));
    EXPECT_EQ(ZipForm->ShellBrowser1.Prompt, Txt(35));
    EXPECT_TRUE(Txt(35).startsWith("Wählen"));
    // The help file is dictionary text 998 inside the program folder.
    EXPECT_EQ(Application::instance().helpFile(), env.programFolder() + "/" + Txt(998));
    ZipForm->show();
    EXPECT_EQ(ZipForm->ChkSFX->text(), Txt(3));
    EXPECT_TRUE(ZipForm->FilePassword->text().remove('&').startsWith("Passwort"));
}

TEST(Startup, FailedConversionLeavesTheRestUndone)
{
    TestEnv env;
    TestEnv::storeValue("Settings", "n0", "");
    TestEnv::storeValue("Settings", "n1", "4");
    env.writeFile("prog/unzipsfx.exe", "stub");
    TestEnv::storeValue("", "Top", "20");
    MessageScript script;
    QuillboxWindows windows;
    EXPECT_EQ(script.shown().size(), 1u);
    // After the failed conversion the design-time tooltip stays, and the stub, Top and stored
    // level are not applied either.
    EXPECT_EQ(ZipForm->TbbutPassword->toolTip(), "password"); // design-time hint
    EXPECT_TRUE(ZipForm->ZipListView->toolTip().isEmpty());
    EXPECT_FALSE(ZipForm->RBDosExe->isVisibleTo(ZipForm));
    EXPECT_EQ(ZipForm->geometry().top(), 107);
    EXPECT_EQ(ZipForm->ZipMaster1->AddCompLevel, 9);
    // The other windows exist and the program goes on.
    EXPECT_NE(MsgForm, nullptr);
}

TEST(Startup, ClosingAfterALanguageSwitchSavesTheNewLanguage)
{
    TestEnv env;
    {
        QuillboxWindows windows;
        // Switching the language while running is enough for the close to store the new value
        // under n0.
        Dictionary().SetLanguage(2);
        ZipForm->close();
    }
    EXPECT_EQ(storedValue("Settings", "n0"), "2");
}

TEST(Startup, MissingDictionaryGivesEmptyTexts)
{
    TestEnv env(false);
    QuillboxWindows windows;
    // Without a dictionary the texts are empty, so the help file is only the program folder with a
    // trailing slash.
    EXPECT_TRUE(ZipForm->TbbutPassword->toolTip().isEmpty());
    EXPECT_EQ(Application::instance().helpFile(), env.programFolder() + "/");
}

} // namespace

namespace {

TEST(Toolbar, KeepsItsDockStateInTheStore)
{
    TestEnv env;
    {
        QuillboxWindows windows;
        EXPECT_FALSE(ZipForm->XToolBar1->isFloating());
    }
    // Closing while docked stores the dock name.
    EXPECT_EQ(storedValue("Toolbar/XToolBar1", "DockedTo"), "Docks1");
    {
        QuillboxWindows windows;
        // Floating the toolbar at a given rectangle before the windows close.
        ZipForm->XToolBar1->FloatAt(QRect(40, 60, 180, 30));
        ASSERT_TRUE(ZipForm->XToolBar1->isFloating());
    }
    // A floating toolbar stores an empty dock name and its left and top position.
    EXPECT_EQ(storedValue("Toolbar/XToolBar1", "DockedTo"), "");
    EXPECT_EQ(storedValue("Toolbar/XToolBar1", "Left"), "40");
    EXPECT_EQ(storedValue("Toolbar/XToolBar1", "Top"), "60");
    QuillboxWindows windows;
    // The next start restores the toolbar floating at the stored position.
    EXPECT_TRUE(ZipForm->XToolBar1->isFloating());
    EXPECT_EQ(ZipForm->XToolBar1->geometry().topLeft(), QPoint(40, 60));
}

} // namespace
