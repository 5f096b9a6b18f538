/*
 * Packs the dragged paths with their source control, then reads both back: the format alone marks
 * a drag as internal, but the source needs this class itself.
 */
#include "internaldrag.h"

InternalDragData::InternalDragData(QWidget* source, const QStringList& paths)
    : m_source(source), m_paths(paths)
{
    setData(QString::fromLatin1(kInternalDragFormat), paths.join(QLatin1Char('\n')).toUtf8());
}

bool IsInternalDrag(const QMimeData* data)
{
    return data != nullptr && data->hasFormat(QString::fromLatin1(kInternalDragFormat));
}

QWidget* InternalDragSource(const QMimeData* data)
{
    // Data that carries the format but is not an InternalDragData, or null data, casts to nullptr,
    // so no source is found.
    const auto* internal = qobject_cast<const InternalDragData*>(data);
    return internal != nullptr ? internal->source() : nullptr;
}
