#include "hideselection.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPalette>
#include <QStyledItemDelegate>

namespace {

// Paints a marked row as an unmarked one while its view is inactive: a view clears State_Active
// for its items while it lacks the focus (and while its window is not the active one). Colours
// alone would not do: the icon of a marked row is drawn in its selected mode, tinted with the
// application's highlight.
class HidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!option->state.testFlag(QStyle::State_Active))
            option->state &= ~QStyle::State_Selected;
    }
};

// Gives the Inactive colour group, which a view paints with while it lacks the focus, the
// highlight of the Active group, again after every palette or style change. A tree paints the
// branch area of a marked row itself, so this is done by the palette, not by a delegate.
class HighlightKeeper : public QObject {
public:
    explicit HighlightKeeper(QAbstractItemView* view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette colours = m_view->palette();
        bool changed = false;
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
            const QBrush active = colours.brush(QPalette::Active, role);
            if (colours.brush(QPalette::Inactive, role) != active) {
                colours.setBrush(QPalette::Inactive, role, active);
                changed = true;
            }
        }
        // Setting the palette raises the change this follows: only a real change is set.
        if (changed)
            m_view->setPalette(colours);
    }

    QAbstractItemView* m_view;
};

} // namespace

void SetHideSelection(QAbstractItemView* view, bool hide)
{
    if (hide)
        view->setItemDelegate(new HidingDelegate(view));
    else
        new HighlightKeeper(view);
}
