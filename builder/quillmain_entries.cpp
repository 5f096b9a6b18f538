// The entry list: three index-aligned lists (display rows, paths, passwords) and its commands.

#include "quillmain.h"

#include "sysutils.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {
// Each row stores its state image index under this role; the header's scheme is 0 file, 1 folder,
// plus 2 while the entry has a password.
constexpr int kStateImageRole = Qt::UserRole + 1;
}

bool TZipForm::IsMarked(int row) const { return ZipListView->item(row)->isSelected(); }

void TZipForm::SetMarked(int row, bool marked) { ZipListView->item(row)->setSelected(marked); }

int TZipForm::StateImageIndex(int row) const
{
    return ZipListView->item(row)->data(kStateImageRole).toInt();
}

// The index is always stored, but the icon changes only when the index falls inside ImageList1;
// then the command-enabling rule runs again.
void TZipForm::SetStateImageIndex(int row, int index)
{
    QListWidgetItem* item = ZipListView->item(row);
    item->setData(kStateImageRole, index);
    if (index >= 0 && index < ImageList1.size())
        item->setIcon(ImageList1[index]);
    ZIPListViewChange();
}

// The path and an empty password are appended before the row, so the three lists stay aligned by
// index.
void TZipForm::AppendEntry(const QString& path, bool isFolder)
{
    LBFiles.append(path);
    LBPasswords.append(QString());
    auto* item = new QListWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ZipListView->addItem(item);
    item->setText(path);
    ZIPListViewChange();
    SetStateImageIndex(ZipListView->count() - 1, isFolder ? 1 : 0);
}

// Each removal shifts later rows up, so the scan restarts from row 0 each time: with rows 1 and 3
// marked, row 1 goes first and the old row 3 is then found at row 2.
void TZipForm::DeleteMarkedEntries()
{
    for (;;) {
        int first = -1;
        for (int i = 0; i < ZipListView->count() && first < 0; ++i)
            if (IsMarked(i))
                first = i;
        if (first < 0)
            break;
        LBFiles.removeAt(first);
        LBPasswords.removeAt(first);
        delete ZipListView->takeItem(first);
    }
    // ZIPListViewChange returns early on an empty list, so the commands are disabled here instead.
    if (ZipListView->count() == 0) {
        for (QAction* a : {FilePassword, FileDeletePassword, SelectAll, FileDelete})
            a->setEnabled(false);
        for (QToolButton* b : {TbbutPassword, TbbutDelpwd, TbbutMarkall, TbbutDelete})
            b->setEnabled(false);
    }
}

void TZipForm::MarkAllEntries()
{
    ZipListView->setFocus();
    for (int i = 0; i < ZipListView->count(); ++i)
        SetMarked(i, true);
}

void TZipForm::ZIPListViewChange()
{
    if (ZipListView->count() == 0)
        return;
    bool anyMarked = false;
    for (int i = 0; i < ZipListView->count() && !anyMarked; ++i)
        anyMarked = IsMarked(i);
    FilePassword->setEnabled(true);
    SelectAll->setEnabled(true);
    FileDelete->setEnabled(anyMarked);
    TbbutDelete->setEnabled(anyMarked);
    FileDeletePassword->setEnabled(false);
    TbbutPassword->setEnabled(true);
    TbbutDelpwd->setEnabled(false);
    TbbutMarkall->setEnabled(true);
    // Deleting passwords is offered when any entry has one, marked or not.
    for (const QString& password : LBPasswords) {
        if (!password.isEmpty()) {
            FileDeletePassword->setEnabled(true);
            TbbutDelpwd->setEnabled(true);
            break;
        }
    }
}

void TZipForm::AfterAddition()
{
    if (LBFiles.isEmpty())
        return;
    // The target folder follows the last entry added; FileNameChange then rebuilds the shown
    // target from it.
    TargetFolder = QString::fromStdString(FolderPart(LBFiles.back().toStdString()));
    FileNameChange();
    FileName->setFocus();
}
