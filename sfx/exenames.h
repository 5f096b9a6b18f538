#pragma once
// Where the names of the self-extracting step lead: the EXE's name must not lead to the ZIP it
// is made from, and the ZIP is deleted afterwards only while its name still leads to that file.

#include <string>
#include <sys/stat.h>

// Whether an EXE written at exePath would take the place of the ZIP at zipPath: the EXE's name,
// its symbolic links followed (a link to a link, a relative one, one in a folder part), is the
// ZIP's own name in the ZIP's own folder. The EXE is renamed over what the name leads to, so the
// ZIP would be gone. A hard link is another name of the same data: the rename takes only that
// name, and the ZIP keeps its data. The ZIP's own path as given is not another name: a ZIP whose
// name ends in ".exe" is rebuilt in its place on purpose.
bool ExePathReachesZip(const std::string& exePath, const std::string& zipPath);

// Deletes the file at path only while the name still leads to the very file whose state was
// taken from its open descriptor (fstat) when it was read: same device and inode, same size,
// modification and change time. Anything else at the name stays: another program's archive
// saved under it meanwhile (written elsewhere and renamed over it), or the file written to
// since. True when it was deleted.
bool RemoveIfUnchanged(const std::string& path, const struct stat& stateWhenRead);
