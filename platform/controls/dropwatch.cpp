/*
 * Filters drag enter, drag move and drop events on the watched control and on the children it has
 * at construction, turning on drops for each. Data with local file URLs from outside the program
 * is accepted as a copy, and FilesDropped is emitted on the drop itself. Any other event goes on
 * to its control.
 */
#include "dropwatch.h"

#include "internaldrag.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

TDropWatch::TDropWatch(QWidget* watchControl) : QObject(watchControl), m_watchControl(watchControl)
{
    watch(watchControl);
    for (QWidget* child : watchControl->findChildren<QWidget*>())
        watch(child);
}

void TDropWatch::watch(QWidget* control)
{
    // Drag events reach only controls that accept drops.
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

QStringList TDropWatch::DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || IsInternalDrag(data) || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

bool TDropWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_enabled ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    // Copy only: a file manager told "moved" would delete its files.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        QPoint point = drop->position().toPoint();
        auto* target = qobject_cast<QWidget*>(watched);
        // The drop position is in the coordinates of the child under the mouse. Mapping it gives
        // every child's drops the watched control's coordinates. The mapping is skipped once the
        // watched control is gone.
        if (target != nullptr && m_watchControl != nullptr && target != m_watchControl)
            point = target->mapTo(m_watchControl, point);
        emit FilesDropped(point, files);
    }
    // Returning true stops the child from handling the event itself, so a line edit pastes
    // nothing.
    return true;
}
