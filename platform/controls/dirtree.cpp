#include "dirtree.h"

#include "folderreading.h"
#include "hideselection.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSet>
#include <QStyle>

namespace {

QString PathOf(const QTreeWidgetItem* item)
{
    const QTreeWidgetItem* parent = item->parent();
    if (parent == nullptr)
        return QStringLiteral("/");
    const QString above = PathOf(parent);
    return above == QLatin1String("/") ? above + item->text(0)
                                       : above + QLatin1Char('/') + item->text(0);
}

// The order ListFolder gives: by the bytes of the encoded names.
bool SortsBefore(const QString& a, const QString& b)
{
    return QFile::encodeName(a) < QFile::encodeName(b);
}

QTreeWidgetItem* ChildNamed(const QTreeWidgetItem* parent, const QString& name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    }
    return nullptr;
}

} // namespace

TDirTree::TDirTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    setSortingEnabled(false);

    // The selected folder keeps its highlight while another control has the focus.
    SetHideSelection(this, false);

    connect(this, &QTreeWidget::itemExpanded, this, &TDirTree::readBranch);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TDirTree::Change);

    m_root = newFolderItem(QStringLiteral("/"));
    addTopLevelItem(m_root);
    expandItem(m_root);
}

QTreeWidgetItem* TDirTree::newFolderItem(const QString& name) const
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    // Whether a folder has subfolders is known only once it is read.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Brings the item's children in line with the folder: new folders are inserted in order,
// vanished ones removed, and the branches of the others kept. A folder that cannot be read
// keeps what it shows.
void TDirTree::readBranch(QTreeWidgetItem* item)
{
    const FolderListing listing = ListFolder(PathOf(item), FolderEntryKind::Folder);
    if (listing.error == 0) {
        const QSet<QString> present(listing.names.cbegin(), listing.names.cend());
        for (int i = item->childCount() - 1; i >= 0; --i) {
            if (!present.contains(item->child(i)->text(0)))
                delete item->takeChild(i);
        }
        int row = 0;
        for (const QString& name : listing.names) {
            if (row < item->childCount() && item->child(row)->text(0) == name) {
                ++row;
                continue;
            }
            item->insertChild(row++, newFolderItem(name));
        }
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QString TDirTree::SelectedPath() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return QStringLiteral("?");
    const QString path = PathOf(selected.first());
    return path == QLatin1String("/") ? path : path + QLatin1Char('/');
}

void TDirTree::setInitialDirectory(const QString& path)
{
    const QFileInfo folder(path);
    selectFolder(folder.isDir() ? QDir::cleanPath(folder.absoluteFilePath())
                                : QDir::currentPath());
}

void TDirTree::selectFolder(const QString& absolutePath)
{
    QTreeWidgetItem* item = m_root;
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : parts) {
        if (!item->isExpanded())
            expandItem(item); // reads the branch
        QTreeWidgetItem* child = ChildNamed(item, name);
        if (child == nullptr) {
            readBranch(item); // created since the branch was last read
            child = ChildNamed(item, name);
        }
        if (child == nullptr) {
            // A folder that can be entered but not listed still leads to the path.
            int row = 0;
            while (row < item->childCount() && SortsBefore(item->child(row)->text(0), name))
                ++row;
            child = newFolderItem(name);
            item->insertChild(row, child);
        }
        item = child;
    }
    setCurrentItem(item);
    scrollToItem(item);
}

std::unique_ptr<InternalDragData> TDirTree::DragData()
{
    const QString path = SelectedPath();
    if (path == QLatin1String("?"))
        return nullptr;
    return std::make_unique<InternalDragData>(this, QStringList{path});
}

void TDirTree::mousePressEvent(QMouseEvent* event)
{
    m_pressedIndex = indexAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void TDirTree::startDrag(Qt::DropActions /*supportedActions*/)
{
    // The drag carries the folder it started on.
    if (m_pressedIndex.isValid())
        setCurrentIndex(m_pressedIndex);
    std::unique_ptr<InternalDragData> data = DragData();
    if (data == nullptr)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
    drag->exec(Qt::CopyAction);
}
