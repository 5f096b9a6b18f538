/*
 * Checks each glyph the drawing code produces, one by one: it must be a 16×16 pixmap, it must have
 * at least one pixel that is not fully transparent, and it must differ from every glyph checked
 * before it. A second test checks the options pair. Its two 16-pixel halves must both have visible
 * pixels and must differ from each other. The options icon must return those two halves as its
 * normal and disabled pixmaps.
 */
#include "glyphs.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Returns at the first pixel with non-zero alpha, so an image that is fully transparent, or has no
// pixels at all, gives false.
bool HasVisiblePixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST(Glyphs, AllAreDrawnAtTheirSizeAndDiffer)
{
    QList<QPixmap> glyphs = Glyphs::EntryStateImages();
    ASSERT_EQ(glyphs.size(), 4);
    glyphs << Glyphs::Padlock() << Glyphs::Key() << Glyphs::CheckMark() << Glyphs::Cross()
           << Glyphs::ExeOptions() << Glyphs::Info();
    QList<QImage> images;
    for (const QPixmap& glyph : glyphs) {
        EXPECT_EQ(glyph.size(), QSize(16, 16));
        // Converting every glyph to one format makes qAlpha read the same channel layout each
        // time, and it keeps image equality from failing on format alone.
        const QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(HasVisiblePixels(image));
        // Each image is compared against all the earlier ones. With 4 entry-state images plus 6
        // single glyphs, that makes 45 pairs.
        for (const QImage& earlier : images)
            EXPECT_NE(image, earlier);
        images.append(image);
    }
}

TEST(Glyphs, OptionsPairHoldsEnabledAndDisabledLook)
{
    const QPixmap pair = Glyphs::OptionsPair();
    ASSERT_EQ(pair.size(), QSize(32, 16));
    const QImage enabled = pair.copy(0, 0, 16, 16).toImage();
    const QImage disabled = pair.copy(16, 0, 16, 16).toImage();
    EXPECT_TRUE(HasVisiblePixels(enabled));
    EXPECT_TRUE(HasVisiblePixels(disabled));
    EXPECT_NE(enabled, disabled);

    const QIcon icon = Glyphs::OptionsIcon();
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(disabled.format()),
              disabled);
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Normal).toImage().convertToFormat(enabled.format()),
              enabled);
}

} // namespace
