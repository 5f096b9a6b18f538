/*
 * Sets up and runs one unattended recursive Add of a folder's files, with folder names and hidden
 * files included, and reports the outcome as an exit code.
 */
#include "folderentry.h"

void PrepareFolderEntry(TZipMaster& zip, const std::string& archive, const std::string& name,
                        int level) {
    zip.Unattended = true;
    zip.AddCompLevel = level;
    zip.AddOptions = AddOption::AddDirNames | AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    zip.ZipFilename = QString::fromStdString(archive);
    zip.FSpecArgs << QString::fromStdString(name) + "/*.*";
}

int AddFolderEntry(const std::string& archive, const std::string& name, int level) {
    TZipMaster zip;
    PrepareFolderEntry(zip, archive, name, level);
    zip.Add();
    // 0 when at least one file went in; 1 otherwise, including when nothing matched.
    return zip.SuccessCount > 0 ? 0 : 1;
}
