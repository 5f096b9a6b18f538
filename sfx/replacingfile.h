#pragma once
// A file written under a new, unique name beside its target and renamed over the target only
// when it is complete (and, where something stands there, on disk), so whatever stood at the
// target stays byte for byte as it was until the very rename, and stays so on every failure.

#include <memory>
#include <string>
#include <sys/types.h>

class FileStream;

class ReplacingFile {
public:
    enum class Durability {
        // Flushed to disk before the rename, always: for a file that stands in for another copy
        // deleted right after it.
        Always,
        // Flushed before it takes the place of a file; a new target is left to the system's
        // write-back, as any newly written file is, and the rename never replaces a file that
        // appears at the target meanwhile unless the new file was flushed first.
        BeforeReplacing,
    };

    // Creates a new, empty, uniquely named hidden file (".name.XXXXXX") in the folder of
    // targetPath (the target itself is not touched). A target reached through symbolic links is
    // replaced where the links lead, so they stay links. Raises EFCreateError with targetPath as
    // given ("Cannot create file %s" in the program's run-time texts) when that folder cannot
    // take a new file, when the target's name is longer than the folder allows, when something
    // other than a plain file (a folder, a device) stands at the target, or when a file stands
    // there that its user may not write (no write permission, or none for its owner: a
    // read-only file is kept, by the superuser too).
    explicit ReplacingFile(const std::string& targetPath,
                           Durability durability = Durability::Always);
    // Removes the new file unless Commit succeeded; never raises.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& targetPath() const { return m_targetPath; }
    // The stream over the new file, positioned at its start; gone after Commit.
    FileStream& stream();

    // Gives the new file its permission bits (those of the file it replaces, with its owner
    // where allowed, or 0666 less the umask for a new target) plus extraModeBits, flushes it to
    // disk as its Durability asks, closes it, and renames it over the target; after a flushed
    // file the folder is synced so the rename is durable. Raises EWriteError and removes the
    // new file when the flush, the close or the rename fails, and EFCreateError when what stands
    // at the target by now may not be replaced (as for the constructor); the target is then
    // unchanged.
    // Permission bits a file system refuses (one without Unix permissions) are left as they
    // come.
    void Commit(mode_t extraModeBits = 0);

private:
    // Renames the new file to the target only if nothing stands there; false when something
    // does, or when the file system cannot tell.
    bool RenameOntoNothing() const;

    std::string m_targetPath;
    std::string m_writePath; // the target with its symbolic links resolved
    std::string m_tempPath;
    Durability m_durability;
    mode_t m_newFileMode = 0;
    std::unique_ptr<FileStream> m_stream;
    bool m_committed = false;
};
