#pragma once
// What Quillbox's dialogs share: FormShow at every showing, no button answers the Escape key,
// and controls carry their layout names as object names.

#include "application.h"

#include <QDialog>
#include <QKeyEvent>
#include <QShowEvent>

// The close box still closes the window (QDialog's reject) without running an OK or Cancel
// handler; only the Escape key is swallowed.
class NoEscapeDialog : public QDialog {
public:
    using QDialog::QDialog;

    // Runs behind the handler boundary whenever the program shows the window. The window
    // system showing it again, on a restore from minimised, is no showing.
    virtual void FormShow() {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            guarded([this] { FormShow(); });
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

// The width of OK and Cancel unless a text needs more.
inline constexpr int kDialogButtonWidth = 90;

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
