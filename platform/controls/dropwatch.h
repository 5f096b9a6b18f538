#pragma once
// TDropWatch: takes drops of files and folders from the desktop's file manager (text/uri-list
// with file: URLs) on a control and on every control inside it at construction, line edits
// and buttons included, and reports them as full paths in the order delivered. A line edit
// under a taken drop pastes nothing. Drags that start inside the program (InternalDragData)
// and drops of anything else are left to the control under the mouse.
//
// It filters the controls' events; a control that installs its own event filter after the
// watcher sees drag events before it.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QMimeData;

class TDropWatch : public QObject {
    Q_OBJECT
public:
    // Watches the control and its children; the watcher belongs to the control.
    explicit TDropWatch(QWidget* watchControl);

    QWidget* WatchControl() const { return m_watchControl; }

    // While disabled the controls take drops as they would without the watcher.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The local paths of the file: URLs of a drop from outside the program, in the order
    // given; empty for internal drags and for data without file URLs.
    static QStringList DroppedFiles(const QMimeData* data);

signals:
    // point: where the drop landed, in the watched control's coordinates.
    void FilesDropped(const QPoint& point, const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* control);

    QPointer<QWidget> m_watchControl;
    bool m_enabled = true;
};
