// The shown target path and the OK rule, driven through the main window as a user would.

#include "filedialogs.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "targetpath.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Type sets the name field, Tick and Untick set the SFX box, Add appends an entry, Browse answers
// the folder dialog, and Chdir changes the current folder.
enum class Act { Type, Tick, Untick, Add, Browse, Chdir, None };

struct Step {
    Act act;
    const char* arg; // "@" stands for the work folder
    // Expected ShownTargetPath after the act, with @ expanded.
    const char* shown;
    // Whether OK must be enabled after the act.
    bool ok;
};

struct TargetCase {
    const char* name;
    bool withEntry; // one entry @/a.txt present, target folder @/
    std::vector<Step> steps;
};

// For example, "@/backup.zip" becomes the work folder followed by "/backup.zip".
QString expand(const char* text, const TestEnv& env)
{
    return QString::fromUtf8(text).replace(QLatin1Char('@'), env.workFolder());
}

class TargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetTest, ShownPathAndOkRule)
{
    const TargetCase& c = GetParam();
    TestEnv env;
    // The sub folder is needed by RelativeFolderKeepsItsMeaning, which types "sub/report".
    QDir().mkpath(env.workFolder() + "/sub");
    QuillboxWindows windows;
    TZipForm& form = *ZipForm;
    if (c.withEntry) {
        form.AppendEntry(env.workFolder() + "/a.txt", false);
        form.AfterAddition();
    }
    // Scripts the file dialogs, so Browse returns the prepared answer without showing a dialog. In
    // BrowseCancelled the empty answer leaves the shown path unchanged.
    FileDialogScript browser;
    int stepNo = 0;
    for (const Step& step : c.steps) {
        // Labels any failure with the index of the step it happened in.
        SCOPED_TRACE(::testing::Message() << "step " << stepNo++);
        const QString arg = expand(step.arg, env);
        switch (step.act) {
        case Act::Type: form.FileName->setText(arg); break;
        case Act::Tick: form.ChkSFX->setChecked(true); break;
        case Act::Untick: form.ChkSFX->setChecked(false); break;
        case Act::Add:
            form.AppendEntry(arg, false);
            form.AfterAddition();
            break;
        case Act::Browse:
            browser.answer(arg);
            form.Button1Click();
            break;
        case Act::Chdir: QDir::setCurrent(arg); break;
        case Act::None: break;
        }
        // After every step, both the shown path and the OK state are checked.
        EXPECT_EQ(form.ShownTargetPath(), expand(step.shown, env));
        EXPECT_EQ(form.ButtonOK->isEnabled(), step.ok);
    }
}

