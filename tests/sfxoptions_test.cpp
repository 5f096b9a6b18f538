// The self-extractor options dialog, shown modally through the main window's toolbar button and
// driven with Qt Test input while it is up.

#include "dictionary.h"
#include "forms.h"
#include "frmSFX.h"
#include "messagebox.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

// The shipped dictionary with some texts replaced (the same text in both languages).
QString dictionaryWith(const std::map<int, QString>& replaced)
{
    // Reads the shipped dictionary from the source tree rather than from the test's program
    // folder, so each case starts from the same texts whatever an earlier case wrote.
    QFile file(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    std::map<int, QString> pending = replaced;
    for (QString& line : lines) {
        // The id is the first tab-separated field; toInt yields 0 for a line that does not start
        // with a number.
        const int id = line.section(QLatin1Char('\t'), 0, 0).toInt();
        // The tab check keeps a line that only holds a number from being taken for an entry with
        // that id.
        if (auto it = pending.find(id); it != pending.end() && line.contains(QLatin1Char('\t'))) {
            line = QStringLiteral("%1\t%2\t%2").arg(id).arg(it->second);
            // Erasing the id means only its first matching line is rewritten; a later duplicate
            // line keeps its shipped text.
            pending.erase(it);
        }
    }
    // Ids that no line matched are appended at the end, in ascending id order because the map is
    // ordered, so a case can add entries the shipped file lacks.
    for (const auto& [id, text] : pending)
        lines << QStringLiteral("%1\t%2\t%2").arg(id).arg(text);
    return lines.join(QLatin1Char('\n'));
}

// Shows the dialog through the toolbar button and runs the interaction inside its modal loop.
// Fails clearly when the dialog never ran modally, and closes it when the interaction left it
// open, so a failing test never hangs.
void showOptionsDialog(const std::function<void()>& interaction)
{
    bool ran = false;
    // The single-shot call is bound to this local object, so if the click returns without ever
    // running an event loop, the pending call dies with it instead of firing later against locals
    // that no longer exist.
    QObject context; // drops the call if the dialog never ran its loop
    // A zero timeout fires on the first pass of an event loop, which is the dialog's modal loop
    // started by the click below, so the interaction runs while the dialog is up.
    QTimer::singleShot(0, &context, [&] {
        ran = true;
        // Another modal widget, such as an error box still open, would receive the input instead,
        // so the interaction is skipped.
        if (QApplication::activeModalWidget() != frmSfxOptions) {
            ADD_FAILURE() << "the options dialog is not shown modally";
            return;
        }
        interaction();
        if (frmSfxOptions->isVisible()) {
            ADD_FAILURE() << "the interaction left the options dialog open";
            // The qualified call runs QDialog's own done, not any override in the form class, to
            // end the modal loop and return from the click.
            frmSfxOptions->QDialog::done(QDialog::Rejected);
        }
    });
    // For a modal dialog this click returns only after the dialog has closed and its loop has
    // ended.
    ZipForm->TbbutSfxOptions->click();
    // False when the click returned without the timer ever firing, that is, no event loop ran
    // while the dialog was meant to be open.
    EXPECT_TRUE(ran) << "the options dialog never ran its modal loop";
    EXPECT_FALSE(frmSfxOptions->isVisible());
}

// The fields follow the order currentOptions and the brace-initialised constants use, with
// noInteraction last; the defaulted equality lets EXPECT_EQ compare whole option sets.
struct Options {
    QString title = {}, msgTitle = {}, msg = {}, command = {}, parameter = {},
            defaultFolder = {};
    bool noInteraction = false;
    friend bool operator==(const Options&, const Options&) = default;
};

// Google Test finds this overload by argument lookup and uses it to print Options in failure
// messages.
void PrintTo(const Options& o, std::ostream* os)
{
    *os << "{" << o.title.toStdString() << "|" << o.msgTitle.toStdString() << "|"
        << o.msg.toStdString() << "|" << o.command.toStdString() << "|"
        << o.parameter.toStdString() << "|" << o.defaultFolder.toStdString() << "|"
        << o.noInteraction << "}";
}

Options currentOptions()
{
    const TfrmSfxOptions& f = *frmSfxOptions;
    return {f.OptionTitle(),     f.OptionMsgTitle(),      f.OptionMsg(),
            f.OptionCommand(),   f.OptionParameter(),     f.OptionDefaultFolder(),
            f.OptionNoInteraction()};
}

// Selecting all and deleting first replaces the old text; with an empty text the field is left
// empty.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Types the options page by page, as a user would, ending on the last page.
void typeOptions(const Options& o)
{
    TfrmSfxOptions& f = *frmSfxOptions;
    // Each page is made current before its fields are typed into, as a user would have to.
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    typeInto(f.edtTitle, o.title);
    typeInto(f.edtDefaultFolder, o.defaultFolder);
    // Clicking only when the state differs turns the box to the wanted state; the point eight
    // pixels in, at half height, lands on the box's indicator at its left edge.
    if (f.CBNoInteraction->isChecked() != o.noInteraction)
        QTest::mouseClick(f.CBNoInteraction, Qt::LeftButton, {},
                          QPoint(8, f.CBNoInteraction->height() / 2));
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    typeInto(f.edtMsgTitle, o.msgTitle);
    f.memMsg->selectAll();
    QTest::keyClick(f.memMsg, Qt::Key_Delete);
    // The option text uses CR LF, the editor uses Return; for "line one\r\nline two" this types
    // "line one", Return, "line two", Return.
    for (const QString& line : o.msg.split(QStringLiteral("\r\n"))) {
        QTest::keyClicks(f.memMsg, line);
        QTest::keyClick(f.memMsg, Qt::Key_Return);
    }
    // Removes the Return typed after the last line; an empty message types one Return and removes
    // it, leaving the editor empty.
    QTest::keyClick(f.memMsg, Qt::Key_Backspace); // the last line has no break
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    typeInto(f.edtCommand, o.command);
    typeInto(f.edtParameter, o.parameter);
}

// The four ways a showing can end; EnterKey presses Return in the language box on the first page.
enum class Close { OK, Cancel, CloseBox, EnterKey };

// Marks StubLanguage and the chosen item as not to be set, kept apart from 0 and from the lowest
// int, which cases use as real values.
constexpr int kLeave = -1000;

// One showing of the dialog: what to set before it, what the dialog must show when it opens, what
// the user does, and the state expected once it has closed.
struct Showing {
    std::optional<QString> text999 = std::nullopt; // dictionary text 999 before this showing
    int language = 0;               // interface language switched to before it (0: as it is)
    int stubLanguage = kLeave;      // StubLanguage before it
    QStringList items;              // the list when the dialog opens
    int selected = -1;              // its selected item then
    const char* error = nullptr;    // the error report while it opens
    const char* caption = nullptr;  // the caption, when the case names it
    int choose = kLeave;            // item the user chooses
    std::optional<Options> typed = std::nullopt; // what the user types on the three pages
    bool escapeFirst = false;       // Escape pressed before closing: must change nothing
    Close close = Close::OK;
    int stubAfter = 0;              // StubLanguage after the closing
    Options after = {};             // the options after the closing
};

// All showings of a case run in one program start, so what a showing remembers carries into the
// next.
struct DialogCase {
    const char* name;
    std::vector<Showing> showings;
    std::map<int, QString> dictionary = {}; // replaced texts of the shipped dictionary
    bool noDictionary = false;
};

const QStringList kTwo = {"English", "German"};
// The title keeps its blanks and the message has two lines, so the cases that take it unchanged
// show that neither is trimmed nor rejoined.
const Options kTyped = {"  My title ", "Note", "line one\r\nline two", "notepad.exe", "readme.txt",
                        "/tmp/out", true};
const Options kOther = {"other", "x", "y", "z", "w", "v", false};

class DialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogTest, Showings)
{
    const DialogCase& c = GetParam();
    // The flag tells the environment whether to provide a dictionary; NoDictionary starts without
    // one.
    TestEnv env(!c.noDictionary);
    // Written before the windows are built, so the replaced texts are the ones loaded at start-up.
    if (!c.dictionary.empty())
        env.writeFile("prog/Quillbox.stm", dictionaryWith(c.dictionary).toUtf8());
    MessageScript script;
    QuillboxWindows windows;
    TfrmSfxOptions& f = *frmSfxOptions;
    // A start-up error box would make every later box count wrong, so the case stops here.
    ASSERT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();

