#pragma once
// TFileListBox: the ordinary files of one folder (no folders, no names starting with "."),
// sorted by name without regard to case, several marked at once.
// Dragging takes the marked files as InternalDragData; pressing on a marked file keeps the
// marking so that all of them can be dragged. Drops are not taken.

#include "internaldrag.h"

#include <QListWidget>

#include <memory>

// The order the list shows names in: without regard to case, names that differ only in case by
// the bytes of their UTF-8 form (so "B.txt" comes before "b.txt").
bool FileListSortsBefore(const QString& a, const QString& b);

class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // Shows the files of the folder and makes it the process's current folder. A folder that
    // cannot be listed or entered raises EInOutError; the list and the current folder then
    // stay as they were. Relative paths count from the current folder.
    void setDirectory(const QString& folder);
    // The folder last shown, absolute, without a trailing "/" (except the root); empty before.
    const QString& Directory() const { return m_directory; }

    // Empties the list; the folder and the current folder stay.
    void clearList();

    // The bare file name of item i, in the order shown.
    QString itemName(int i) const;
    bool isMarked(int i) const;

    // What a drag from the list carries right now: the full paths of the marked files in the
    // order shown; nullptr with nothing marked.
    std::unique_ptr<InternalDragData> DragData();

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QString m_directory;
};
