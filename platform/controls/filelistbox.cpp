#include "filelistbox.h"

#include "exceptions.h"
#include "folderreading.h"
#include "sysutils.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QStyle>

#include <algorithm>
#include <cerrno>
#include <string>

#include <unistd.h>

bool FileListSortsBefore(const QString& a, const QString& b)
{
    // Qt's case-insensitive comparison folds by the Unicode tables alone, so the order is the
    // same whatever the user's locale (a collator's would change with it).
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QFile::encodeName(a) < QFile::encodeName(b);
}

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    setSortingEnabled(false);
}

void TFileListBox::setDirectory(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    // Listing first: when it fails, nothing has changed yet.
    const FolderListing listing = ListFolder(path, FolderEntryKind::OrdinaryFile);
    if (listing.error != 0)
        RaiseInOutError(listing.error);
    if (::chdir(QFile::encodeName(path).constData()) != 0)
        RaiseInOutError(errno);

    QStringList names = listing.names;
    std::stable_sort(names.begin(), names.end(), FileListSortsBefore);
    m_directory = path;
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString& name : names)
        addItem(new QListWidgetItem(icon, name));
}

void TFileListBox::clearList() { clear(); }

QString TFileListBox::itemName(int i) const { return item(i)->text(); }

bool TFileListBox::isMarked(int i) const { return item(i)->isSelected(); }

std::unique_ptr<InternalDragData> TFileListBox::DragData()
{
    const QString folder =
        m_directory.endsWith(QLatin1Char('/')) ? m_directory : m_directory + QLatin1Char('/');
    QStringList paths;
    for (int i = 0; i < count(); ++i) {
        if (isMarked(i))
            paths.append(folder + itemName(i));
    }
    if (paths.isEmpty())
        return nullptr;
    return std::make_unique<InternalDragData>(this, paths);
}

void TFileListBox::startDrag(Qt::DropActions /*supportedActions*/)
{
    std::unique_ptr<InternalDragData> data = DragData();
    if (data == nullptr)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
    drag->exec(Qt::CopyAction);
}
