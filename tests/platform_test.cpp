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
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <vector>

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

    // Two languages, one for each text after the id.
    EXPECT_EQ(d.LanguageCount(), 2);
    struct Case {
        int id;
        int language;
        const char* text;
    };
    // An entry with fewer texts gives an empty string in the missing language, and unknown ids
    // such as 0 and 99 also give an empty string.
    const Case cases[] = {
        {1, 1, "One"},         {1, 2, "Eins"},          {2, 1, "Tab\there"},
        {2, 2, "Zeile\nzwei\\"}, {3, 1, "Only English"}, {3, 2, ""},
        {6, 2, "Noch geladen"}, {0, 1, ""},              {99, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // GetString reads the active language, so the language is set before each lookup.
        d.SetLanguage(static_cast<std::uint16_t>(c.language));
        EXPECT_EQ(d.GetString(c.id), QString::fromUtf8(c.text));
    }
}

TEST(DictionaryFormat, SetLanguageIgnoresZeroAndNumbersAboveTheCount)
{
    TDictionary d;
    // The second entry has three texts, but the count stays 2.
    d.loadFromText(QStringLiteral("1\ta\tb\n2\tonly\tthree\tlanguages\n"));
    EXPECT_EQ(d.LanguageCount(), 2); // counted from the first entry
    // 0 is below the first language, and 3 and 65535 are above the count of 2, so each call leaves
    // the first language active.
    for (std::uint16_t language : {0, 3, 65535})
        d.SetLanguage(language);
    EXPECT_EQ(d.ActiveLanguage(), 1);
    d.SetLanguage(2);
    EXPECT_EQ(d.ActiveLanguage(), 2);
}

TEST(DictionaryFormat, ShippedDictionaryIsWellFormed)
{
    // QB_SOURCE_DIR is joined to the literal at compile time, so the file is read from the source
    // tree and not from an installed copy.
    QFile file(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TDictionary d;
    testing::internal::CaptureStderr();
    d.loadFromText(QString::fromUtf8(file.readAll()));
    // Nothing on standard error means no line of the shipped file was rejected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.LanguageCount(), 2);
    EXPECT_EQ(d.GetString(999), "2");
}

// Under WhenLastSortsAfterDot, a dot is added only when the last character sorts after '.' (0x2E).
// So 'r' and '7' (0x37) get one. '!' (0x21) and '-' (0x2D) sort before it, and '.' itself is
// equal, so they get none. An empty message stays empty. Under Always, the dot follows even a
// space, a dot or nothing.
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
    // The Application instance is shared by all tests, so the rule it holds must be set back
    // afterwards.
    Application& app = Application::instance();
    app.setTitle(QStringLiteral("Title"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        app.setFullStopRule(c.rule);
        // While script lives, the report guard makes is read back from it as a record of text,
        // caption and kind.
        MessageScript script;
        // The std::runtime_error thrown inside guard becomes exactly one error report, captioned
        // with the application title.
        app.guard([&] { throw std::runtime_error(c.message); });
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, QString::fromUtf8(c.shown));
        EXPECT_EQ(script.shown()[0].caption, "Title");
        EXPECT_EQ(script.shown()[0].kind, MsgKind::Error);
    }
    // Sets back the rule the other tests expect.
    app.setFullStopRule(FullStopRule::WhenLastSortsAfterDot);
}

