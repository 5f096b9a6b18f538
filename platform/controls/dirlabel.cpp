/*
 * Shortens a stored path in the middle to fit the label's width. refit always rebuilds the shown
 * text from m_dirName, never from the text shown before, so a label that grows again gets back
 * characters cut earlier. The size hints ask for the whole path but let a layout shrink the label
 * down to the ellipsis.
 */
#include "dirlabel.h"

#include <QEvent>
#include <QList>

namespace {

const QString kEllipsis = QStringLiteral("...");

} // namespace

QString ElideMiddle(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Code points, so that no surrogate pair is cut.
    const QList<uint> points = text.toUcs4();
    // Keeps `kept` code points, with one more at the head when the count is odd: kept 5 joins the
    // first 3, "..." and the last 2.
    const auto joined = [&points](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept / 2;
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), head) +
               kEllipsis +
               QString::fromUcs4(
                   reinterpret_cast<const char32_t*>(points.constData() + points.size() - tail),
                   tail);
    };
    // The most characters kept that still fit.
    qsizetype low = 0;
    // Keeping all n code points would give the whole text plus "...", which is wider than the text
    // that already failed to fit, so n-1 is the top. low 0 gives "..." alone, which is returned
    // even when it does not fit.
    qsizetype high = points.size() - 1;
    while (low < high) {
        // Rounding up makes `low = middle` always move low forward. The search assumes the width
        // grows with kept.
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(joined(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return joined(low);
}

TDirLabel::TDirLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TDirLabel::setDirName(const QString& dirName)
{
    if (dirName == m_dirName)
        return;
    m_dirName = dirName;
    setToolTip(m_dirName);
    refit();
    // sizeHint depends on the width of the path, so the layout has to be told when the path
    // changes.
    updateGeometry();
}

void TDirLabel::refit()
{
    setText(ElideMiddle(m_dirName, fontMetrics(), contentsRect().width() - 2 * margin()));
}

QSize TDirLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins frame = contentsMargins();
    return {metrics.horizontalAdvance(m_dirName) + frame.left() + frame.right() + 2 * margin(),
            metrics.height() + frame.top() + frame.bottom() + 2 * margin()};
}

QSize TDirLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins frame = contentsMargins();
    return {metrics.horizontalAdvance(kEllipsis) + frame.left() + frame.right() + 2 * margin(),
            metrics.height() + frame.top() + frame.bottom() + 2 * margin()};
}

void TDirLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void TDirLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font or style changes the metrics, so the same width can hold a different number of
    // characters.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refit();
}
