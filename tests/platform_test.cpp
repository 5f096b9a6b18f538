// The platform layer's own rules: dictionary file format, default error report, settings list,
// menu accelerators.

#include "application.h"
#include "dictionary.h"
#include "filedialogs.h"
#include "inilistbox.h"
#include "menutranslator.h"
#include "messagebox.h"
#include "modal.h"
#include "settingsstore.h"
#include "testenv.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DictionaryFormat, LanguagesTextsEscapesAndBrokenLines)
{
    TDictionary d;
    testing::internal::CaptureStderr();
    d.loadFromText(QStringLiteral("# comment\n"
                                  "\n"
                                  "1\tOne\tEins\n"
                                  "2\tTab\\there\tZeile\\nzwei\\\\\n"
                                  "3\tOnly English\n"
                                  "x4\tbroken\tkaputt\n"
                                  "5 \tbroken too\tauch\n"
                                  "6\tStill loaded\tNoch geladen\r\n"),
                   QStringLiteral("test.stm"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("test.stm:6:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("test.stm:7:"), std::string::npos) << errors;

    EXPECT_EQ(d.LanguageCount(), 2);
    struct Case {
        int id;
        int language;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, "One"},         {1, 2, "Eins"},          {2, 1, "Tab\there"},
        {2, 2, "Zeile\nzwei\\"}, {3, 1, "Only English"}, {3, 2, ""},
        {6, 2, "Noch geladen"}, {0, 1, ""},              {99, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        d.SetLanguage(static_cast<std::uint16_t>(c.language));
        EXPECT_EQ(d.GetString(c.id), QString::fromUtf8(c.text));
    }
}

TEST(DictionaryFormat, SetLanguageIgnoresZeroAndNumbersAboveTheCount)
{
    TDictionary d;
    d.loadFromText(QStringLiteral("1\ta\tb\n2\tonly\tthree\tlanguages\n"));
    EXPECT_EQ(d.LanguageCount(), 2); // counted from the first entry
    for (std::uint16_t language : {0, 3, 65535})
        d.SetLanguage(language);
    EXPECT_EQ(d.ActiveLanguage(), 1);
    d.SetLanguage(2);
    EXPECT_EQ(d.ActiveLanguage(), 2);
}

TEST(DictionaryFormat, ShippedDictionaryIsWellFormed)
{
    QFile file(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TDictionary d;
    testing::internal::CaptureStderr();
    d.loadFromText(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.LanguageCount(), 2);
    EXPECT_EQ(d.GetString(999), "2");
}

TEST(DefaultErrorReport, FullStopRuleOfEachProgram)
{
    struct Case {
        FullStopRule rule;
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {FullStopRule::WhenLastSortsAfterDot, "Stream read error", "Stream read error."},
        {FullStopRule::WhenLastSortsAfterDot, "Done.", "Done."},
        {FullStopRule::WhenLastSortsAfterDot, "Really!", "Really!"},
        {FullStopRule::WhenLastSortsAfterDot, "file a-", "file a-"},
        {FullStopRule::WhenLastSortsAfterDot, "value 7", "value 7."},
        {FullStopRule::WhenLastSortsAfterDot, "", ""},
        {FullStopRule::Always, "Stream-Read-Fehler ", "Stream-Read-Fehler ."},
        {FullStopRule::Always, "Fertig.", "Fertig.."},
        {FullStopRule::Always, "", "."},
    };
    Application& app = Application::instance();
    app.setTitle(QStringLiteral("Title"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        app.setFullStopRule(c.rule);
        MessageScript script;
        app.guard([&] { throw std::runtime_error(c.message); });
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, QString::fromUtf8(c.shown));
        EXPECT_EQ(script.shown()[0].caption, "Title");
        EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    }
    app.setFullStopRule(FullStopRule::WhenLastSortsAfterDot);
}

TEST(ExitCode, InterceptedInTests)
{
    ExitInterceptor intercept;
    try {
        guarded([] { EndWithExitCode(3); });
        FAIL() << "no exit";
    } catch (const ExitRequested& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST(SettingsList, ReadingAndWritingRules)
{
    TestEnv env;
    const QString key = QStringLiteral("Settings");
    TIniListBox list(QStringLiteral("Software\\Quillbox"), key);
    list.LoadItems();
    EXPECT_TRUE(list.Items.isEmpty());

    // Missing and empty values keep their names; a list value ends the reading there.
    SettingsStore::write(key, "n0", "7");
    SettingsStore::write(key, "n1", "");
    SettingsStore::write(key, "n2", "3");
    list.LoadItems();
    EXPECT_EQ(list.Items, QStringList({"7", "n1", "3"}));

    QFile store(SettingsStore::filePath());
    ASSERT_TRUE(store.open(QIODevice::Append));
    store.write("n1=a, b\n");
    store.close();
    list.LoadItems();
    EXPECT_EQ(list.Items, QStringList({"7", "n1", "n2"}));

    SettingsStore::write(key, "other", "untouched");
    list.Items = {"1", "9"};
    list.SaveItems();
    QString text;
    SettingsStore::read(key, "n1", &text);
    EXPECT_EQ(text, "9");
    SettingsStore::read(key, "n2", &text);
    EXPECT_EQ(text, "3");
    SettingsStore::read(key, "other", &text);
    EXPECT_EQ(text, "untouched");
}

TEST(MenuTranslator, AcceleratorsAreUniqueWithinTheMenu)
{
    QString used;
    EXPECT_EQ(TMenuTranslator::withAccelerator("Set password", used), "&Set password");
    EXPECT_EQ(TMenuTranslator::withAccelerator("Select all", used), "S&elect all");
    EXPECT_EQ(TMenuTranslator::withAccelerator("R&D", used), "&R&&D");
    EXPECT_EQ(TMenuTranslator::withAccelerator("", used), "");
}

} // namespace

namespace {

// Runs action on the message box once it is up.
ModalResult answerRealBox(const MessageRequest& request, const std::function<void(QWidget*)>& action)
{
    int attempts = 0;
    std::function<void()> poll = [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            action(box);
            return;
        }
        if (++attempts < 200)
            QTimer::singleShot(10, poll);
    };
    QTimer::singleShot(0, poll);
    return ShowMessage(request);
}

MessageRequest question()
{
    MessageRequest r;
    r.caption = "Title";
    r.text = "Replace it?";
    r.kind = MsgKind::Confirmation;
    r.buttons = MsgButton::Yes | MsgButton::No;
    r.defaultButton = MsgButton::Yes;
    r.escapeResult = ModalResult::No;
    return r;
}

TEST(RealMessageBox, CloseBoxAnswersAsTheDefaultButtonAndEscapeAsSet)
{
    EXPECT_EQ(answerRealBox(question(), [](QWidget* box) { box->close(); }), ModalResult::Yes);
    EXPECT_EQ(answerRealBox(question(),
                            [](QWidget* box) {
                                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                QApplication::sendEvent(box, &escape);
                            }),
              ModalResult::No);

    MessageRequest info;
    info.text = "Done";
    info.kind = MsgKind::Information;
    EXPECT_EQ(answerRealBox(info, [](QWidget* box) { box->close(); }), ModalResult::OK);
    // Escape answers nothing here: the box stays until a button is pressed.
    EXPECT_EQ(answerRealBox(info,
                            [](QWidget* box) {
                                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                QApplication::sendEvent(box, &escape);
                                QTimer::singleShot(20, [] {
                                    if (QWidget* again = QApplication::activeModalWidget())
                                        again->findChild<QPushButton*>()->click();
                                });
                            }),
              ModalResult::OK);
}

// The real file dialogs, cancelled or answered: the toolkit keeps no state of theirs in the
// user's configuration folder, and the programs' own settings store works beside them.
struct RealDialogCase {
    const char* name;
    bool folder; // the folder browser, else the file-open dialog
    bool choose; // answered, else cancelled
};

class RealFileDialog : public ::testing::TestWithParam<RealDialogCase> {};

QStringList everythingBelow(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

TEST_P(RealFileDialog, LeavesNothingInTheConfigurationFolder)
{
    const RealDialogCase& c = GetParam();
    TestEnv env;
    const QString zip = env.writeFile("work/a.zip", "zip");
    ASSERT_TRUE(SettingsStore::write("Settings", "n0", "1"));
    const QStringList before = everythingBelow(env.configHome());

    QString result;
    WhileModal(
        [&] {
            result = c.folder ? BrowseForFolder(nullptr, "Choose a folder", env.root())
                              : BrowseForOpenFile(nullptr, QString(), "ZIP files (*.zip)");
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (!c.choose) {
                dialog->reject();
                return;
            }
            if (c.folder)
                dialog->setDirectory(env.workFolder());
            else
                dialog->selectFile(zip);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, protected there
        });

    EXPECT_EQ(result, !c.choose ? QString() : c.folder ? env.workFolder() : zip);
    EXPECT_EQ(everythingBelow(env.configHome()), before);
    // Nor wherever else the toolkit would keep it.
    EXPECT_FALSE(QFileInfo::exists(QSettings(QSettings::UserScope, "QtProject").fileName()));
    ASSERT_TRUE(SettingsStore::write("Settings", "n0", "2"));
    QString value;
    EXPECT_EQ(SettingsStore::read("Settings", "n0", &value), SettingsStore::ValueState::String);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(SettingsStore::filePath(), env.configHome() + "/Quillbox/Quillbox.conf");
    EXPECT_TRUE(QFileInfo::exists(SettingsStore::filePath()));
}

const RealDialogCase kRealDialogCases[] = {
    {"OpenFileCancelled", false, false},
    {"OpenFileChosen", false, true},
    {"FolderCancelled", true, false},
    {"FolderChosen", true, true},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, RealFileDialog, ::testing::ValuesIn(kRealDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