TEST(ExitCode, InterceptedInTests)
{
    ExitInterceptor intercept;
    try {
        // ExitRequested carries the code out past guarded instead of being shown as an error
        // report.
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
    // Names n0, n1 and n2 are read in order. The empty n1 is listed by its name rather than as an
    // empty string.
    EXPECT_EQ(list.Items, QStringList({"7", "n1", "3"}));

    QFile store(SettingsStore::filePath());
    ASSERT_TRUE(store.open(QIODevice::Append));
    // A second, raw n1 line with a comma-separated value makes n1 a list value. From there on n2
    // also shows its name instead of its value 3.
    store.write("n1=a, b\n");
    store.close();
    list.LoadItems();
    EXPECT_EQ(list.Items, QStringList({"7", "n1", "n2"}));

    SettingsStore::write(key, "other", "untouched");
    list.Items = {"1", "9"};
    // Only two items are written, to n0 and n1. So n2 keeps 3, and the key "other" is not touched.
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
    // used gathers the letters already taken. 'S' is taken by "Set password", so "Select all" gets
    // 'e'. An ampersand already in the text is doubled, and "R&D" gets 'R'. An empty text stays
    // empty.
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
    // ShowMessage blocks in the box's own event loop. The first poll is queued with a zero timer,
    // so it only runs once that loop spins. It then retries every 10 ms, up to 200 times (about
    // two seconds), until a modal widget appears.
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
    // Closing the box by its close box answers with the default button, Yes. Escape answers with
    // escapeResult, No.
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
    // An Information box with no buttons set answers OK when it is closed.
    EXPECT_EQ(answerRealBox(info, [](QWidget* box) { box->close(); }), ModalResult::OK);
    // Escape answers nothing here: the box stays until a button is pressed.
    EXPECT_EQ(answerRealBox(info,
                            [](QWidget* box) {
                                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                QApplication::sendEvent(box, &escape);
                                // Escape leaves this box open, so after 20 ms the box's one push
                                // button is clicked to end it.
                                QTimer::singleShot(20, [] {
                                    if (QWidget* again = QApplication::activeModalWidget())
                                        again->findChild<QPushButton*>()->click();
                                });
                            }),
              ModalResult::OK);
}

// What a real box showed of its text, read while it was up from the widget that shows it.
struct ShownText {
    bool found = false;
    bool byALabel = false; // else by the text view, whose lines are read
    bool textInsideTheBox = false;
    bool boxOnTheScreen = false;
    bool textShownTwice = false;
    bool scrollBarShown = false;
    int width = 0;      // the width the text is laid out in
    int height = 0;     // the height it has to show in
    int textHeight = 0; // the height of all its lines
    int boxWidth = 0;
    struct Line {
        qreal width;
        QString text;
    };
    std::vector<Line> lines;
};

ShownText readAndClose(QWidget* box, const QString& text)
{
    ShownText seen;
    QWidget* shown = nullptr;
    // The text view is found by its object name. It counts only if it is visible and holds exactly
    // the requested text.
    auto* view = box->findChild<QTextEdit*>("MessageText");
    if (view && view->isVisible() && view->toPlainText() == text) {
        shown = view;
        seen.width = view->viewport()->width();
        seen.height = view->viewport()->height();
        // The document height is rounded up, so a fraction of a line is not lost when it is
        // compared with the viewport's whole-pixel height.
        seen.textHeight = int(std::ceil(view->document()->size().height()));
        seen.scrollBarShown = view->verticalScrollBar()->isVisible();
        // Each line of each block's layout is cut out of the block text by start and length.
        // Joined, the cut-outs must give back the whole text.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                seen.lines.push_back({line.naturalTextWidth(),
                                      block.text().mid(line.textStart(), line.textLength())});
            }
        }
    }
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text() != text)
            continue;
        // A second visible widget with the same text counts as showing the text twice; it is not
        // read.
        if (shown) {
            seen.textShownTwice = true;
            continue;
        }
        // A label's lines are not to be read; its widest word, which it never breaks, is the
        // width it needs at least.
        shown = label;
        seen.byALabel = true;
        seen.width = label->width();
        seen.height = label->height();
        // The label's height for its own width is the height its wrapped text needs.
        seen.textHeight = label->heightForWidth(label->width());
        seen.lines.push_back({qreal(label->minimumSizeHint().width()), text});
    }
    if (shown) {
        seen.found = true;
        // The widget's rectangle in box coordinates must lie within the box, or part of the text
        // is cut off.
        const QRect inBox(shown->mapTo(box, QPoint(0, 0)), shown->size());
        seen.textInsideTheBox = box->rect().contains(inBox);
        const QRect screen = box->screen()->availableGeometry();
        // Frame geometry includes the window decoration, so the whole window must fit the
        // available screen area.
        seen.boxOnTheScreen = box->frameGeometry().width() <= screen.width() &&
                              box->frameGeometry().height() <= screen.height();
        seen.boxWidth = box->width();
    }
    box->close();
    return seen;
}

// A path has no space to wrap at: the box breaks it where it must, so every line lies within the
// text's width and all of them within a box that fits on the screen.
struct LongPathCase {
    const char* name;
    int length;
};

class RealMessageBoxWithALongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(RealMessageBoxWithALongPath, ShowsTheWholePath)
{
    const QString folder = "/home/user/";
    // Fills up to the wanted length, less the 11 characters of "/home/user/" and the 4 of ".exe".
    // For 257 that gives 242 'a's.
    const QString path = folder + QString(GetParam().length - folder.size() - 4, 'a') + ".exe";
    ASSERT_EQ(path.size(), GetParam().length);
    MessageRequest request = question();
    request.text = "Nothing could be written to \"" + path + "\".";

    ShownText seen;
    // readAndClose closes the box, which answers with the default button, Yes.
    EXPECT_EQ(answerRealBox(request, [&](QWidget* box) { seen = readAndClose(box, request.text); }),
              ModalResult::Yes);

