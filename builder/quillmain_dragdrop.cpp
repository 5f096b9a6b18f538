// Additions to the entry list: drags from the tree and the file list, drops from the desktop's
// file manager, and the file list following the tree.

#include "quillmain.h"

#include "application.h"
#include "dirtree.h"
#include "dropwatch.h"
#include "exceptions.h"
#include "filelistbox.h"
#include "internaldrag.h"
#include "xtoolbar.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QToolButton>

void TZipForm::connectEntryListCommands()
{
    connect(DirTree1, &TDirTree::Change, this, [this] { guarded([this] { DirTree1Change(); }); });
    // Our filter goes on before the drop watcher's, so the watcher sees drags first and leaves
    // the ones that started inside the program to us.
    ZipListView->viewport()->installEventFilter(this);
    DropWatch1 = new TDropWatch(Panel2);
    connect(DropWatch1, &TDropWatch::FilesDropped, this, [this](const QPoint&, const QStringList& files) {
        guarded([&] { DropWatch1FilesDropped(files); });
    });
    connect(FileDelete, &QAction::triggered, this, [this] { guarded([this] { FileDeleteClick(); }); });
    connect(TbbutDelete, &QToolButton::clicked, this, [this] { guarded([this] { TbbutDeleteClick(); }); });
    connect(SelectAll, &QAction::triggered, this, [this] { guarded([this] { SelectAllClick(); }); });
    connect(TbbutMarkall, &QToolButton::clicked, this, [this] { guarded([this] { TbbutMarkallClick(); }); });
}

bool TZipForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ZipListView->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!IsInternalDrag(drag->mimeData()))
            return false;
        if (ZipListViewDragOver(InternalDragSource(drag->mimeData()))) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!IsInternalDrag(drop->mimeData()))
            return false;
        QWidget* source = InternalDragSource(drop->mimeData());
        guarded([&] { ZipListViewDragDrop(source); });
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

bool TZipForm::ZipListViewDragOver(QWidget*) { return true; }

void TZipForm::ZipListViewDragDrop(QWidget* source)
{
    if (source == FileList) {
        const QString folder = DirTree1->SelectedPath();
        for (int i = 0; i < FileList->count(); ++i)
            if (FileList->isMarked(i))
                AppendEntry(folder + FileList->itemName(i), false);
    } else if (source == DirTree1) {
        QString path = DirTree1->SelectedPath();
        // The root keeps its "/"; any other folder loses its trailing one.
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        AppendEntry(path, true);
    }
    AfterAddition();
}

void TZipForm::DropWatch1FilesDropped(const QStringList& files)
{
    for (const QString& path : files)
        AppendEntry(path, QFileInfo(path).isDir());
    AfterAddition();
}

void TZipForm::DirTree1Change()
{
    try {
        FileList->setDirectory(DirTree1->SelectedPath());
    } catch (const EInOutError&) {
        FileList->clearList();
    }
}
