// The set-password and remove-password windows and the main window's commands that show them.

#include "dictionary.h"
#include "forms.h"
#include "frmPwd.h"
#include "frmPwdDelete.h"
#include "messagebox.h"
#include "modal.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "settingsstore.h"
#include "testenv.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Each field is what a test can observe for one entry: its password, its state image and whether
// it is marked.
struct Row {
    QString password;
    // The expectations show a pattern: 0 for a file and 1 for a folder, plus 2 while the entry has
    // a password.
    int image;
    bool marked;
};

class PasswordDialogs : public ::testing::Test {
protected:
    TestEnv env;
    // Built as the fixture is created, after env, so every test starts with fresh windows.
    std::unique_ptr<QuillboxWindows> windows = std::make_unique<QuillboxWindows>();

    // count entries, odd ones folders; the rows listed in marked are marked.
    void addEntries(int count, std::initializer_list<int> marked = {})
    {
        for (int i = 0; i < count; ++i)
            ZipForm->AppendEntry(QStringLiteral("/data/entry%1").arg(i), i % 2 == 1);
        // Marking happens after every entry is appended, so any row below count can be listed.
        for (int row : marked)
            ZipForm->SetMarked(row, true);
    }

    static std::vector<Row> rows()
    {
        std::vector<Row> all;
        for (int i = 0; i < ZipForm->EntryCount(); ++i)
            all.push_back({ZipForm->LBPasswords[i], ZipForm->StateImageIndex(i),
                           ZipForm->IsMarked(i)});
        return all;
    }

    // Shows the set-password window, types both texts, picks the radio button and presses OK.
    static void setPassword(const QString& first, const QString& second, bool all)
    {
        frmChangePwd->show();
        frmChangePwd->edtPassword1->setText(first);
        frmChangePwd->edtPassword2->setText(second);
        (all ? frmChangePwd->RBPwdAll : frmChangePwd->RBPwdMarked)->setChecked(true);
        frmChangePwd->Button1->click();
    }

    static void removePasswords(bool all)
    {
        frmDeletePwd->show();
        (all ? frmDeletePwd->RBPwdDelAll : frmDeletePwd->RBPwdDelMarked)->setChecked(true);
        frmDeletePwd->Button1->click();
    }
};

// EXPECT_EQ on vectors of Row needs this, and PrintTo lets gtest print a readable Row when a check
// fails; both sit next to Row so lookup finds them.
bool operator==(const Row& a, const Row& b)
{
    return a.password == b.password && a.image == b.image && a.marked == b.marked;
}

void PrintTo(const Row& r, std::ostream* os)
{
    *os << "{\"" << r.password.toStdString() << "\", " << r.image << ", "
        << (r.marked ? "marked" : "unmarked") << "}";
}

