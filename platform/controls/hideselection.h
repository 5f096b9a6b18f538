#pragma once
// HideSelection of the list and tree controls: whether the marked rows still show as marked while
// another control has the keyboard focus. Either way the marking itself stays as it is, and the
// setting holds through later palette and style changes. Set once, when the view is built.

class QAbstractItemView;

// hide true: without the focus, a marked row is painted as an unmarked one (background, text and
// icon). hide false: it keeps the highlight it has with the focus.
void SetHideSelection(QAbstractItemView* view, bool hide);
