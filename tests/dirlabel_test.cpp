/*
 * Tests the middle-shortening of long paths and the TDirLabel that uses it. ElideMiddle must
 * return the text unchanged when it fits the pixel width. Otherwise it must keep a prefix and a
 * suffix of the original around "...", cut near the middle and never between the two halves of a
 * surrogate pair. TDirLabel keeps the full path as DirName and tooltip, shortens its shown text
 * again whenever it is resized, and shows it as plain text. All widths are measured with the
 * application font, so the cases adapt to whatever font the platform provides.
 */
#include "controls_testutil.h"
#include "dirlabel.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Long enough that a 120-pixel label must shorten it, with separators near both ends so the kept
// prefix and suffix can be told apart.
const QString kLongPath = "/home/someone/Documents/Projects/2024/archives/quarterly/report.zip";

TEST(ElideMiddle, KeepsBothEndsAndFits)
{
    const QFontMetrics metrics(QApplication::font());
    const int full = metrics.horizontalAdvance(kLongPath);
    struct Case {
        int width;
        bool shortened;
    };
    // Widths at or above the full advance must leave the text whole, and one pixel less must
    // shorten it. The last width is just above that of "/h...p", the narrowest result that keeps
    // one character on each side.
    const Case cases[] = {{full, false}, {full + 50, false}, {full - 1, true}, {full / 2, true},
                          {metrics.horizontalAdvance("/h...p") + 1, true}};
    for (const Case& c : cases) {
        const QString shown = ElideMiddle(kLongPath, metrics, c.width);
        if (!c.shortened) {
            EXPECT_EQ(shown, kLongPath) << c.width;
            continue;
        }
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        const qsizetype dots = shown.indexOf("...");
        // GT rather than GE: an index of -1 means there is no ellipsis and 0 means an empty
        // prefix. Both fail here and stop the case before left() and mid() slice the wrong ranges.
        ASSERT_GT(dots, 0) << shown.toStdString();
        EXPECT_TRUE(kLongPath.startsWith(shown.left(dots))) << shown.toStdString();
        EXPECT_TRUE(kLongPath.endsWith(shown.mid(dots + 3))) << shown.toStdString();
        // The kept lengths before and after the dots, counted in UTF-16 units, may differ by at
        // most one: 10 and 11 passes, 10 and 12 fails.
        EXPECT_LE(std::abs(dots - (shown.size() - dots - 3)), 1) << "cut in the middle";
    }
    // At width 0 no character fits, and the result is the bare ellipsis rather than an empty
    // string.
    EXPECT_EQ(ElideMiddle(kLongPath, metrics, 0), "...");
}

TEST(ElideMiddle, NeverSplitsACharacter)
{
    const QFontMetrics metrics(QApplication::font());
    // One emoji is two UTF-16 units, a high and a low surrogate, so a cut by unit count could
    // split it.
    const QString face = QString::fromUtf8("\U0001F600"); // outside the 16-bit range
    const QString text = "/" + face.repeated(4) + "/" + face.repeated(3) + ".zip";
    // Sweeps every third pixel width below the full advance, so the cut lands between many
    // different characters.
    for (int width = 0; width < metrics.horizontalAdvance(text); width += 3) {
        const QString shown = ElideMiddle(text, metrics, width);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i).isHighSurrogate())
                EXPECT_TRUE(i + 1 < shown.size() && shown.at(++i).isLowSurrogate());
            else
                EXPECT_FALSE(shown.at(i).isLowSurrogate()) << width;
        }
    }
}

TEST(DirLabel, HoldsFullPathAndShowsItShortenedToFit)
{
    TDirLabel label;
    label.resize(120, 20);
    label.show(); // a hidden widget learns its new size only when shown
    label.setDirName(kLongPath);
    EXPECT_EQ(label.DirName(), kLongPath);
    EXPECT_EQ(label.toolTip(), kLongPath);
    EXPECT_TRUE(label.text().contains("...")) << label.text().toStdString();
    EXPECT_TRUE(label.text().endsWith(".zip"));
    // The shortened text must fit the label's 120 pixels as measured with the label's own font.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 120);

    // Widening the label shows the whole path again without another setDirName call, so the label
    // keeps the full path and shortens it anew on each resize.
    label.resize(label.fontMetrics().horizontalAdvance(kLongPath) + 20, 20);
    EXPECT_EQ(label.text(), kLongPath) << "shown whole once it fits";
    EXPECT_EQ(label.DirName(), kLongPath);

    label.setDirName("/short");
    EXPECT_EQ(label.text(), "/short");
    EXPECT_EQ(label.DirName(), "/short");
}

TEST(DirLabel, NeverAsksForTheWholePathsWidth)
{
    TDirLabel label;
    label.setDirName(kLongPath);
    // The minimum width asked for is below that of "/home", so a layout may squeeze the label far
    // below the width of the path.
    EXPECT_LT(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance("/home"));
}

TEST(DirLabel, PathIsNeverReadAsMarkup)
{
    TDirLabel label;
    label.resize(1000, 20);
    label.setDirName("/tmp/<b>&amp;</b>");
    // In plain-text format the tags and the entity are shown literally, not rendered as bold text
    // or an ampersand.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "/tmp/<b>&amp;</b>");
}

} // namespace
