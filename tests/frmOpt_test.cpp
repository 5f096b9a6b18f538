// The general options dialog: the language switch at once, Cancel, the compression level.

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "frmOpt.h"
#include "frmPwd.h"
#include "messagebox.h"
#include "modal.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "settingsstore.h"
#include "testdictionary.h"
#include "testenv.h"
#include "zipmaster.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes the test dictionary before building the windows, because the windows take their captions
// from it when they are created.
class GeneralOptions : public ::testing::Test {
protected:
    GeneralOptions()
    {
        WriteTestDictionary(env.programFolder() + QStringLiteral("/Quillbox.stm"));
        windows = std::make_unique<QuillboxWindows>();
    }

    TestEnv env{false};
    // Kept behind a pointer so a test can destroy the windows and build new ones on a fresh
    // dictionary state.
    std::unique_ptr<QuillboxWindows> windows;

    // Strips the '&' shortcut markers so menu captions can be compared with plain dictionary
    // texts.
    static QString menuCaption(QAction* item) { return item->text().remove(QLatin1Char('&')); }

    // Every text that a language switch brings up to date, and the two that it must leave.
    void expectLanguage(int language, const char* when) const
    {
        EXPECT_EQ(Dictionary().ActiveLanguage(), language) << when;
        EXPECT_EQ(ZipForm->WsLabel1->text(), TestText(1, language)) << when;
        EXPECT_EQ(ZipForm->ButtonOK->text(), TestText(54, language)) << when;
        EXPECT_EQ(ZipForm->TbbutPassword->toolTip(), TestText(6, language)) << when;
        EXPECT_EQ(ZipForm->TbbutInfo->toolTip(), TestText(12, language)) << when;
        EXPECT_EQ(menuCaption(ZipForm->FilePassword), TestText(7, language)) << when;
        EXPECT_EQ(menuCaption(ZipForm->FileDelete), TestText(10, language)) << when;
        EXPECT_EQ(frmOptions->windowTitle(), TestText(50, language)) << when;
        EXPECT_EQ(frmOptions->WsLabel2->text(), TestText(59, language)) << when;
        EXPECT_EQ(frmOptions->WsButton1->text(), TestText(4, language)) << when;
        // The help file follows the language: language 2 gives help-de.html, and every other
        // language gives help-en.html.
        EXPECT_EQ(Application::instance().helpFile(),
                  env.programFolder() +
                      (language == 2 ? QStringLiteral("/help-de.html")
                                     : QStringLiteral("/help-en.html")))
            << when;
        // Set once at start-up; they keep the language of the start.
        EXPECT_EQ(ZipForm->ZipListView->toolTip(), TestText(13, 1)) << when;
        // Both texts are checked against language 1 at every call, so they must stay unchanged
        // after any switch.
        EXPECT_EQ(ZipForm->ShellBrowser1.Prompt, TestText(35, 1)) << when;
    }
};