    int n = 0;
    for (const Showing& s : c.showings) {
        SCOPED_TRACE(::testing::Message() << "showing " << n++);
        // Reloads the dictionary with text 999 replaced on top of the case's own replacements,
        // then sets back the language that was active, so only that text changes between showings.
        if (s.text999) {
            std::map<int, QString> replaced = c.dictionary;
            replaced[999] = *s.text999;
            const int language = Dictionary().ActiveLanguage();
            Dictionary().loadFromText(dictionaryWith(replaced));
            Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
        }
        if (s.language)
            Dictionary().SetLanguage(static_cast<std::uint16_t>(s.language));
        if (s.stubLanguage != kLeave)
            ZipForm->StubLanguage = s.stubLanguage;
        // Taken to check that opening the dialog changes no option.
        const Options before = currentOptions();
        const size_t boxesBefore = script.shown().size();

        ASSERT_NO_FATAL_FAILURE(showOptionsDialog([&] {
            // What the showing built.
            if (s.error) {
                // Exactly one new error box was shown while the dialog was being built.
                ASSERT_EQ(script.shown().size(), boxesBefore + 1);
                const MessageRequest& box = script.shown().back();
                EXPECT_EQ(box.text, QString::fromUtf8(s.error));
                EXPECT_EQ(box.caption, "Quillbox");
                EXPECT_EQ(box.kind, MsgKind::Error);
            } else {
                EXPECT_EQ(script.shown().size(), boxesBefore);
                // With no error the title field has the focus when the dialog opens.
                EXPECT_EQ(f.focusWidget(), f.edtTitle);
            }
            EXPECT_EQ(f.windowTitle(), s.caption ? QString::fromUtf8(s.caption) : Txt(36));
            // The three tab texts are dictionary texts 37, 38 and 39, in page order.
            for (int page = 0; page < 3; ++page)
                EXPECT_EQ(f.PageControl1->tabText(page), Txt(37 + page));
            EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
            QStringList items;
            for (int i = 0; i < f.CBSFXLanguage->count(); ++i)
                items << f.CBSFXLanguage->itemText(i);
            EXPECT_EQ(items, s.items);
            EXPECT_EQ(f.CBSFXLanguage->currentIndex(), s.selected);
            // Opening reads the options but must not change them.
            EXPECT_EQ(currentOptions(), before);

            // The user.
            if (s.choose != kLeave)
                f.CBSFXLanguage->setCurrentIndex(s.choose);
            if (s.typed)
                typeOptions(*s.typed);
            if (s.escapeFirst) {
                // Escape goes to the focused widget, or to the form when nothing has focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f,
                                Qt::Key_Escape);
                EXPECT_TRUE(f.isVisible()) << "Escape closed the dialog";
            }
            switch (s.close) {
            case Close::OK: QTest::mouseClick(f.Button1, Qt::LeftButton); break;
            case Close::Cancel: QTest::mouseClick(f.WsButton1, Qt::LeftButton); break;
            // The window's close path, neither OK nor Cancel; the CloseBox case expects the typed
            // texts kept and the language choice dropped.
            case Close::CloseBox: f.close(); break;
            case Close::EnterKey:
                f.PageControl1->setCurrentWidget(f.TabSheet1);
                // The Return goes to the language box's line edit; the Enter case expects it to
                // act as OK and take the choice.
                QTest::keyClick(f.CBSFXLanguage->lineEdit(), Qt::Key_Return);
                break;
            }
        }));
        // StubLanguage counts from 1: choosing item 1 stores 2, and a showing that selects nothing
        // leaves 0 after OK.
        EXPECT_EQ(ZipForm->StubLanguage, s.stubAfter);
        EXPECT_EQ(currentOptions(), s.after);
        // Every closing leaves the first page current, so the next showing opens there.
        EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
    }
}

