#pragma once
// What a drag started inside the program carries. The tree and the file list start such drags;
// a drop target tells them apart from drops of the desktop's file manager by the format below
// and finds the control the drag started from through InternalDragSource. The source travels
// inside the data rather than through QDropEvent::source(), so that drop events built by hand
// (tests) carry it too.

#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The format of every drag that starts inside the program. Its bytes are the dragged paths in
// UTF-8, one per line.
inline constexpr char kInternalDragFormat[] = "application/x-quillbox-internal";

class InternalDragData : public QMimeData {
    Q_OBJECT
public:
    InternalDragData(QWidget* source, const QStringList& paths);

    // The control the drag started from; nullptr once it is gone.
    QWidget* source() const { return m_source; }
    // The dragged paths as the source control saw them when the drag started.
    const QStringList& paths() const { return m_paths; }

private:
    QPointer<QWidget> m_source;
    QStringList m_paths;
};

// True for data of a drag that started inside the program.
bool IsInternalDrag(const QMimeData* data);

// The control an internal drag started from; nullptr for any other data.
QWidget* InternalDragSource(const QMimeData* data);
