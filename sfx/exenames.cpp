#include "exenames.h"

#include "fileidentity.h"
#include "linktarget.h"
#include "sysutils.h"

#include <unistd.h>

bool ExePathReachesZip(const std::string& exePath, const std::string& zipPath)
{
    if (exePath == zipPath)
        return false;
    const std::string exe = PathBehindLinks(exePath);
    const std::string zip = PathBehindLinks(zipPath);
    if (FileNamePart(exe) != FileNamePart(zip))
        return false;
    // One folder may have two paths (a bind mount, say): the folders themselves are compared.
    struct stat exeFolder {};
    struct stat zipFolder {};
    return ::stat(FolderOfPath(exe).c_str(), &exeFolder) == 0 &&
           ::stat(FolderOfPath(zip).c_str(), &zipFolder) == 0 &&
           exeFolder.st_dev == zipFolder.st_dev && exeFolder.st_ino == zipFolder.st_ino;
}

bool RemoveIfUnchanged(const std::string& path, const struct stat& stateWhenRead)
{
    // Between the look and the removal another program could still save over the name; the
    // look narrows that to a moment, as nothing here can remove a name only if it leads to a
    // given file.
    return StillNames(path, IdentityOf(stateWhenRead)) && ::unlink(path.c_str()) == 0;
}
