#include "archivepaths.h"

#include <QDir>

void ForceFolderPath(const QString& path)
{
    const QString noted = QDir::currentPath();
    // Each component runs up to and including the next "/"; a relative one counts from the
    // folder of the component before it, which is current by then.
    qsizetype start = 0;
    for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0;
         slash = path.indexOf(QLatin1Char('/'), start)) {
        const QString component = path.mid(start, slash - start + 1);
        start = slash + 1;
        QDir().mkdir(component);
        if (!QDir::setCurrent(component))
            break;
    }
    QDir::setCurrent(noted);
}

QString PathOnly(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}
