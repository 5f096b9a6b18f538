#pragma once
// The one way the programs ask for a folder or a file. Tests answer through FileDialogScript.
// The dialogs leave nothing behind in the user's configuration folder.

#include <QString>

#include <deque>

class QWidget;

// Modal folder browser over owner, the prompt as its caption, initialPath selected.
// Returns the chosen folder, or an empty text when the user cancelled.
QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& initialPath);

// Modal file-open dialog; empty text when cancelled. A typed name need not exist.
QString BrowseForOpenFile(QWidget* owner, const QString& caption, const QString& filter);

// Test hook: while one exists every dialog is answered from the queue (empty: cancelled) and
// the requests are recorded.
class FileDialogScript {
public:
    FileDialogScript();
    ~FileDialogScript();
    FileDialogScript(const FileDialogScript&) = delete;
    FileDialogScript& operator=(const FileDialogScript&) = delete;

    void answer(const QString& path) { m_answers.push_back(path); }
    QString lastCaption;
    QString lastInitialPath;
    QString lastFilter;
    int shown = 0;

    static FileDialogScript* active();
    QString take(const QString& caption, const QString& initialPath);

private:
    std::deque<QString> m_answers;
    FileDialogScript* m_previous = nullptr;
};
