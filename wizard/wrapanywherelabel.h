#pragma once
// A word-wrapping label that also breaks a word too long for a whole line, wherever it must: a
// file name of up to 255 characters without a blank in it stays readable to its last character.
// Its text is plain text.

#include <QLabel>

class QTextLayout;

class WrapAnywhereLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // As narrow as its widest character: no word makes the window wider.
    QSize minimumSizeHint() const override;

    // The width of the widest line the text takes at the given width; never more than it.
    int usedWidthForWidth(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of the given width; returns the height the lines take.
    qreal layOut(QTextLayout& layout, qreal width) const;
};
