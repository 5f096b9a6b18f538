/*
 * Controls carry their text id as a dynamic property. applyText sets the text through the setter
 * for the control's type: label, button, group box, or the window title for a window; any other
 * widget is left as it is. RefreshFormTexts covers the form and all its descendants, and passes
 * the ids of tab pages to the tab captions. RefreshTextsOnShow repeats that on each show.
 */
#include "multilingual.h"

#include "dictionary.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVariant>

namespace {

// Any stored value counts, even 0, which gives an empty text.
bool hasStringId(const QWidget* w) { return w->property(kStringIdProperty).isValid(); }

int stringIdOf(const QWidget* w) { return w->property(kStringIdProperty).toInt(); }

void applyText(QWidget* w)
{
    const QString text = Txt(stringIdOf(w));
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    else if (w->isWindow())
        w->setWindowTitle(text);
}

class ShowRefresher : public QObject {
public:
    using QObject::QObject;
    // Reacts only for the widget it was made for, and returns false so the show event still goes
    // on to that widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            RefreshFormTexts(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void SetStringId(QWidget* control, int id)
{
    control->setProperty(kStringIdProperty, id);
    applyText(control);
}

void RefreshFormTexts(QWidget* form)
{
    if (hasStringId(form))
        applyText(form);
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (hasStringId(w))
            applyText(w);
        // Tab captions belong to the tab widget; a page's StringId names its caption.
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (hasStringId(tabs->widget(i)))
                    tabs->setTabText(i, Txt(stringIdOf(tabs->widget(i))));
    }
    form->update();
}

void RefreshTextsOnShow(QWidget* form)
{
    // The filter is a child of the form and is deleted with it.
    form->installEventFilter(new ShowRefresher(form));
}
