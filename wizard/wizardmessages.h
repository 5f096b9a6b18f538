#pragma once
// The wizard's own message boxes, with the German run time's captions and button texts.

#include "messagebox.h"

#include <QString>

// "Bestätigen", question mark, "&Ja" (Enter, and the close box) and "&Nein" (also Escape).
ModalResult ShowConfirmation(const QString& text);

// "Fehler", error sign, one OK button.
void ShowError(const QString& text);
