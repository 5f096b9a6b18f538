/*
 * Gives a plain-text label the look of a link and opens its target when a left button is pressed
 * and released over it.
 */
#include "urllabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

TURLLabel::TURLLabel(QWidget* parent) : TURLLabel(QString(), parent) {}

TURLLabel::TURLLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::blue);
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
}

QUrl TURLLabel::Target() const
{
    const QString caption = text();
    if (caption.contains(QLatin1Char('@')))
        return QUrl(QStringLiteral("mailto:") + caption);
    // An address without a scheme ("www.example.org") still reaches the browser.
    return QUrl::fromUserInput(caption);
}

TURLLabel::UrlOpener& TURLLabel::Opener()
{
    // Static, so a replacement set by tests holds for every label.
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

void TURLLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the label before release opens nothing, nor does a release after a press
    // of another button.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // An emptied opener makes a click do nothing.
    if (click && Opener())
        Opener()(Target());
}