    ASSERT_TRUE(seen.found) << "the box does not show its text";
    EXPECT_FALSE(seen.textShownTwice);
    EXPECT_TRUE(seen.textInsideTheBox);
    EXPECT_TRUE(seen.boxOnTheScreen);
    ASSERT_FALSE(seen.lines.empty());
    QString joined;
    for (const auto& line : seen.lines) {
        // No line may be wider than the width the text is laid out in. The joined lines must equal
        // the message, so no character is dropped at a forced break.
        EXPECT_LE(line.width, seen.width) << line.text.toStdString();
        joined += line.text;
    }
    EXPECT_EQ(joined, request.text);
    EXPECT_LE(seen.textHeight, seen.height);
}

const LongPathCase kLongPathCases[] = {
    {"Of257Characters", 257},
    {"Of1000Characters", 1000},
};

INSTANTIATE_TEST_SUITE_P(RealMessageBox, RealMessageBoxWithALongPath,
                         ::testing::ValuesIn(kLongPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sentence still wraps at its spaces only, in a box no wider than a long sentence's.
TEST(RealMessageBox, SentenceWrapsAtSpaces)
{
    MessageRequest request = question();
    for (int i = 0; i < 12; ++i)
        request.text += QStringLiteral("The archive could not be written to that folder. ");
    // Trimming drops the space after the last of the 12 sentences, so the text ends with a dot.
    request.text = request.text.trimmed();

    ShownText seen;
    answerRealBox(request, [&](QWidget* box) { seen = readAndClose(box, request.text); });

    ASSERT_TRUE(seen.found) << "the box does not show its text";
    // A label's lines cannot be read, so the break-at-spaces check applies only to the text view.
    // There, every line but the last must end in a space.
    if (!seen.byALabel) {
        ASSERT_GT(seen.lines.size(), 1u);
        for (std::size_t i = 0; i + 1 < seen.lines.size(); ++i)
            EXPECT_TRUE(seen.lines[i].text.endsWith(' ')) << seen.lines[i].text.toStdString();
    }
    for (const auto& line : seen.lines)
        EXPECT_LE(line.width, seen.width) << line.text.toStdString();
    // Long wrapped prose must not widen the box past 500 pixels.
    EXPECT_LE(seen.boxWidth, 500);
    EXPECT_LE(seen.textHeight, seen.height);
}

// A window system may report a new window at another size before it takes the box's own, as X
// does for a configure request it answers late. Waits until the box has been at each size.
void PassThroughANarrowerSize(QWidget* box)
{
    const QSize own = box->size();
    // First three quarters of the box's width, then its own size again. Each size is waited for in
    // up to 100 event rounds of 10 ms.
    for (const QSize size : {QSize(own.width() * 3 / 4, own.height()), own}) {
        box->windowHandle()->resize(size);
        for (int i = 0; i < 100 && box->size() != size; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(box->size(), size);
    }
}

// Every dictionary text the programs show in a box, in each language, filled in as the programs
// fill it: the whole text shows in the box's size, with no scroll bar, also after the box passed
// through another size on its way to the screen.
struct BoxText {
    int id;
    int paths; // %s filled with a path each
    MsgKind kind;
};

const BoxText kBoxTexts[] = {
    {19, 0, MsgKind::Information}, {20, 1, MsgKind::Error}, {21, 1, MsgKind::Confirmation},
    {22, 1, MsgKind::Information}, {23, 2, MsgKind::Error}, {24, 1, MsgKind::Plain},
    {25, 1, MsgKind::Error},       {27, 1, MsgKind::Error}, {58, 0, MsgKind::Error},
    {67, 2, MsgKind::Error},       {68, 2, MsgKind::Error}, {69, 1, MsgKind::Error},
    {70, 1, MsgKind::Error},
};

class RealMessageBoxInALanguage : public ::testing::TestWithParam<int> {};

TEST_P(RealMessageBoxInALanguage, ShowsEveryDictionaryTextWhole)
{
    QFile file(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TDictionary dictionary;
    dictionary.loadFromText(QString::fromUtf8(file.readAll()));
    dictionary.SetLanguage(static_cast<std::uint16_t>(GetParam()));
    for (const BoxText& t : kBoxTexts) {
        SCOPED_TRACE(t.id);
        const QString pattern = dictionary.GetString(t.id);
        ASSERT_FALSE(pattern.isEmpty());
        MessageRequest request;
        request.caption = "Quillbox";
        request.kind = t.kind;
        if (t.kind == MsgKind::Confirmation) {
            request.buttons = MsgButton::Yes | MsgButton::No;
            request.defaultButton = MsgButton::Yes;
        }
        // QStringList(n, path) holds n copies of one path, one for each %s in the pattern. A text
        // with no %s gets an empty list.
        request.text = FormatText(pattern, QStringList(t.paths, "/home/user/Documents/x.zip"));
        // Text 24 is shown after a count of files, so "3" is put before it here.
        if (t.id == 24)
            request.text.prepend("3"); // the count of files added comes first

        ShownText seen;
        answerRealBox(request, [&](QWidget* box) {
            PassThroughANarrowerSize(box);
            seen = readAndClose(box, request.text);
        });

        ASSERT_TRUE(seen.found) << "the box does not show its text";
        // The whole text must fit without scrolling, even after the box was resized on its way to
        // the screen.
        EXPECT_FALSE(seen.scrollBarShown) << request.text.toStdString();
        EXPECT_LE(seen.textHeight, seen.height) << request.text.toStdString();
        EXPECT_TRUE(seen.textInsideTheBox);
        QString joined;
        for (const auto& line : seen.lines) {
            EXPECT_LE(line.width, seen.width) << line.text.toStdString();
            joined += line.text;
        }
        EXPECT_EQ(joined, request.text);
    }
}

INSTANTIATE_TEST_SUITE_P(RealMessageBox, RealMessageBoxInALanguage, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return std::string(info.param == 1 ? "English" : "German");
                         });

// The text can be selected and copied as it stands, and Enter and Escape still answer while it
// has the focus.
TEST(RealMessageBox, TextIsCopiedAsGivenAndKeysStillAnswer)
{
    MessageRequest request = question();
    // A 400-character run with no spaces forces the box to break the path itself.
    request.text = "Nothing could be written to \"/home/user/" + QString(400, 'b') + "\".";
    QString copied;
    const auto pressWhileTextFocused = [&](Qt::Key key) {
        // key is captured by value because the outer lambda's parameter is gone once it returns.
        // copied stays by reference, so the test can read what was copied.
        return [&copied, key](QWidget* box) {
            auto* view = box->findChild<QTextEdit*>("MessageText");
            if (!view) {
                ADD_FAILURE() << "no text view in the box";
                box->close();
                return;
            }
            view->setFocus();
            view->selectAll();
            view->copy();
            copied = QGuiApplication::clipboard()->text();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(view, &press);
            // If the box is still the active modal widget, the key did not answer it. Closing it
            // keeps the test from waiting until the poll gives up.
            if (QApplication::activeModalWidget() == box) {
                ADD_FAILURE() << "the key left the box open";
                box->close();
            }
        };
    };
    // Return answers with the default button, Yes. Escape answers with escapeResult, No. Both keys
    // are sent while the text view has the focus.
    EXPECT_EQ(answerRealBox(request, pressWhileTextFocused(Qt::Key_Return)), ModalResult::Yes);
    EXPECT_EQ(copied, request.text);
    EXPECT_EQ(answerRealBox(request, pressWhileTextFocused(Qt::Key_Escape)), ModalResult::No);
}

// The real file dialogs, cancelled or answered: the toolkit keeps no state of theirs in the
// user's configuration folder, and the programs' own settings store works beside them.
struct RealDialogCase {
    const char* name;
    bool folder; // the folder browser, else the file-open dialog
    bool choose; // answered, else cancelled
};

class RealFileDialog : public ::testing::TestWithParam<RealDialogCase> {};

// Lists every entry below the folder, hidden and system ones included, and sorts the list. Two
// snapshots can then be compared path by path.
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
    // The store file is written before the snapshot is taken, so the file is already counted in
    // "before".
    ASSERT_TRUE(SettingsStore::write("Settings", "n0", "1"));
    const QStringList before = everythingBelow(env.configHome());

    QString result;
    // WhileModal runs the first lambda and hands the modal widget it opens to the second.
    // ASSERT_NO_FATAL_FAILURE turns a failed assertion inside it into a failure of this test.
    ASSERT_NO_FATAL_FAILURE(WhileModal(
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
        }));

    // A cancelled dialog gives an empty string. A chosen folder gives the work folder, and a
    // chosen file gives the zip path.
    EXPECT_EQ(result, !c.choose ? QString() : c.folder ? env.workFolder() : zip);
    EXPECT_EQ(everythingBelow(env.configHome()), before);
    // Nor wherever else the toolkit would keep it.
    EXPECT_FALSE(QFileInfo::exists(QSettings(QSettings::UserScope, "QtProject").fileName()));
    ASSERT_TRUE(SettingsStore::write("Settings", "n0", "2"));
    QString value;
    EXPECT_EQ(SettingsStore::read("Settings", "n0", &value), SettingsStore::ValueState::String);
    EXPECT_EQ(value, "2");
    // The store file lies in a Quillbox folder under the configuration home that TestEnv gives.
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
