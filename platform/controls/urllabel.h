#pragma once
// TURLLabel: a caption in blue, underlined, with the hand cursor. A click opens "mailto:" plus
// the caption when the caption holds "@", otherwise the caption as an address, through the
// desktop's handler.

#include <QLabel>
#include <QUrl>

#include <functional>

class TURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TURLLabel(QWidget* parent = nullptr);
    explicit TURLLabel(const QString& caption, QWidget* parent = nullptr);

    // The address a click opens for the current caption.
    QUrl Target() const;

    // Opens an address; QDesktopServices::openUrl unless replaced (tests replace it). Answers
    // whether the desktop took it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static UrlOpener& Opener();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
