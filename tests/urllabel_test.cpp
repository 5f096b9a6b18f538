/*
 * Tests TURLLabel through its replaceable TURLLabel::Opener. OpenerCapture swaps the opener for a
 * recorder, and Click delivers a press and release at the label's centre. The tests check that a
 * left click opens the address built from the caption, a right click opens nothing, and the label
 * is styled as a link.
 */
#include "controls_testutil.h"
#include "urllabel.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Installs an opener that records each URL and reports success, and restores the saved one on
// destruction. The lambda captures this, so the capture must outlive every click it is meant to
// see.
class OpenerCapture {
public:
    OpenerCapture() : m_previous(TURLLabel::Opener())
    {
        TURLLabel::Opener() = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
    }
    ~OpenerCapture() { TURLLabel::Opener() = m_previous; }
    QList<QUrl> opened;

private:
    TURLLabel::UrlOpener m_previous;
};

// The press carries the button. The release carries no buttons still held, as a real release does.
void Click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at = widget.rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

TEST(URLLabel, ClickOpensMailOrAddress)
{
    struct Case {
        QString caption;
        QString opened;
    };
    const Case cases[] = {
        {"someone@example.org", "mailto:someone@example.org"},
        {"https://example.org/download", "https://example.org/download"},
        {"www.example.org", "http://www.example.org"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so opened holds only this case's click.
        OpenerCapture capture;
        TURLLabel label(c.caption);
        // Gives the label a real size, so the clicked centre lies inside it.
        label.resize(200, 20);
        Click(label);
        ASSERT_EQ(capture.opened.size(), 1) << c.caption.toStdString();
        EXPECT_EQ(capture.opened.first().toString(), c.opened);
    }
}

TEST(URLLabel, RightClickOpensNothing)
{
    OpenerCapture capture;
    TURLLabel label("someone@example.org");
    label.resize(200, 20);
    Click(label, Qt::RightButton);
    EXPECT_TRUE(capture.opened.isEmpty());
}

TEST(URLLabel, LooksLikeALink)
{
    TURLLabel label("www.example.org");
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
