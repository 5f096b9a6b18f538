#include "passwordentries.h"

#include "quillmain.h"

namespace {

// The password is stored before the image changes and before the row is unmarked, so the main
// window's command rule, which each of those changes runs, already sees the new password.
void setPassword(TZipForm& form, int row, const QString& password)
{
    form.LBPasswords[row] = password;
    const int image = form.StateImageIndex(row);
    if (password.isEmpty() && image > 1)
        form.SetStateImageIndex(row, image - 2);
    else if (!password.isEmpty() && image < 2)
        form.SetStateImageIndex(row, image + 2);
}

void apply(TZipForm& form, const QString& password, bool allEntries)
{
    if (allEntries) {
        for (int row = 0; row < form.EntryCount(); ++row)
            setPassword(form, row, password);
        return;
    }
    for (int row = FirstMarkedRow(form); row >= 0; row = FirstMarkedRow(form)) {
        setPassword(form, row, password);
        form.SetMarked(row, false);
    }
}

} // namespace

int FirstMarkedRow(const TZipForm& form)
{
    for (int row = 0; row < form.EntryCount(); ++row)
        if (form.IsMarked(row))
            return row;
    return -1;
}

void SetEntryPasswords(TZipForm& form, const QString& password, bool allEntries)
{
    apply(form, password, allEntries);
}

void RemoveEntryPasswords(TZipForm& form, bool allEntries) { apply(form, QString(), allEntries); }
