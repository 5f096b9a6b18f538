#include "filedialogs.h"

#include <QFileDialog>
#include <QSettings>

namespace {

FileDialogScript* g_script = nullptr;

// The toolkit's file dialog saves its history, last folder and view into QtProject.conf in the
// user's configuration folder whenever one is destroyed, chosen or cancelled, and cannot be told
// not to. The programs write no settings but their own, so that file's place (the toolkit's
// alone: our store opens its own file by name, in INI format) is moved below /dev/null, where
// no folder and no file can ever be made, not even by the superuser.
void KeepDialogStateUnsaved()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null"));
}

} // namespace

FileDialogScript::FileDialogScript() : m_previous(g_script) { g_script = this; }

FileDialogScript::~FileDialogScript() { g_script = m_previous; }

FileDialogScript* FileDialogScript::active() { return g_script; }

QString FileDialogScript::take(const QString& caption, const QString& initialPath)
{
    ++shown;
    lastCaption = caption;
    lastInitialPath = initialPath;
    if (m_answers.empty())
        return {};
    QString answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& initialPath)
{
    if (g_script)
        return g_script->take(prompt, initialPath);
    KeepDialogStateUnsaved();
    return QFileDialog::getExistingDirectory(owner, prompt, initialPath,
                                             QFileDialog::ShowDirsOnly);
}

QString BrowseForOpenFile(QWidget* owner, const QString& caption, const QString& filter)
{
    if (g_script) {
        g_script->lastFilter = filter;
        return g_script->take(caption, QString());
    }
    KeepDialogStateUnsaved();
    // A typed name that names nothing is taken as it stands; the caller reports it when used.
    QFileDialog dialog(owner, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
