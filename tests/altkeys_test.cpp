// Letters pressed with Alt in Quillbox's windows: an active mnemonic acts, any other such letter
// types nothing; letters without Alt, AltGr's among them, still type.

#include "filedialogs.h"
#include "forms.h"
#include "frmOpt.h"
#include "frmPwd.h"
#include "frmSFX.h"
#include "keyinput.h"
#include "messagebox.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// What a key press did besides typing: nothing, opened the file browser (counted by
// FileDialogScript), or hid the field's window.
enum class Effect { None, Browsed, DialogClosed };

// One case: a key press into a focused control of one of Quillbox's windows, in one interface
// language, with whether its text lands and what else follows.
struct AltKeyCase {
    const char* name;
    int language;        // interface language: 1 English, 2 German
    QWidget* (*field)(); // the focused control; its window is shown and active
    Qt::Key key;
    const char* text; // what the key carries
    Qt::KeyboardModifiers modifiers;
    bool types; // the text lands in the field
    Effect effect;
};

// The case table is built before any test runs, so it holds these functions, which read the global
// form pointers only when the test calls them after QuillboxWindows exists.
QWidget* fileName() { return ZipForm->FileName; }
QWidget* sfxTitle() { return frmSfxOptions->edtTitle; }
QWidget* sfxLanguage() { return frmSfxOptions->CBSFXLanguage; }
QWidget* password() { return frmChangePwd->edtPassword1; }
QWidget* interfaceLanguage() { return frmOptions->CBLanguage; }

// Lets gtest print a failing case by its name instead of the struct's bytes.
void PrintTo(const AltKeyCase& c, std::ostream* os) { *os << c.name; }

class AltKeys : public ::testing::TestWithParam<AltKeyCase> {};

TEST_P(AltKeys, MnemonicActsOtherLettersTypeNothing)
{
    const AltKeyCase& c = GetParam();
    TestEnv env;
    // Stored before the windows are made; GermanBrowseMnemonic (Alt+D browses) and
    // EnglishMnemonicInGerman (Alt+B does nothing) rest on the German captions.
    TestEnv::storeValue("Settings", "n0", QString::number(c.language));
    // Both scripts catch message boxes and the file browser and record them, so no real dialog
    // blocks the test.
    MessageScript boxes;
    FileDialogScript browser;
    QuillboxWindows windows;
    // With one entry and no name yet, OK is disabled, so only text typed into FileName can enable
    // it.
    ZipForm->AppendEntry(env.workFolder() + "/a.txt", false);
    QWidget* field = c.field();
    FocusInActiveWindow(field);
    ASSERT_FALSE(ZipForm->ButtonOK->isEnabled()); // an entry, but no name typed yet
    // Kept so the check below can tell an appended letter from none, whatever the control showed
    // first.
    const QString before = FieldText(field);

    PressKey(field, c.key, QString::fromUtf8(c.text), c.modifiers);

    // PlainLetter gives "" + "o" = "o"; AltGrCharacter's "@" comes with GroupSwitchModifier, not
    // Alt, so it types too.
    EXPECT_EQ(FieldText(field), c.types ? before + QString::fromUtf8(c.text) : before);
    EXPECT_EQ(browser.shown, c.effect == Effect::Browsed ? 1 : 0);
    // Only SfxOkMnemonic hides its window, the SFX options dialog, through OK's mnemonic.
    EXPECT_EQ(field->window()->isVisible(), c.effect != Effect::DialogClosed);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
    // Enabled only after a letter typed into the name; in DisabledOkMnemonic Alt+O must leave OK
    // disabled rather than press it or type.
    EXPECT_EQ(ZipForm->ButtonOK->isEnabled(), field == fileName() && c.types);
}

const AltKeyCase kAltKeyCases[] = {
    // OK is disabled: its mnemonic must not become the archive's name.
    {"DisabledOkMnemonic", 1, fileName, Qt::Key_O, "o", kAlt, false, Effect::None},
    {"DisabledOkMnemonicWithShift", 1, fileName, Qt::Key_O, "O", kAlt | Qt::ShiftModifier, false,
     Effect::None},
    {"LetterThatIsNoMnemonic", 1, fileName, Qt::Key_X, "x", kAlt, false, Effect::None},
    {"BrowseMnemonic", 1, fileName, Qt::Key_B, "b", kAlt, false, Effect::Browsed},
    {"GermanBrowseMnemonic", 2, fileName, Qt::Key_D, "d", kAlt, false, Effect::Browsed},
    {"EnglishMnemonicInGerman", 2, fileName, Qt::Key_B, "b", kAlt, false, Effect::None},
    {"PlainLetter", 1, fileName, Qt::Key_O, "o", kNone, true, Effect::None},
    {"AltGrCharacter", 2, fileName, Qt::Key_Q, "@", Qt::GroupSwitchModifier, true, Effect::None},
    {"AltGrCharacterWithoutModifier", 2, fileName, Qt::Key_E, "€", kNone, true, Effect::None},
    {"SfxTitle", 1, sfxTitle, Qt::Key_T, "t", kAlt, false, Effect::None},
    {"SfxOkMnemonic", 1, sfxTitle, Qt::Key_O, "o", kAlt, false, Effect::DialogClosed},
    {"SfxTitlePlainLetter", 1, sfxTitle, Qt::Key_T, "t", kNone, true, Effect::None},
    {"SfxLanguageField", 1, sfxLanguage, Qt::Key_E, "e", kAlt, false, Effect::None},
    {"PasswordField", 1, password, Qt::Key_P, "p", kAlt, false, Effect::None},
    {"PasswordFieldGerman", 2, password, Qt::Key_W, "w", kAlt, false, Effect::None},
    {"InterfaceLanguageField", 2, interfaceLanguage, Qt::Key_E, "e", kAlt, false, Effect::None},
};

// Cases are named after their name field, e.g.
// Quillbox/AltKeys.MnemonicActsOtherLettersTypeNothing/PlainLetter.
INSTANTIATE_TEST_SUITE_P(Quillbox, AltKeys, ::testing::ValuesIn(kAltKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry list's pop-up menu, once open, takes Alt with a letter as its own mnemonic.
TEST(AltKeysInMenus, OpenMenuTakesItsMnemonicWithAlt)
{
    TestEnv env;
    QuillboxWindows windows;
    for (int i = 0; i < 3; ++i)
        ZipForm->AppendEntry(QString("/e%1").arg(i), false);
    FocusInActiveWindow(ZipForm->ZipListView);
    // The letter is read from the action's caption, so the test follows whichever language the
    // captions have; a caption "&Mark all" would give 'm'.
    const QString caption = ZipForm->SelectAll->text();
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    ASSERT_GE(amp, 0) << caption.toStdString();
    const QChar letter = caption.at(amp + 1).toLower();
    // Qt::Key_A through Qt::Key_Z are consecutive, so only a-z can be turned into a key by offset
    // below.
    ASSERT_TRUE(letter >= QLatin1Char('a') && letter <= QLatin1Char('z'));

    ZipForm->FilePopup->popup(ZipForm->ZipListView->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ZipForm->FilePopup));
    // 'm' gives Qt::Key_A + 12, which is Qt::Key_M.
    PressKey(ZipForm->FilePopup, Qt::Key(Qt::Key_A + (letter.unicode() - 'a')), QString(letter),
             Qt::AltModifier);
    // Every entry marked shows Select All ran; the closed menu shows the menu, not the list, took
    // the key.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ZipForm->IsMarked(i)) << i;
    EXPECT_FALSE(ZipForm->FilePopup->isVisible());
}

} // namespace
