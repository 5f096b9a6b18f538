// The two windows' layouts in English and German: every text fits its control and no controls
// overlap. With QB_SCREENSHOT_DIR set, each page is also saved as a picture to look at.

#include "dictionary.h"
#include "forms.h"
#include "frmSFX.h"
#include "progresslogic.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"
#include "zipMessg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Checks that each visible label and button is at least as large as its text needs, that each
// visible non-window widget lies inside the window, and that each tab ends within its bar. The
// label given as exempt is skipped. Hidden widgets are skipped too, so a tab page must be current
// to be checked.
void expectTextsFit(QWidget* window, const QWidget* exempt = nullptr)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label == exempt || !label->isVisible())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        // A wrapping label may be narrower than its one-line size hint, so only its height is
        // checked, at the label's present width.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->sizeHint().height());
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Buttons owned by a tab bar are skipped; the last loop checks the tabs by their
        // rectangles.
        if (!button->isVisible() || qobject_cast<QTabBar*>(button->parentWidget()))
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        // Geometry is relative to the parent, so the corner is mapped into window coordinates
        // first.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(inWindow))
            << w->objectName().toStdString() << " lies outside the window";
    }
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_LE(bar->tabRect(i).right(), bar->width())
                << "tab " << bar->tabText(i).toStdString() << " is cut";
}

// Compares only direct children, each pair once, in the container's coordinates, so a frame is
// never compared with the widgets inside it.
void expectNoOverlap(QWidget* container)
{
    QList<QWidget*> children;
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow())
            children << w;
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                << children[i]->objectName().toStdString() << " overlaps "
                << children[j]->objectName().toStdString();
}

void saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("QB_SCREENSHOT_DIR");
    // Without the variable nothing is written.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // For example "sfxoptions-2-page3.png"; a failed save fails the test.
    EXPECT_TRUE(window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class LayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(LayoutTest, OptionsDialogPages)
{
    const int language = GetParam();
    TestEnv env;
    QuillboxWindows windows;
    Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
    TfrmSfxOptions& f = *frmSfxOptions;
    // Showing and then processing events gives every widget its final geometry before anything is
    // measured.
    f.show();
    QApplication::processEvents();
    expectNoOverlap(&f);
    QWidget* pages[] = {f.TabSheet1, f.TabSheet2, f.TabSheet3};
    // Each page is made current in turn, because widgets on hidden pages count as invisible and
    // would be skipped.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(::testing::Message() << "page " << page + 1);
        f.PageControl1->setCurrentWidget(pages[page]);
        QApplication::processEvents();
        expectTextsFit(&f);
        expectNoOverlap(pages[page]);
        saveScreenshot(&f, QStringLiteral("sfxoptions-%1-page%2").arg(language).arg(page + 1));
    }
    f.close();
}

TEST_P(LayoutTest, ProgressWindow)
{
    const int language = GetParam();
    TestEnv env;
    QuillboxWindows windows;
    Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
    MsgForm->show();
    // A long path and twelve steps of 32768 bytes (393216 of 1000000) fill the window as during
    // zipping.
    ZipForm->ZipMaster1Progress(ProgressReport::NewFile,
                                QStringLiteral("photos\\2023\\holiday\\IMG_0042.jpg"), 1000000);
    for (int i = 0; i < 12; ++i)
        ZipForm->ZipMaster1Progress(ProgressReport::Progress, QString(), 32768);
    QApplication::processEvents();
    // The path label is exempt; instead it must be at least 369 pixels wide.
    expectTextsFit(MsgForm, MsgForm->FileBeingZipped);
    expectNoOverlap(MsgForm);
    EXPECT_GE(MsgForm->FileBeingZipped->width(), 369);
    saveScreenshot(MsgForm, QStringLiteral("progress-%1").arg(language));
    MsgForm->hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return info.param == 1 ? std::string("English")
                                                    : std::string("German");
                         });

} // namespace
