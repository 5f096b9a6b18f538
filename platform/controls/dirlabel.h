#pragma once
// TDirLabel: holds a path in full (DirName) and shows it shortened in the middle with "..."
// so that it fits the label's width; the full path is the tooltip. The label never asks the
// layout for the width of the whole path.

#include <QFontMetrics>
#include <QLabel>

// The text cut in the middle and joined with "..." so that it fits width pixels; the text
// itself when it fits. Never splits a character; "..." alone when nothing else fits.
QString ElideMiddle(const QString& text, const QFontMetrics& metrics, int width);

class TDirLabel : public QLabel {
    Q_OBJECT
public:
    explicit TDirLabel(QWidget* parent = nullptr);

    const QString& DirName() const { return m_dirName; }
    // Setting the value it holds changes nothing; a new value is shown at once.
    void setDirName(const QString& dirName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString m_dirName;
};
