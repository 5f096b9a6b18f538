#include "glyphs.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace Glyphs {
namespace {

// The 16-colour palette the glyphs keep to.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);

using Drawing = std::function<void(QPainter&)>;

QImage Draw(int width, const Drawing& drawing)
{
    QImage image(width, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing(painter);
    return image;
}

QPixmap Glyph(const Drawing& drawing) { return QPixmap::fromImage(Draw(16, drawing)); }

// Pixel-exact filled rectangle with a one-pixel outline; x, y, w, h count whole pixels.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& outline, const QColor& fill)
{
    p.fillRect(x, y, w, h, outline);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

void Page(QPainter& p)
{
    p.fillRect(3, 2, 10, 12, kWhite);
    p.fillRect(2, 1, 8, 1, kBlack);   // top, up to the fold
    p.fillRect(2, 1, 1, 14, kBlack);  // left
    p.fillRect(2, 14, 12, 1, kBlack); // bottom
    p.fillRect(13, 5, 1, 10, kBlack); // right, below the fold
    // The folded top right corner: what lies beyond the crease is cut away.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(11, 2, 2, 1, kBlack);
    p.fillRect(12, 3, 1, 1, kBlack);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < 5; ++i)
        p.fillRect(9 + i, 1 + i, 1, 1, kBlack); // crease
    p.fillRect(9, 1, 1, 5, kBlack);
    p.fillRect(9, 5, 5, 1, kBlack);
    p.fillRect(10, 3, 1, 2, kSilver);
    p.fillRect(11, 4, 1, 1, kSilver);
}

void Folder(QPainter& p)
{
    // Tab, then the body in front of it.
    Box(p, 1, 2, 6, 3, kOlive, kYellow);
    Box(p, 1, 4, 14, 10, kOlive, kYellow);
    p.fillRect(2, 5, 12, 1, kWhite); // the lit upper edge
}

// A small padlock in the lower right corner, with a white rim so it stands out on any base.
void SmallPadlock(QPainter& p)
{
    p.fillRect(7, 10, 9, 6, kWhite);
    p.fillRect(8, 7, 7, 3, kWhite);
    // Shackle.
    p.fillRect(9, 8, 5, 1, kBlack);
    p.fillRect(9, 8, 1, 3, kBlack);
    p.fillRect(13, 8, 1, 3, kBlack);
    p.fillRect(10, 9, 3, 1, kWhite);
    // Body.
    Box(p, 8, 11, 7, 5, kBlack, kYellow);
    p.fillRect(11, 12, 1, 2, kBlack); // keyhole
}

void GearAt(QPainter& p, QPointF centre, qreal outer, qreal inner, qreal hole, const QColor& line,
            const QColor& fill)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Each tooth: two points on the outer circle, then two on the inner one.
        const qreal start = (i * M_PI) / teeth - M_PI / (teeth * 3.0);
        const qreal radius = i % 2 == 0 ? outer : inner;
        const QPointF a(centre.x() + radius * qCos(start), centre.y() + radius * qSin(start));
        const QPointF b(centre.x() + radius * qCos(start + M_PI / (teeth * 1.5)),
                        centre.y() + radius * qSin(start + M_PI / (teeth * 1.5)));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, hole, hole);
    gear.setFillRule(Qt::OddEvenFill);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawPath(gear);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void OptionsGlyph(QPainter& p, const QColor& line, const QColor& fill, const QColor& hub)
{
    GearAt(p, QPointF(8, 8), 7.2, 5.0, 2.2, line, fill);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(hub);
    p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
    p.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

QList<QPixmap> EntryStateImages()
{
    return {
        Glyph(Page),
        Glyph(Folder),
        Glyph([](QPainter& p) {
            Page(p);
            SmallPadlock(p);
        }),
        Glyph([](QPainter& p) {
            Folder(p);
            SmallPadlock(p);
        }),
    };
}

QPixmap Padlock()
{
    return Glyph([](QPainter& p) {
        // Shackle: two bars joined by an arch, two pixels thick.
        p.fillRect(4, 2, 2, 6, kGrey);
        p.fillRect(10, 2, 2, 6, kGrey);
        p.fillRect(5, 1, 6, 2, kGrey);
        p.fillRect(5, 2, 1, 1, kSilver);
        p.fillRect(10, 2, 1, 1, kSilver);
        // Body.
        Box(p, 2, 7, 12, 8, kBlack, kYellow);
        p.fillRect(3, 8, 10, 1, kWhite);
        p.fillRect(3, 13, 10, 1, kOlive);
        p.fillRect(7, 9, 2, 2, kBlack); // keyhole
        p.fillRect(7, 11, 1, 2, kBlack);
    });
}

QPixmap Key()
{
    return Glyph([](QPainter& p) {
        // Bow: a ring with a hole.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kBlack, 1));
        p.setBrush(kYellow);
        p.drawEllipse(QPointF(5, 8), 4, 4);
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(4, 8), 1.2, 1.2);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Shaft and bit.
        Box(p, 8, 7, 8, 3, kBlack, kYellow);
        Box(p, 11, 9, 2, 3, kBlack, kYellow);
        Box(p, 14, 9, 2, 4, kBlack, kYellow);
        p.fillRect(9, 8, 6, 1, kYellow);
    });
}

QPixmap CheckMark()
{
    return Glyph([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6, 12);
        tick.lineTo(13.5, 3.5);
        p.setPen(QPen(kNavy, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    });
}

QPixmap Cross()
{
    return Glyph([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        const QLineF down(3.5, 3.5, 12.5, 12.5);
        const QLineF up(12.5, 3.5, 3.5, 12.5);
        p.setPen(QPen(kMaroon, 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(down);
        p.drawLine(up);
        p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(down);
        p.drawLine(up);
    });
}

QPixmap ExeOptions()
{
    return Glyph([](QPainter& p) {
        // A program window: frame, title bar, work area.
        Box(p, 0, 1, 13, 11, kBlack, kWhite);
        p.fillRect(1, 2, 11, 2, kNavy);
        p.fillRect(10, 2, 1, 1, kSilver);
        p.fillRect(1, 4, 11, 1, kBlack);
        // A gear over its lower right corner.
        GearAt(p, QPointF(11, 11), 4.8, 3.4, 1.4, kGrey, kSilver);
    });
}

QPixmap Info()
{
    return Glyph([](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kNavy, 1));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(8, 8), 7.3, 7.3);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(7, 3, 2, 2, kWhite);   // dot
        p.fillRect(6, 6, 3, 1, kWhite);   // serif above
        p.fillRect(7, 6, 2, 6, kWhite);   // stem
        p.fillRect(6, 12, 4, 1, kWhite);  // foot
    });
}

QPixmap OptionsPair()
{
    return QPixmap::fromImage(Draw(32, [](QPainter& p) {
        OptionsGlyph(p, kBlack, kSilver, kBlue);
        // The disabled look: embossed, a white shade under a grey shape.
        p.translate(17, 1);
        OptionsGlyph(p, kWhite, kWhite, kWhite);
        p.translate(-1, -1);
        OptionsGlyph(p, kGrey, kSilver, kGrey);
    }));
}

QIcon OptionsIcon()
{
    const QPixmap pair = OptionsPair();
    QIcon icon;
    icon.addPixmap(pair.copy(0, 0, 16, 16), QIcon::Normal);
    icon.addPixmap(pair.copy(16, 0, 16, 16), QIcon::Disabled);
    return icon;
}

} // namespace Glyphs