// The cases show the rules. Only the last extension becomes .zip ("data.tar.gz" gives
// "data.tar.zip"). Blanks around a name are dropped, and blanks alone still give "@/.zip" with OK
// enabled. With no name only the folder shows and OK is disabled. An added entry moves the target
// folder to the entry's folder unless the name holds a folder. A relative folder is resolved once
// against the work folder, so a later Chdir does not change it.
const TargetCase kTargetCases[] = {
    {"StartUpOnTheCurrentFolder", false, {{Act::None, "", "@/", false}}},
    {"Name", true, {{Act::Type, "backup", "@/backup.zip", true}}},
    {"Ticked",
     true,
     {{Act::Type, "backup", "@/backup.zip", true},
      {Act::Tick, "", "@/backup.exe", true},
      {Act::Untick, "", "@/backup.zip", true}}},
    {"NoName", true, {{Act::Tick, "", "@/", false}, {Act::Untick, "", "@/", false}}},
    {"DottedName", true, {{Act::Type, "my.backup", "@/my.zip", true}}},
    {"TwoExtensions", true, {{Act::Type, "data.tar.gz", "@/data.tar.zip", true}}},
    {"ExeNameUnticked", true, {{Act::Type, "setup.exe", "@/setup.zip", true}}},
    {"BlanksAround", true, {{Act::Type, "  report  ", "@/report.zip", true}}},
    {"BlanksOnly", true, {{Act::Type, "   ", "@/.zip", true}}},
    {"FolderOnly", true, {{Act::Type, "/out/", "/out/.zip", true}}},
    {"FolderPartErased",
     true,
     {{Act::Type, "/out/report", "/out/report.zip", true},
      {Act::Type, "report", "/out/report.zip", true}}},
    {"NameWithEmptyList",
     false,
     {{Act::Type, "report", "@/report.zip", false},
      {Act::Add, "/data/notes.txt", "/data/report.zip", true}}},
    {"AdditionWhileNameHoldsAFolder",
     true,
     {{Act::Type, "/out/report", "/out/report.zip", true},
      {Act::Add, "/data/notes.txt", "/out/report.zip", true},
      // Erasing the folder part leaves the target folder where the typed folder put it.
      {Act::Type, "report", "/out/report.zip", true},
      {Act::Add, "/data/more.txt", "/data/report.zip", true}}},
    {"BrowseWhileNameHoldsAFolder",
     true,
     {{Act::Type, "/out/report", "/out/report.zip", true},
      {Act::Browse, "/arc", "/arc/report.zip", true},
      {Act::Type, "/out/report2", "/out/report2.zip", true}}},
    {"BrowseCancelled",
     true,
     {{Act::Type, "report", "@/report.zip", true}, {Act::Browse, "", "@/report.zip", true}}},
    {"RelativeFolderKeepsItsMeaning",
     true,
     {{Act::Type, "sub/report", "@/sub/report.zip", true},
      {Act::Chdir, "/", "@/sub/report.zip", true},
      {Act::Add, "/data/notes.txt", "@/sub/report.zip", true},
      {Act::Type, "sub/report2", "@/sub/report2.zip", true}}},
};

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Target, TargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog opens on TargetFolder without its trailing slash, except that the root "/" stays "/".
TEST(Target, BrowseStartsOnTheTargetFolderWithoutItsSlash)
{
    TestEnv env;
    QuillboxWindows windows;
    FileDialogScript browser;
    ZipForm->TargetFolder = "/";
    ZipForm->Button1Click();
    EXPECT_EQ(browser.lastInitialPath, "/");
    ZipForm->TargetFolder = env.workFolder() + "/";
    ZipForm->Button1Click();
    EXPECT_EQ(browser.lastInitialPath, env.workFolder());
    EXPECT_EQ(browser.lastCaption, ZipForm->ShellBrowser1.Prompt);
}

// TypedFolder resolves the folder part of a typed name against a base. "../up/x" against
// /base/here gives /base/up, and a name without a folder gives "".
TEST(Target, PathRulesOnTheirOwn)
{
    EXPECT_EQ(ComputeShownTarget("", "x", false, "/a/b/old.zip").shownPath, "/a/b/x.zip");
    EXPECT_EQ(ComputeShownTarget("/", "", false, "").shownPath, "/");
    EXPECT_EQ(TypedFolder("sub/x", "/base"), "/base/sub");
    EXPECT_EQ(TypedFolder("../up/x", "/base/here"), "/base/up");
    EXPECT_EQ(TypedFolder("x", "/base"), "");
}

} // namespace

namespace {

// Return sent to the name field, the move box and the SFX box each clicks OK once, for three
// presses.
TEST(Target, EnterPressesOkFromAnyControlThatDoesNotTakeIt)
{
    TestEnv env;
    QuillboxWindows windows;
    ZipForm->AppendEntry(env.workFolder() + "/a.txt", false);
    ZipForm->FileName->setText("x");
    ASSERT_TRUE(ZipForm->ButtonOK->isEnabled());
    // Removes the connections of OK's signals, so the lambda below is the only thing a click runs.
    ZipForm->ButtonOK->disconnect(); // count presses without running the archive road
    int presses = 0;
    QObject::connect(ZipForm->ButtonOK, &QPushButton::clicked, [&] { ++presses; });
    for (QWidget* w : std::initializer_list<QWidget*>{ZipForm->FileName, ZipForm->cbMoveFiles,
                                                      ZipForm->ChkSFX}) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
    }
    EXPECT_EQ(presses, 3);
    // An empty name disables OK, so this Return adds no press.
    ZipForm->FileName->clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(ZipForm->FileName, &enter);
    EXPECT_EQ(presses, 3); // OK is disabled without a name
}

} // namespace