TEST_F(PasswordDialogs, OkIsEnabledExactlyWhenBothStrippedTextsAreNonEmpty)
{
    struct Case {
        const char* first;
        const char* second;
        bool enabled;
    };
    // Blanks and control whitespace count as empty when OK is enabled, yet " a" and "b " enable OK
    // even though they differ; the comparison happens only when OK is pressed.
    const Case cases[] = {
        {"", "", false},       {"secret", "", false}, {"", "secret", false},
        {"   ", "  ", false},  {"\t ", "x", false},   {"x", " \n", false},
        {" a", "b ", true},    {"a", "a", true},      {"  a  ", "  a  ", true},
    };
    frmChangePwd->show();
    EXPECT_FALSE(frmChangePwd->Button1->isEnabled()) << "at the showing";
    for (const Case& c : cases) {
        frmChangePwd->edtPassword1->setText(QString::fromUtf8(c.first));
        frmChangePwd->edtPassword2->setText(QString::fromUtf8(c.second));
        EXPECT_EQ(frmChangePwd->Button1->isEnabled(), c.enabled)
            << '"' << c.first << "\" / \"" << c.second << '"';
        // The free function must agree with the button for every case in the table.
        EXPECT_EQ(PasswordOkEnabled(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
                  c.enabled);
    }
}

TEST_F(PasswordDialogs, DifferentTextsShowTheMismatchMessageAndEmptyBothEdits)
{
    // Enabling strips the texts, but the comparison at OK is exact, so letter case and a single
    // blank on either side count as a mismatch.
    const std::pair<const char*, const char*> cases[] = {
        {"Secret", "secret"},   // letter case
        {"secret", "secret "},  // a trailing blank
        {" secret", "secret"},  // a leading blank
    };
    addEntries(3, {0, 2});
    // Taken once; every case must leave passwords, images and marks exactly as they were.
    const std::vector<Row> before = rows();
    for (const auto& [first, second] : cases) {
        MessageScript script;
        setPassword(QString::fromUtf8(first), QString::fromUtf8(second), false);
        ASSERT_EQ(script.shown().size(), 1u) << first << " / " << second;
        EXPECT_EQ(script.shown()[0].text, Txt(19));
        EXPECT_EQ(script.shown()[0].kind, MsgKind::Information);
        EXPECT_EQ(script.shown()[0].buttons, MsgButtons(MsgButton::OK));
        EXPECT_TRUE(frmChangePwd->isVisible()) << "the window stays open";
        EXPECT_TRUE(frmChangePwd->edtPassword1->text().isEmpty());
        EXPECT_TRUE(frmChangePwd->edtPassword2->text().isEmpty());
        EXPECT_FALSE(frmChangePwd->Button1->isEnabled());
        // Focus goes back to the first edit, so the user can type both texts again.
        EXPECT_EQ(frmChangePwd->focusWidget(), frmChangePwd->edtPassword1);
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(PasswordDialogs, SetPasswordCases)
{
    struct Case {
        const char* name;
        std::vector<Row> before;
        QString password;
        bool all;
        std::vector<Row> after;
    };
    // The leading and trailing blanks are stored as typed; stripping applies only to enabling OK.
    const QString pw = QStringLiteral("  pass word  ");
    const QString old = QStringLiteral("old");
    // Worked cases: marked rows 2 and 5 take the password, their images move from 0 to 2 and from
    // 1 to 3, and they become unmarked. With "all", every row takes the password and the marks are
    // kept. Replacing a password keeps images 2 and 3. With nothing marked, nothing changes and no
    // message appears. An empty list stays empty.
    const Case cases[] = {
        {"marked rows 2 and 5 of six",
         {{"", 0, false}, {"", 1, false}, {"", 0, true}, {"", 1, false}, {"", 0, false},
          {"", 1, true}},
         pw,
         false,
         {{"", 0, false}, {"", 1, false}, {pw, 2, false}, {"", 1, false}, {"", 0, false},
          {pw, 3, false}}},
        {"all rows, some marked",
         {{"", 0, true}, {"", 1, false}, {old, 2, true}, {old, 3, false}},
         pw,
         true,
         {{pw, 2, true}, {pw, 3, false}, {pw, 2, true}, {pw, 3, false}}},
        {"replacing a password keeps the image",
         {{old, 2, true}, {old, 3, true}},
         QStringLiteral("new"),
         false,
         {{QStringLiteral("new"), 2, false}, {QStringLiteral("new"), 3, false}}},
        {"nothing marked",
         {{"", 0, false}, {old, 3, false}},
         pw,
         false,
         {{"", 0, false}, {old, 3, false}}},
        {"empty entry list", {}, pw, true, {}},
    };
    for (const Case& c : cases) {
        // The old windows are destroyed before new ones are built, so every case starts with an
        // empty entry list.
        windows.reset();
        windows = std::make_unique<QuillboxWindows>();
        for (size_t i = 0; i < c.before.size(); ++i) {
            // The folder flag follows the parity of the image, so each built row matches the image
            // pattern.
            ZipForm->AppendEntry(QStringLiteral("/data/e%1").arg(i), c.before[i].image % 2 == 1);
            ZipForm->LBPasswords[int(i)] = c.before[i].password;
            ZipForm->SetStateImageIndex(int(i), c.before[i].image);
            ZipForm->SetMarked(int(i), c.before[i].marked);
        }
        ASSERT_EQ(rows(), c.before) << c.name;
        MessageScript script;
        setPassword(c.password, c.password, c.all);
        // Equal texts give no message, even when nothing is marked or the list is empty.
        EXPECT_TRUE(script.shown().empty()) << c.name;
        EXPECT_FALSE(frmChangePwd->isVisible()) << c.name << ": OK closes the window";
        EXPECT_EQ(rows(), c.after) << c.name;
    }
}

TEST_F(PasswordDialogs, MarkedRowsAreHandledLowestFirstWithThePasswordStoredBeforeTheUnmarking)
{
    // The rows are marked in the order 5, 2, so the order of processing cannot come from the order
    // of marking.
    addEntries(6, {5, 2});
    std::vector<std::pair<int, QStringList>> unmarkings;
    // Marks change the list's selection; the first time row 2 or row 5 is seen unmarked, the
    // handler records a copy of every password at that moment.
    QObject::connect(ZipForm->ZipListView, &QListWidget::itemSelectionChanged, [&] {
        for (int row = 0; row < ZipForm->EntryCount(); ++row)
            if (!ZipForm->IsMarked(row) && (row == 2 || row == 5) &&
                std::none_of(unmarkings.begin(), unmarkings.end(),
                             [row](const auto& u) { return u.first == row; }))
                unmarkings.push_back({row, ZipForm->LBPasswords});
    });
    setPassword(QStringLiteral("pw"), QStringLiteral("pw"), false);
    ASSERT_EQ(unmarkings.size(), 2u);
    EXPECT_EQ(unmarkings[0].first, 2);
    // Row 2 already holds the password when it loses its mark, while row 5 is still empty: rows
    // are handled from the lowest up, each one stored before it is unmarked.
    EXPECT_EQ(unmarkings[0].second[2], QStringLiteral("pw"));
    EXPECT_EQ(unmarkings[0].second[5], QString()) << "row 5 comes after row 2";
    EXPECT_EQ(unmarkings[1].first, 5);
    EXPECT_EQ(unmarkings[1].second[5], QStringLiteral("pw"));
}

TEST_F(PasswordDialogs, RemovePasswordCases)
{
    struct Case {
        const char* name;
        std::vector<Row> before;
        bool all;
        std::vector<Row> after;
    };
    const QString pw = QStringLiteral("pw");
    // Worked cases: marked-only empties the marked rows, drops their images by 2 (2 to 0, 3 to 1)
    // and unmarks them, even a row that had no password. "All" empties every row but keeps the
    // marks. With nothing marked, nothing changes.
    const Case cases[] = {
        {"marked only",
         {{pw, 2, true}, {pw, 3, false}, {pw, 3, true}, {"", 0, true}},
         false,
         {{"", 0, false}, {pw, 3, false}, {"", 1, false}, {"", 0, false}}},
        {"all, marking untouched",
         {{pw, 2, true}, {"", 1, false}, {pw, 3, true}},
         true,
         {{"", 0, true}, {"", 1, false}, {"", 1, true}}},
        {"nothing marked", {{pw, 2, false}}, false, {{pw, 2, false}}},
    };
    for (const Case& c : cases) {
        windows.reset();
        windows = std::make_unique<QuillboxWindows>();
        for (size_t i = 0; i < c.before.size(); ++i) {
            ZipForm->AppendEntry(QStringLiteral("/data/e%1").arg(i), c.before[i].image % 2 == 1);
            ZipForm->LBPasswords[int(i)] = c.before[i].password;
            ZipForm->SetStateImageIndex(int(i), c.before[i].image);
            ZipForm->SetMarked(int(i), c.before[i].marked);
        }
        removePasswords(c.all);
        // OK closes the window in every case, including when nothing was marked.
        EXPECT_FALSE(frmDeletePwd->isVisible()) << c.name;
        EXPECT_EQ(rows(), c.after) << c.name;
    }
}

TEST_F(PasswordDialogs, CancelAfterSwitchingTheRadioChangesNothingAndTheChoiceStays)
{
    addEntries(3, {1});
    const std::vector<Row> before = rows();

    frmChangePwd->show();
    frmChangePwd->RBPwdAll->setChecked(true);
    frmChangePwd->edtPassword1->setText(QStringLiteral("pw"));
    frmChangePwd->edtPassword2->setText(QStringLiteral("pw"));
    // Button2 cancels: the rows stay as they were.
    frmChangePwd->Button2->click();
    EXPECT_FALSE(frmChangePwd->isVisible());
    EXPECT_EQ(rows(), before);
    frmChangePwd->show();
    // The radio choice made before Cancel is still checked at the next show, while the edits are
    // not kept.
    EXPECT_TRUE(frmChangePwd->RBPwdAll->isChecked());
    frmChangePwd->hide();

    frmDeletePwd->show();
    frmDeletePwd->RBPwdDelAll->setChecked(true);
    frmDeletePwd->Button2->click();
    EXPECT_FALSE(frmDeletePwd->isVisible());
    frmDeletePwd->show();
    EXPECT_TRUE(frmDeletePwd->RBPwdDelAll->isChecked());
    frmDeletePwd->hide();
}

TEST_F(PasswordDialogs, TheCloseBoxAndEscapeRunNeitherOkNorCancel)
{
    addEntries(2, {0});
    const std::vector<Row> before = rows();
    frmChangePwd->show();
    frmChangePwd->edtPassword1->setText(QStringLiteral("pw"));
    frmChangePwd->edtPassword2->setText(QStringLiteral("pw"));
    // Escape is ignored, and the close box closes the window without applying the password.
    QTest::keyClick(frmChangePwd, Qt::Key_Escape);
    EXPECT_TRUE(frmChangePwd->isVisible()) << "no button answers Escape";
    frmChangePwd->close();
    EXPECT_FALSE(frmChangePwd->isVisible());
    EXPECT_EQ(rows(), before);

    frmDeletePwd->show();
    QTest::keyClick(frmDeletePwd, Qt::Key_Escape);
    EXPECT_TRUE(frmDeletePwd->isVisible());
    frmDeletePwd->close();
    EXPECT_FALSE(frmDeletePwd->isVisible());
}

TEST_F(PasswordDialogs, EnterPressesOkOnlyWhileItIsEnabled)
{
    addEntries(1, {0});
    frmChangePwd->show();
    QTest::keyClicks(frmChangePwd->edtPassword1, QStringLiteral("pw"));
    // With one edit empty, OK is disabled, so Return does not press it.
    QTest::keyClick(frmChangePwd->edtPassword1, Qt::Key_Return);
    EXPECT_TRUE(frmChangePwd->isVisible()) << "OK is disabled while one edit is empty";
    QTest::keyClicks(frmChangePwd->edtPassword2, QStringLiteral("pw"));
    QTest::keyClick(frmChangePwd->edtPassword2, Qt::Key_Return);
    EXPECT_FALSE(frmChangePwd->isVisible());
    EXPECT_EQ(ZipForm->LBPasswords[0], QStringLiteral("pw"));

    ZipForm->SetMarked(0, true);
    frmDeletePwd->show();
    // In the remove window, Return on a radio button presses OK, so the marked row loses its
    // password.
    QTest::keyClick(frmDeletePwd->RBPwdDelMarked, Qt::Key_Return);
    EXPECT_FALSE(frmDeletePwd->isVisible());
    EXPECT_EQ(ZipForm->LBPasswords[0], QString());
}

TEST_F(PasswordDialogs, EveryShowingStartsEmptyWithTheCaptionOfTheActiveLanguage)
{
    addEntries(1, {0});
    // After a successful set, the next show must still start with empty edits.
    setPassword(QStringLiteral("pw"), QStringLiteral("pw"), false);
    Dictionary().SetLanguage(2);
    frmChangePwd->show();
    EXPECT_TRUE(frmChangePwd->edtPassword1->text().isEmpty());
    EXPECT_TRUE(frmChangePwd->edtPassword2->text().isEmpty());
    EXPECT_FALSE(frmChangePwd->Button1->isEnabled());
    EXPECT_EQ(frmChangePwd->windowTitle(), Txt(14));
    EXPECT_EQ(frmChangePwd->WsLabel1->text(), Txt(15));
    // Each show puts the focus back in the first edit and uses the captions of the language active
    // at that moment.
    EXPECT_EQ(frmChangePwd->focusWidget(), frmChangePwd->edtPassword1);
    frmDeletePwd->show();
    EXPECT_EQ(frmDeletePwd->windowTitle(), Txt(31));
    EXPECT_EQ(frmDeletePwd->RBPwdDelAll->text(), Txt(33));
    EXPECT_EQ(Dictionary().ActiveLanguage(), 2);
}

TEST_F(PasswordDialogs, PasswordsHoldAtMostEightyCharacters)
{
    frmChangePwd->show();
    // The limit of 80 applies both to typing and to setText.
    QTest::keyClicks(frmChangePwd->edtPassword1, QString(100, QLatin1Char('x')));
    frmChangePwd->edtPassword2->setText(QString(100, QLatin1Char('x')));
    EXPECT_EQ(frmChangePwd->edtPassword1->text().size(), 80);
    EXPECT_EQ(frmChangePwd->edtPassword2->text().size(), 80);
    EXPECT_EQ(frmChangePwd->edtPassword1->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordDialogs, RemovePasswordCommandsFollowTheLastNonEmptyPassword)
{
    addEntries(3);
    // The menu item and the toolbar button must agree each time this is checked, so only one of
    // them is returned.
    auto removeEnabled = [] {
        EXPECT_EQ(ZipForm->FileDeletePassword->isEnabled(), ZipForm->TbbutDelpwd->isEnabled());
        return ZipForm->TbbutDelpwd->isEnabled();
    };
    EXPECT_FALSE(removeEnabled());
    ZipForm->SetMarked(1, true);
    // Row 1 gets a password and loses its mark, so later marking of rows 0 and 2 leaves row 1
    // unmarked.
    setPassword(QStringLiteral("pw"), QStringLiteral("pw"), false);
    EXPECT_TRUE(removeEnabled()) << "after a password was set";
    setPassword(QStringLiteral("pw"), QStringLiteral("pw"), true);
    ZipForm->SetMarked(0, true);
    ZipForm->SetMarked(2, true);
    removePasswords(false);
    // Removing from the marked rows 0 and 2 leaves row 1 holding a password, so the commands stay
    // enabled.
    EXPECT_TRUE(removeEnabled()) << "entry 1 keeps its password";
    removePasswords(true);
    EXPECT_FALSE(removeEnabled()) << "after the last non-empty password was emptied";
}

TEST_F(PasswordDialogs, PositionsAreRestoredAfterARestart)
{
    // Without saved bounds, each window opens at its design position.
    EXPECT_EQ(frmChangePwd->pos(), QPoint(200, 108)) << "design bounds when nothing was saved";
    EXPECT_EQ(frmDeletePwd->pos(), QPoint(165, 96));
    frmChangePwd->move(310, 220);
    frmChangePwd->resize(420, 300);
    frmDeletePwd->move(40, 50);
    frmDeletePwd->resize(380, 200);
    // Destroying the windows writes their bounds; the set-password window's top is stored under
    // group PwdPos as the string "220".
    windows.reset();
    QString top;
    EXPECT_EQ(SettingsStore::read(QStringLiteral("PwdPos"), QStringLiteral("Top"), &top),
              SettingsStore::ValueState::String);
    EXPECT_EQ(top, QStringLiteral("220"));
    // New windows read the stored bounds back, position and size, for both dialogs.
    windows = std::make_unique<QuillboxWindows>();
    EXPECT_EQ(frmChangePwd->pos(), QPoint(310, 220));
    EXPECT_EQ(frmChangePwd->size(), QSize(420, 300));
    EXPECT_EQ(frmDeletePwd->pos(), QPoint(40, 50));
    EXPECT_EQ(frmDeletePwd->size(), QSize(380, 200));
}

TEST_F(PasswordDialogs, PasswordsNeverReachTheSettingsStore)
{
    addEntries(2, {0});
    const QString secret = QStringLiteral("Unmistakable-Secret-42");
    setPassword(secret, secret, true);
    // Closing the main window and destroying the windows makes them write everything they store,
    // so the file is then searched for the raw bytes of the password.
    ZipForm->close();
    windows.reset();
    QFile store(SettingsStore::filePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_FALSE(store.readAll().contains(secret.toUtf8()));
}

TEST_F(PasswordDialogs, TheFourCommandsShowTheWindowsModally)
{
    addEntries(2, {0});
    ZipForm->LBPasswords[1] = QStringLiteral("pw");
    // LBPasswords is written directly here, so ZIPListViewChange is called before the commands
    // run.
    ZipForm->ZIPListViewChange();
    struct Case {
        const char* name;
        // A pointer to a member function lets one loop run each command on ZipForm.
        void (TZipForm::*command)();
        QWidget* window;
    };
    const Case cases[] = {
        {"FilePasswordClick", &TZipForm::FilePasswordClick, frmChangePwd},
        {"TbbutPasswordClick", &TZipForm::TbbutPasswordClick, frmChangePwd},
        {"FileDeletePasswordClick", &TZipForm::FileDeletePasswordClick, frmDeletePwd},
        {"TbbutDelpwdClick", &TZipForm::TbbutDelpwdClick, frmDeletePwd},
    };
    for (const Case& c : cases) {
        WhileModal([&] { (ZipForm->*c.command)(); },
                   [&](QWidget* modal) {
                       EXPECT_EQ(modal, c.window) << c.name;
                       // Both windows name their Cancel button "Button2", so it is found by name
                       // and clicked to end the modal showing.
                       modal->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
                   });
    }
    // The toolbar buttons and the pop-up items are bound to them.
    WhileModal([] { ZipForm->TbbutPassword->click(); },
               [](QWidget* modal) {
                   EXPECT_EQ(modal, frmChangePwd);
                   modal->close();
               });
    // Triggering the menu action shows the remove window just as the command does.
    WhileModal([] { ZipForm->FileDeletePassword->trigger(); },
               [](QWidget* modal) {
                   EXPECT_EQ(modal, frmDeletePwd);
                   modal->close();
               });
}

} // namespace
