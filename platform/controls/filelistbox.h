#pragma once
// TFileListBox: the ordinary files of one folder (no folders, no names starting with "."),
// sorted by name as the interface language orders names, without regard to case, several marked
// at once.
// Dragging takes the marked files as InternalDragData; pressing on a marked file keeps the
// marking so that all of them can be dragged. Drops are not taken.

#include "internaldrag.h"

#include <QCollator>
#include <QListWidget>

#include <memory>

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
    // Takes the order of the dictionary's active language; sorts the shown names anew, marks
    // kept, when that order differs from the one they are in.
    void followLanguage();
    // Shows these names, in this order, none marked.
    void fill(const QStringList& names);

    QString m_directory;
    QCollator m_collator;
};
