// The four dialogs in both languages of the shipped dictionary: no text is cut and no control
// overlaps another. With QB_SCREENSHOT_DIR set, each window is also saved there as a PNG.

#include "dictionary.h"
#include "formAbout.h"
#include "forms.h"
#include "frmOpt.h"
#include "frmPwd.h"
#include "frmPwdDelete.h"
#include "quillboxwindows.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the label used in failure messages: a widget with object name "edit" of class QLineEdit
// gives "edit (QLineEdit)".
QString describe(const QWidget* w)
{
    return w->objectName() + QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) +
           QLatin1Char(')');
}

// Labels, buttons of any kind, line edits, combo boxes and sliders count as controls. Frames,
// group boxes and other containers are skipped by the checks.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QSlider*>(w);
}

// Checks, without stopping the test, that every visible control of the window lies inside it and
// is big enough for its content, and that no two of them overlap. A control inside another control
// is left out, so a combo box's own edit is not reported as overlapping its combo box.
void expectNothingCut(QWidget* window, const std::string& where)
{
    QList<QWidget*> controls;
    // findChildren searches the whole tree, so controls nested in frames or group boxes are
    // checked too. isVisible is false under a hidden ancestor, so controls on hidden pages are
    // left out.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A combo box's own edit is part of the combo box.
        if (!w->isVisible() || !isControl(w) || isControl(w->parentWidget()))
            continue;
        controls << w;
        // Mapping the origin into the window lets the rectangle be compared with the window's own
        // rect however deep the control is nested.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(inWindow))
            << where << ": " << describe(w).toStdString() << " lies outside the window";
        auto* label = qobject_cast<QLabel*>(w);
        // A wrapped label may be narrower than its one-line text, so its height is compared with
        // the height its text needs at its current width.
        if (label && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << where << ": " << describe(w).toStdString() << " cuts its last lines";
        } else if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QSlider*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width())
                << where << ": " << describe(w).toStdString() << " is too narrow for its text";
            EXPECT_GE(w->height(), w->minimumSizeHint().height())
                << where << ": " << describe(w).toStdString() << " is too low";
        }
    }
    // Each pair is compared once: 10 controls give 45 pairs. Rectangles that only touch at an edge
    // do not count as intersecting.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect a(controls[i]->mapTo(window, QPoint(0, 0)), controls[i]->size());
            const QRect b(controls[j]->mapTo(window, QPoint(0, 0)), controls[j]->size());
            EXPECT_FALSE(a.intersects(b)) << where << ": " << describe(controls[i]).toStdString()
                                          << " overlaps " << describe(controls[j]).toStdString();
        }
}

TEST(DialogLayout, NoTextIsCutInEitherLanguage)
{
    TestEnv env;
    QuillboxWindows windows;
    const QString shots = qEnvironmentVariable("QB_SCREENSHOT_DIR");
    for (int language : {1, 2}) {
        // The language is switched once per pass, before any dialog of that pass is shown.
        Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
        const std::pair<QWidget*, const char*> dialogs[] = {
            {frmChangePwd, "frmPwd"},
            {frmDeletePwd, "frmPwdDelete"},
            {frmOptions, "frmOpt"},
            {frmAbout, "formAbout"},
        };
        for (const auto& [dialog, name] : dialogs) {
            dialog->show();
            // ASSERT stops the test if a dialog is never exposed. processEvents then runs pending
            // layout and resize events before anything is measured.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QApplication::processEvents();
            const std::string where = std::string(name) + (language == 2 ? " (de)" : " (en)");
            expectNothingCut(dialog, where);
            if (!shots.isEmpty()) {
                // mkpath creates missing parent folders and succeeds when the folder already
                // exists. Files are named like "frmOpt-de.png".
                QDir().mkpath(shots);
                dialog->grab().save(QStringLiteral("%1/%2-%3.png")
                                        .arg(shots, QLatin1String(name),
                                             language == 2 ? QStringLiteral("de")
                                                           : QStringLiteral("en")));
            }
            // Each dialog is hidden before the next one is shown, so only one window is open at a
            // time.
            dialog->hide();
        }
    }
}

} // namespace
