#pragma once
// TDirTree: the file system as a tree from "/", every folder (hidden ones too), no files.
// A branch is read when it is opened, and read again each time it is opened, so folders
// created meanwhile appear. Read-only; the selection stays highlighted without the focus.
// Dragging a folder first makes it the selected folder, then drags it as InternalDragData.
// Drops are not taken.

#include "internaldrag.h"

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <memory>

class TDirTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDirTree(QWidget* parent = nullptr);

    // The selected folder's full path ending with "/" ("/" for the root), "?" when nothing
    // is selected.
    QString SelectedPath() const;

    // Selects the folder, opening the branches above it, and scrolls it into view. A path that
    // names no folder selects the process's current folder instead. Relative paths count from
    // the current folder. The selection is complete when this returns.
    void setInitialDirectory(const QString& path);

    // What a drag from the tree carries right now: the selected path; nullptr with nothing
    // selected.
    std::unique_ptr<InternalDragData> DragData();

signals:
    // After every change of the selection.
    void Change();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void readBranch(QTreeWidgetItem* item);
    QTreeWidgetItem* newFolderItem(const QString& name) const;
    void selectFolder(const QString& absolutePath);

    QTreeWidgetItem* m_root;
    QPersistentModelIndex m_pressedIndex;
};
