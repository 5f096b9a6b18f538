#pragma once
// What the two password windows do to the entry list: set or empty the passwords of the marked
// entries (lowest index first, each row unmarked after it) or of every entry (marking untouched).
// The state image index gains 2 when an entry gets a password and loses 2 when it loses it.

#include <QString>

class TZipForm;

// The marked row with the lowest index, or -1 when no row is marked.
int FirstMarkedRow(const TZipForm& form);

void SetEntryPasswords(TZipForm& form, const QString& password, bool allEntries);
void RemoveEntryPasswords(TZipForm& form, bool allEntries);
