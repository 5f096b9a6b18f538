#pragma once
// Multilingual controls: any widget with the dynamic property "StringId" shows that dictionary
// text (labels, buttons, check and radio boxes, group boxes, tab pages, a window's caption).

#include <QString>

class QWidget;

inline const char* const kStringIdProperty = "StringId";

// Gives a control its dictionary text id.
void SetStringId(QWidget* control, int id);

// Re-applies the texts of the window and every control in it, in the active language.
void RefreshFormTexts(QWidget* form);

// Re-applies the texts every time the window is shown.
void RefreshTextsOnShow(QWidget* form);
