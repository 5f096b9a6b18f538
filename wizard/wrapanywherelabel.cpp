/*
 * Replaces QLabel's own text layout and painting with a QTextLayout that may break inside words.
 * layOut alone places the lines. heightForWidth, usedWidthForWidth and paintEvent each lay out a
 * fresh copy of the text, with line feeds turned into line separators, at the width left inside
 * the contents margins; they then read its height or widest line, or draw it. Both size hints come
 * from font metrics, and sizeHint takes its height from heightForWidth.
 */
#include "wrapanywherelabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A label's text wraps at about this many average characters when nothing narrows it.
constexpr int kPreferredCharacters = 60;

QString layoutText(const QString& text)
{
    // QTextLayout breaks lines at the Unicode line separator, not at a line feed.
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laid;
}

} // namespace

qreal WrapAnywhereLabel::layOut(QTextLayout& layout, qreal width) const
{
    // Only the horizontal part of the alignment, mirrored for right-to-left, goes to the lines;
    // paintEvent places the whole block vertically itself.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) &
                       Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = fontMetrics().leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (height > 0)
            height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrapAnywhereLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout(layoutText(text()), font());
    const qreal height = layOut(layout, std::max(0, width - margins.left() - margins.right()));
    return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom();
}

int WrapAnywhereLabel::usedWidthForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int room = std::max(0, width - margins.left() - margins.right());
    QTextLayout layout(layoutText(text()), font());
    layOut(layout, room);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return static_cast<int>(std::ceil(widest)) + margins.left() + margins.right();
}

QSize WrapAnywhereLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Short text keeps its own width; with an average character 7 wide, longer text wraps at 7 ×
    // 60 = 420 plus the margins.
    const int preferred = fontMetrics().averageCharWidth() * kPreferredCharacters;
    const int width = std::min(preferred, fontMetrics().horizontalAdvance(text())) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrapAnywhereLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().maxWidth() + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void WrapAnywhereLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect area = contentsRect();
    QTextLayout layout(layoutText(text()), font());
    const qreal height = layOut(layout, area.width());
    // Vertical placement as QLabel does it; the lines themselves carry the horizontal one.
    qreal top = area.top();
    if (alignment() & Qt::AlignBottom)
        top = area.bottom() + 1 - height;
    else if (alignment() & Qt::AlignVCenter)
        top = area.top() + (area.height() - height) / 2;
    QPainter painter(this);
    // Text taller than the area would start above it when bottom-aligned or centred; the clamp
    // keeps its first lines visible and lets the end be cut instead.
    layout.draw(&painter, QPointF(area.left(), std::max<qreal>(area.top(), top)));
}
