#pragma once
// Putting a finished file in place. A new file is written without a name (O_TMPFILE) where the
// file system has such files, and gets its name only when it is complete, so a process killed
// while writing leaves nothing behind under any name. Where a file system lacks unnamed files,
// "no replace" renames or hard links (exFAT or FAT through FUSE, many network shares), the
// same steps fall back to what it does have.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace placefile {

// Opens a new, empty file without a name in `folder`, for reading and writing, with `mode` less
// the umask (or the folder's default ACL). -1 with errno set where it cannot.
int OpenUnnamed(const std::string& folder, mode_t mode);
// Whether an errno of OpenUnnamed means that the file system has no unnamed files, so a named
// file is the way there, rather than that the folder cannot take a new file at all.
bool LacksUnnamedFiles(int error);
// Gives the unnamed file open as `fd` the name `path`. EEXIST where a file has that name.
// 0 or an errno.
int LinkUnnamed(int fd, const std::string& path);

// The prefix of a temporary file that is to take `target`'s place: ".name." in the target's
// folder, to which the six random letters below are added. Hidden, so file managers and
// listings leave it out, and telling whose file it is; a long name is cut, at a character
// boundary, so the whole stays within the file system's limit.
std::string TemporaryPrefixFor(const std::string& target);

// A new file under a free name: `prefix` followed by six random letters, tried afresh while the
// name is taken. Opened for reading and writing, with `mode` less the umask; the name in `name`.
// -1 with errno set where none could be made.
int CreateAtFreeName(const std::string& prefix, mode_t mode, std::string& name);
// Gives the unnamed file open as `fd` a free name made the same way, in `name`. 0 or an errno.
int LinkUnnamedAtFreeName(int fd, const std::string& prefix, std::string& name);

// Gives the new file open as `fd` the owner, the group and the permission bits of the file `old`
// describes, which it is to replace: a rename would otherwise hand that file to whoever wrote
// the new one. The owner goes first, since a change of owner clears set-id bits; where only the
// group may be changed (an owner who is not the superuser), the group alone. Refusals are left
// alone, as file systems without Unix owners or permissions refuse them; the file is sound anyway.
// extraModeBits are added to the permission bits.
void KeepOwnerAndMode(int fd, const struct stat& old, mode_t extraModeBits = 0);

// Renames `from` to `to` only where nothing stands at `to`; EEXIST where something does. A file
// system without "no replace" renames gets a hard link and the old name removed; one without
// hard links either gets a plain rename after a check that the name is still free. Between that
// check and the rename another program could still take the name: the caller holds the lock
// that keeps its own writers apart. 0 or an errno.
int RenameOntoNothing(const std::string& from, const std::string& to);

// Flushes the folder's entries (the renames and links made in it) to disk. 0 or an errno.
int SyncFolder(const std::string& folder);
// Flushes the file at `path` to disk, for a file written and closed before. 0 or an errno.
int SyncFile(const std::string& path);

} // namespace placefile