const char* const kNotInteger3Blank = "'3 ' is not a valid integer value.";

// Text 999 gives the number of languages and each language adds one item: "3" with 1002 "Third"
// yields three items, " 3" and "$2" are read as 3 and 2, "3 " and words are conversion errors, and
// a count of 0 or below gives an empty list.
const DialogCase kDialogCases[] = {
    {"ThreeLanguagesSecondSelected",
     {{.stubLanguage = 2, .items = {"English", "German", "Third"}, .selected = 1, .stubAfter = 2}},
     {{999, "3"}, {1002, "Third"}}},
    {"LowestStubLanguageSelectsNothing",
     {{.stubLanguage = std::numeric_limits<int>::min(), .items = kTwo, .selected = -1,
       .stubAfter = 0}}},
    {"StubLanguageZeroSelectsNothing",
     {{.stubLanguage = 0, .items = kTwo, .selected = -1, .stubAfter = 0}}},
    {"StubLanguageAboveTheListSelectsNothing",
     {{.stubLanguage = 4, .items = {"English", "German", "Third"}, .selected = -1,
       .stubAfter = 0}},
     {{999, "3"}, {1002, "Third"}}},
    {"ZeroLanguages", {{.items = {}, .selected = -1, .stubAfter = 0}}, {{999, "0"}}},
    {"NegativeLanguageCount", {{.items = {}, .selected = -1, .stubAfter = 0}}, {{999, "-1"}}},
    {"MissingNamesAreEmptyItems",
     {{.items = {"English", "German", "", ""}, .selected = 0, .choose = 3, .stubAfter = 4}},
     {{999, "4"}}},
    {"LeadingBlankCount",
     {{.items = {"English", "German", "Third"}, .selected = 0, .stubAfter = 1}},
     {{999, " 3"}, {1002, "Third"}}},
    {"HexadecimalCount", {{.items = kTwo, .selected = 0, .stubAfter = 1}}, {{999, "$2"}}},
    {"TrailingBlankIsAConversionError",
     {{.items = {}, .selected = -1, .error = kNotInteger3Blank, .stubAfter = 0}},
     {{999, "3 "}}},
    {"WordIsAConversionError",
     {{.items = {}, .selected = -1, .error = "'three' is not a valid integer value.",
       .stubAfter = 0}},
     {{999, "three"}}},
    {"NoDictionary",
     {{.items = {}, .selected = -1, .error = "'' is not a valid integer value.",
       .caption = "", .stubAfter = 0}},
     {},
     true},
    {"ChoiceTakenByOK", {{.items = kTwo, .selected = 0, .choose = 1, .stubAfter = 2}}},
    {"ChoiceDroppedByCancel",
     {{.items = kTwo, .selected = 0, .choose = 1, .close = Close::Cancel, .stubAfter = 1}}},
    {"TypedThenOkKeepsTheTexts",
     {{.items = kTwo, .selected = 0, .typed = kTyped, .stubAfter = 1, .after = kTyped}}},
    {"TypedThenCancelRestores",
     {{.items = kTwo, .selected = 0, .typed = kTyped, .close = Close::Cancel, .stubAfter = 1},
      {.items = kTwo, .selected = 0, .close = Close::Cancel, .stubAfter = 1}}},
    {"TypedThenCloseBoxKeepsTextsDropsChoice",
     {{.items = kTwo, .selected = 0, .choose = 1, .typed = kTyped, .close = Close::CloseBox,
       .stubAfter = 1, .after = kTyped},
      {.items = kTwo, .selected = 0, .stubAfter = 1, .after = kTyped}}},
    {"OkThenCancelKeepsTheTextsOfTheOk",
     {{.items = kTwo, .selected = 0, .typed = kTyped, .stubAfter = 1, .after = kTyped},
      {.items = kTwo, .selected = 0, .typed = kOther, .close = Close::Cancel, .stubAfter = 1,
       .after = kTyped}}},
    {"EscapeDoesNothingEnterPressesOk",
     {{.items = kTwo, .selected = 0, .choose = 1, .typed = kTyped, .escapeFirst = true,
       .close = Close::EnterKey, .stubAfter = 2, .after = kTyped}}},
    // A showing that fails before it remembers anything: Cancel goes back to the values of the
    // last complete showing, not to those the failed one opened with.
    {"FailedShowingKeepsTheOlderRememberedValues",
     {{.items = kTwo, .selected = 0, .typed = kTyped, .stubAfter = 1, .after = kTyped},
      {.items = kTwo, .selected = 0, .typed = kOther, .stubAfter = 1, .after = kOther},
      {.text999 = "x", .items = {}, .selected = -1,
       .error = "'x' is not a valid integer value.", .typed = Options{.title = "third"},
       .close = Close::Cancel, .stubAfter = 1, .after = kTyped},
      {.text999 = "2", .items = kTwo, .selected = 0, .close = Close::Cancel, .stubAfter = 1,
       .after = kTyped}}},
    {"FailedShowingThenOkStoresZero",
     {{.text999 = "", .stubLanguage = 2, .items = {}, .selected = -1,
       .error = "'' is not a valid integer value.", .stubAfter = 0}}},
    {"LanguageSwitchTranslatesTheNextShowing",
     {{.stubLanguage = 2, .items = kTwo, .selected = 1, .stubAfter = 2},
      {.language = 2, .items = {"Englisch", "Deutsch"}, .selected = 1,
       .caption = "Optionen für selbstentpackende Archive", .stubAfter = 2}}},
};

