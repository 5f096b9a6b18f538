#pragma once
// Reading one folder for the tree and the file list: straight from the file system, so that a
// folder that cannot be opened is reported instead of looking empty.

#include <QString>
#include <QStringList>

enum class FolderEntryKind {
    Folder,       // every folder, hidden ones too, and links that lead to a folder
    OrdinaryFile, // regular files and links that lead to one; no names starting with "."
};

struct FolderListing {
    QStringList names; // sorted by the bytes of their encoded names (the order of `LC_ALL=C ls`)
    int error = 0;     // errno when the folder could not be read; names is then empty
};

FolderListing ListFolder(const QString& folder, FolderEntryKind kind);
