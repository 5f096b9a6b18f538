// The about box, its links, and F1 for the help file.

#include "application.h"
#include "dictionary.h"
#include "formAbout.h"
#include "forms.h"
#include "modal.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Receives what QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open(), in arrival order, so a test can check both how many links were
    // opened and which ones.
    QList<QUrl> opened;
public slots:
    // setUrlHandler names this slot by the string "open", so it must stay a slot taking a const
    // QUrl&.
    void open(const QUrl& url) { opened << url; }
};

class AboutBox : public ::testing::Test {
protected:
    // Every test starts with a hook that records each link into opened instead of passing it to
    // the desktop.
    AboutBox()
    {
        SetLinkOpener([this](const QUrl& url) { opened << url; });
    }
    // Clears the hook so nothing later writes into the list of a destroyed fixture.
    ~AboutBox() override { SetLinkOpener({}); }

    // Members are built in declaration order, so the environment exists before the windows, and
    // the windows are destroyed first.
    TestEnv env;
    QuillboxWindows windows;
    QList<QUrl> opened;
};

TEST_F(AboutBox, EveryShowingTakesTheCaptionOfTheActiveLanguage)
{
    // The order 1, 2, 1 also checks that switching back to the first language updates the texts
    // again, not only the first switch.
    for (int language : {1, 2, 1}) {
        Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
        frmAbout->show();
        // Each show reads the caption again, so it follows whatever language is active at that
        // moment.
        EXPECT_EQ(frmAbout->windowTitle(), Txt(29)) << "language " << language;
        EXPECT_EQ(frmAbout->WsLabel1->text(), Txt(30)) << "language " << language;
        EXPECT_EQ(frmAbout->butOK->text(), Txt(54));
        frmAbout->butOK->click();
        // OK hides the box without destroying it, so the next pass can show the same frmAbout
        // again.
        EXPECT_FALSE(frmAbout->isVisible());
    }
}

TEST_F(AboutBox, ShowsTheProductNameInBoldAndAnIcon)
{
    EXPECT_EQ(frmAbout->Label5->text(), QStringLiteral("Quillbox"));
    EXPECT_TRUE(frmAbout->Label5->font().bold());
    // A null pixmap would mean the icon was never loaded.
    EXPECT_FALSE(frmAbout->Image1->pixmap().isNull());
    // Only checks that the version text is contained in the label, so surrounding words may change
    // freely.
    EXPECT_TRUE(frmAbout->Label4->text().contains(QStringLiteral(QB_VERSION_TEXT)));
}

TEST_F(AboutBox, TheLinksOpenMailtoWithTheCaptionAndTheWebAddressItself)
{
    frmAbout->show();
    // The mail label opens its own caption with "mailto:" in front; the web label opens its
    // caption unchanged.
    const std::pair<QLabel*, QString> links[] = {
        {frmAbout->URLLabel1, QStringLiteral("mailto:") + frmAbout->URLLabel1->text()},
        {frmAbout->URLLabel2, frmAbout->URLLabel2->text()},
    };
    for (const auto& [label, target] : links) {
        // Cleared for each label so the size check counts only the click just made.
        opened.clear();
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton);
        // One click must give exactly one opening; ASSERT stops before opened[0] could be read
        // from an empty list.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl(target));
    }
    EXPECT_TRUE(frmAbout->URLLabel2->text().startsWith(QStringLiteral("https://")));
}

TEST_F(AboutBox, EscapeDoesNothingAndTheToolbarButtonShowsTheBoxModally)
{
    // The first callable shows the box modally; the second gets the modal window and has to close
    // it so the trigger can return.
    WhileModal([] { ZipForm->TbbutInfo->click(); },
               [](QWidget* modal) {
                   EXPECT_EQ(modal, frmAbout);
                   QTest::keyClick(modal, Qt::Key_Escape);
                   // Escape leaves the box open, so close() is needed to end the modal showing.
                   EXPECT_TRUE(modal->isVisible()) << "no button answers Escape";
                   modal->close();
               });
    // The slot called directly behaves like the toolbar click; OK ends the modal showing.
    WhileModal([] { ZipForm->TbbutInfoClick(); },
               [](QWidget*) { frmAbout->butOK->click(); });
}

TEST(HelpKey, F1OpensTheHelpFileThroughTheDesktop)
{
    TestEnv env;
    // The help page is copied before the windows are built, so the file sits in the program folder
    // when F1 asks for it.
    QFile::copy(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.html"),
                env.programFolder() + QStringLiteral("/Quillbox.html"));
    QuillboxWindows windows;
    UrlRecorder recorder;
    // Redirects every file: URL to the recorder, so F1 records the path instead of launching a
    // viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    ZipForm->show();
    ZipForm->activateWindow();
    // F1 goes to the active window, so the key is sent only once activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ZipForm));
    QTest::keyClick(ZipForm, Qt::Key_F1);
    // Removed before the asserts, because a failing ASSERT returns at once and would leave the
    // handler pointing at a destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.opened.size(), 1);
    // The expected path is the program folder plus the file name the dictionary holds under text
    // 998.
    EXPECT_EQ(recorder.opened[0],
              QUrl::fromLocalFile(env.programFolder() + QLatin1Char('/') + Txt(998)));
    ZipForm->hide();
}

} // namespace

#include "formAbout_test.moc"
