/*
 * Derives the target folder and the path shown for the archive from the chosen folder, the typed
 * name and the self-extracting box, and resolves a folder typed within the name. Both work on
 * std::string path helpers, converted by q and s.
 */
#include "targetpath.h"

#include "sysutils.h"

#include <QDir>

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }
} // namespace

ShownTarget ComputeShownTarget(const QString& targetFolder, const QString& typedName,
                               bool selfExtracting, const QString& shownBefore)
{
    ShownTarget result{targetFolder, QString()};
    if (result.targetFolder.isEmpty())
        result.targetFolder = q(FolderPart(s(shownBefore)));
    // The trailing "/" lets the file name be appended directly, and an empty typed name shows the
    // folder alone.
    if (!result.targetFolder.endsWith(QLatin1Char('/')))
        result.targetFolder += QLatin1Char('/');
    if (typedName.isEmpty()) {
        result.shownPath = result.targetFolder;
        return result;
    }
    // Any folder typed in the name is dropped here; only the trimmed file name gets the extension.
    const std::string name = Trim(FileNamePart(s(typedName)));
    result.shownPath =
        result.targetFolder + q(ChangeExtension(name, selfExtracting ? ".exe" : ".zip"));
    return result;
}

QString TypedFolder(const QString& typedName, const QString& base)
{
    const QString folder = q(FolderPart(s(typedName)));
    if (folder.isEmpty() || folder.startsWith(QLatin1Char('/')))
        return folder;
    // For example, base "/home/a" and folder "../b" clean to "/home/b".
    return QDir::cleanPath(base + QLatin1Char('/') + folder);
}