TEST_F(GeneralOptions, TheShowingListsTheLanguagesAndSelectsTheActiveOne)
{
    // The title is already translated when the dialog is created, before its first show.
    EXPECT_EQ(frmOptions->windowTitle(), TestText(50, 1)) << "set when created";
    frmOptions->show();
    ASSERT_EQ(frmOptions->CBLanguage->count(), 2);
    EXPECT_EQ(frmOptions->CBLanguage->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(frmOptions->CBLanguage->itemText(1), QStringLiteral("German"));
    // The selected index is the language number minus one: language 1 selects item 0.
    EXPECT_EQ(frmOptions->CBLanguage->currentIndex(), 0);
    // SavedLanguage records the language active at the show; Cancel falls back to it.
    EXPECT_EQ(frmOptions->SavedLanguage, 1);
    EXPECT_EQ(frmOptions->TrBCompRatio->value(), 9);
    frmOptions->close();
    Dictionary().SetLanguage(2);
    frmOptions->show();
    // The language names are translated too: under German, item 0 reads "Englisch", and item 1 is
    // selected for language 2.
    EXPECT_EQ(frmOptions->CBLanguage->itemText(0), QStringLiteral("Englisch"));
    EXPECT_EQ(frmOptions->CBLanguage->currentIndex(), 1);
    EXPECT_EQ(frmOptions->SavedLanguage, 2);
}

TEST_F(GeneralOptions, ASwitchRetranslatesAtOnceAndTheWayOfClosingDecidesWhetherItStays)
{
    enum class Close { OK, Cancel, CloseBox };
    // Only Cancel restores the earlier language; OK and the close box both keep the switch.
    const std::pair<Close, int> cases[] = {{Close::OK, 2}, {Close::Cancel, 1}, {Close::CloseBox, 2}};
    for (const auto& [how, languageAfter] : cases) {
        // The old windows are destroyed first and the dictionary is cleared next, so each case
        // starts again in language 1.
        windows.reset();
        Dictionary().clear();
        windows = std::make_unique<QuillboxWindows>();
        expectLanguage(1, "at start");
        frmOptions->show();
        frmOptions->CBLanguage->setCurrentIndex(1);
        // Choosing an item switches the language at once, before any button is pressed.
        expectLanguage(2, "right after the choice, before the dialog closes");
        switch (how) {
        case Close::OK: frmOptions->Button1->click(); break;
        case Close::Cancel: frmOptions->WsButton1->click(); break;
        case Close::CloseBox: frmOptions->close(); break;
        }
        EXPECT_FALSE(frmOptions->isVisible());
        expectLanguage(languageAfter, "after closing");
    }
}

TEST_F(GeneralOptions, OtherWindowsShowTheNewLanguageAtTheirNextShowing)
{
    frmOptions->show();
    frmOptions->CBLanguage->setCurrentIndex(1);
    frmOptions->Button1->click();
    frmChangePwd->show();
    // A window that was not open during the switch picks up language 2 when it is shown next.
    EXPECT_EQ(frmChangePwd->windowTitle(), TestText(14, 2));
    EXPECT_EQ(frmChangePwd->WsLabel2->text(), TestText(16, 2));
}

TEST_F(GeneralOptions, CompressionLevelCases)
{
    enum class Close { OK, Cancel, CloseBox };
    struct Case {
        int start;
        int moveTo;  // -1: leave the track bar
        Close how;
        int shown;   // the track bar at the showing
        int after;   // AddCompLevel after closing
    };
    // Worked cases: a start of 12 is shown as 9, and only OK writes that 9 back; -3 is shown as 0,
    // and OK writes 0. After a move from 5 to 2, only OK stores 2. For the level, the close box
    // acts like Cancel, unlike the language switch.
    const Case cases[] = {
        {12, -1, Close::OK, 9, 9},      {12, -1, Close::Cancel, 9, 12},
        {12, -1, Close::CloseBox, 9, 12}, {-3, -1, Close::OK, 0, 0},
        {5, 2, Close::Cancel, 5, 5},    {5, 2, Close::OK, 5, 2},
        {5, 2, Close::CloseBox, 5, 5},
    };
    for (const Case& c : cases) {
        ZipForm->ZipMaster1->AddCompLevel = c.start;
        frmOptions->show();
        EXPECT_EQ(frmOptions->TrBCompRatio->value(), c.shown) << "level " << c.start;
        // A moveTo of -1 leaves the track bar where the show put it.
        if (c.moveTo >= 0)
            frmOptions->TrBCompRatio->setValue(c.moveTo);
        switch (c.how) {
        case Close::OK: frmOptions->Button1->click(); break;
        case Close::Cancel: frmOptions->WsButton1->click(); break;
        case Close::CloseBox: frmOptions->close(); break;
        }
        EXPECT_EQ(ZipForm->ZipMaster1->AddCompLevel, c.after) << "level " << c.start;
        frmOptions->show();
        // The next show clamps the stored level to 0..9, so after 12 is kept, the track bar reads
        // 9 again.
        EXPECT_EQ(frmOptions->TrBCompRatio->value(), qBound(0, c.after, 9))
            << "the next showing, level " << c.start;
        frmOptions->close();
    }
}

TEST_F(GeneralOptions, TypingInTheLanguageFieldChangesNoLanguage)
{
    frmOptions->show();
    // Typing text into the editable combo box does not select an item, so the language stays 1
    // both for a name and for a number.
    QTest::keyClicks(frmOptions->CBLanguage->lineEdit(), QStringLiteral("German"));
    EXPECT_EQ(Dictionary().ActiveLanguage(), 1);
    frmOptions->CBLanguage->lineEdit()->clear();
    QTest::keyClicks(frmOptions->CBLanguage->lineEdit(), QStringLiteral("2"));
    EXPECT_EQ(Dictionary().ActiveLanguage(), 1);
    EXPECT_EQ(frmOptions->CBLanguage->count(), 2) << "typing adds no item";
    frmOptions->Button1->click();
    EXPECT_EQ(Dictionary().ActiveLanguage(), 1);
}

TEST_F(GeneralOptions, LanguageAndLevelReachTheStoreOnlyWhenTheMainWindowCloses)
{
    // Returns an empty string when the key is not in the store.
    auto stored = [](const char* name) {
        QString text;
        SettingsStore::read(QStringLiteral("Settings"), QLatin1String(name), &text);
        return text;
    };
    frmOptions->show();
    frmOptions->CBLanguage->setCurrentIndex(1);
    frmOptions->TrBCompRatio->setValue(3);
    frmOptions->Button1->click();
    // OK alone stores nothing under n0 (language) or n1 (level).
    EXPECT_EQ(stored("n0"), QString());
    EXPECT_EQ(stored("n1"), QString());
    // Closing the main window writes both values, the language as "2" and the level as "3".
    ZipForm->close();
    EXPECT_EQ(stored("n0"), QStringLiteral("2"));
    EXPECT_EQ(stored("n1"), QStringLiteral("3"));
}

TEST_F(GeneralOptions, WithoutADictionaryTheShowingReportsTheConversionAndOkTakesTheShownLevel)
{
    // The windows are destroyed before the dictionary file is removed and the dictionary is
    // cleared, so the new windows start without any texts.
    windows.reset();
    QFile::remove(env.programFolder() + QStringLiteral("/Quillbox.stm"));
    Dictionary().clear();
    windows = std::make_unique<QuillboxWindows>();
    ZipForm->ZipMaster1->AddCompLevel = 7;
    MessageScript script;
    frmOptions->show();
    // The show reports exactly one conversion message about an empty text and still opens the
    // dialog, with no languages listed and the track bar at 0.
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("'' is not a valid integer value."));
    EXPECT_TRUE(frmOptions->isVisible());
    EXPECT_EQ(frmOptions->CBLanguage->count(), 0);
    EXPECT_EQ(frmOptions->TrBCompRatio->value(), 0);
    frmOptions->Button1->click();
    // OK stores the level shown on the track bar, so the earlier 7 becomes 0.
    EXPECT_EQ(ZipForm->ZipMaster1->AddCompLevel, 0);
}

TEST_F(GeneralOptions, EscapeDoesNothingAndTheToolbarButtonShowsTheDialogModally)
{
    WhileModal([] { ZipForm->TbbutOptions->click(); },
               [](QWidget* modal) {
                   EXPECT_EQ(modal, frmOptions);
                   QTest::keyClick(modal, Qt::Key_Escape);
                   EXPECT_TRUE(modal->isVisible()) << "no button answers Escape";
                   // Escape leaves the dialog open, so Cancel is pressed to end the modal showing.
                   frmOptions->WsButton1->click();
               });
}

} // namespace