// Each instance is named after its case, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(SfxOptions, DialogTest, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfxOptions, MemoTakesAt255CharactersEditsAnyLength)
{
    TestEnv env;
    QuillboxWindows windows;
    TfrmSfxOptions& f = *frmSfxOptions;
    showOptionsDialog([&] {
        f.PageControl1->setCurrentWidget(f.TabSheet2);
        // Typing 300 characters keeps only the first 255.
        QTest::keyClicks(f.memMsg, QString(300, QLatin1Char('m')));
        EXPECT_EQ(f.OptionMsg(), QString(255, QLatin1Char('m')));

        // A line break counts two, as CR LF in the option block.
        f.memMsg->clear();
        // 250 characters plus the line break, which counts 2, leave room for 3 more: of "bcdef"
        // only "bcd" fits.
        QTest::keyClicks(f.memMsg, QString(250, QLatin1Char('a')));
        QTest::keyClick(f.memMsg, Qt::Key_Return);
        QTest::keyClicks(f.memMsg, QStringLiteral("bcdef"));
        EXPECT_EQ(f.OptionMsg(), QString(250, QLatin1Char('a')) + "\r\nbcd");

        // Pasted text is cut to what fits, at the insertion point.
        f.memMsg->setPlainText(QStringLiteral("head tail"));
        QTextCursor cursor = f.memMsg->textCursor();
        // Position 5 is just after "head ", where the paste goes.
        cursor.setPosition(5);
        f.memMsg->setTextCursor(cursor);
        f.memMsg->insertPlainText(QString(400, QLatin1Char('p')));
        // The 9 characters already there leave 255 - 9 = 246 of the 400 pasted, and the text after
        // the cursor is kept.
        EXPECT_EQ(f.OptionMsg(), "head " + QString(246, QLatin1Char('p')) + "tail");
        EXPECT_EQ(SfxMemoLength(f.memMsg->toPlainText()), 255);

        f.PageControl1->setCurrentWidget(f.TabSheet3);
        // The command field has no such limit: 5000 characters come back whole.
        const QString longText(5000, QLatin1Char('c'));
        f.edtCommand->setText(longText);
        EXPECT_EQ(f.OptionCommand(), longText);
        // Closing with OK lets showOptionsDialog find the dialog shut.
        QTest::mouseClick(f.Button1, Qt::LeftButton);
    });
}

TEST(SfxOptions, AfterARestartTextsAreEmptyAndTheStubLanguageReturns)
{
    TestEnv env;
    {
        // The first program start chooses item 1, types the texts and closes with OK, which sets
        // StubLanguage to 2.
        QuillboxWindows windows;
        showOptionsDialog([] {
            frmSfxOptions->CBSFXLanguage->setCurrentIndex(1);
            typeOptions(kTyped);
            QTest::mouseClick(frmSfxOptions->Button1, Qt::LeftButton);
        });
        EXPECT_EQ(ZipForm->StubLanguage, 2);
        ZipForm->close();
    }
    // A new start: StubLanguage comes back as 2, but the typed texts were not kept, so all options
    // are empty.
    QuillboxWindows windows;
    EXPECT_EQ(ZipForm->StubLanguage, 2);
    EXPECT_EQ(currentOptions(), Options{});
    showOptionsDialog([] {
        // The remembered StubLanguage 2 selects item 1 when the dialog opens again.
        EXPECT_EQ(frmSfxOptions->CBSFXLanguage->currentIndex(), 1);
        QTest::mouseClick(frmSfxOptions->WsButton1, Qt::LeftButton);
    });
}

} // namespace
