#include "filedialogs.h"

#include <QFileDialog>

namespace {
FileDialogScript* g_script = nullptr;
}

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
    return QFileDialog::getExistingDirectory(owner, prompt, initialPath,
                                             QFileDialog::ShowDirsOnly);
}

QString BrowseForOpenFile(QWidget* owner, const QString& caption, const QString& filter)
{
    if (g_script) {
        g_script->lastFilter = filter;
        return g_script->take(caption, QString());
    }
    // A typed name that names nothing is taken as it stands; the caller reports it when used.
    QFileDialog dialog(owner, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
