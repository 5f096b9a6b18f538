// The last step of start-up: every path named on the command line becomes an entry.

#include "quillmain.h"

#include "application.h"
#include "dictionary.h"
#include "longpath.h"
#include "messagebox.h"
#include "sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QLineEdit>

namespace {

bool hasWildcards(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// What a search for the path finds first: the path itself where it names a file or folder (a
// name may hold "*" or "?"), or for a last part with wildcard characters that names nothing its
// first match in the folder's sorted order. Empty when the search finds nothing.
QString firstFound(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() || !hasWildcards(info.fileName()))
        return info.exists() ? path : QString();
    const QDir folder = info.dir();
    const QStringList matches =
        folder.entryList({info.fileName()},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                             QDir::CaseSensitive,
                         QDir::Name);
    return matches.isEmpty() ? QString() : folder.filePath(matches.first());
}

bool namesExistingFolder(const QString& path) { return QFileInfo(path).isDir(); }

bool namesExistingFile(const QString& path)
{
    const QString found = firstFound(path);
    return !found.isEmpty() && !QFileInfo(found).isDir();
}

} // namespace

void TZipForm::AddCommandLinePaths()
{
    AddCommandLinePaths(QCoreApplication::arguments().mid(1));
}

void TZipForm::AddCommandLinePaths(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    for (const QString& argument : arguments) {
        if (!namesExistingFolder(argument) && !namesExistingFile(argument)) {
            MessageFormat = Txt(20);
            ShowMessage(FormatText(MessageFormat, {argument}), MsgKind::Error, MsgButton::OK);
            EndWithExitCode(2);
        }
        // Expanded against the current folder with "." and ".." parts resolved, as a full path.
        const QString expanded = QDir::cleanPath(QDir::current().absoluteFilePath(argument));
        const QString longPath = QString::fromStdString(LongPathOf(expanded.toStdString()));
        const QString path = longPath.isEmpty() ? argument : longPath;
        AppendEntry(path, namesExistingFolder(path));
        if (!FileName->text().isEmpty())
            ButtonOK->setEnabled(true);
    }
    TargetFolder = QString::fromStdString(FolderPart(LBFiles.last().toStdString()));
    UpdateTargetLabel();
}
