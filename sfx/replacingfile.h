#pragma once
// A file written beside its target and put in its place only when it is complete (and, where
// something stands there, on disk), so whatever stood at the target stays byte for byte as it
// was until that very moment, and stays so on every failure. Where the file system has unnamed
// files (O_TMPFILE) the new file has no name while it is written, so a process killed on the
// way leaves nothing behind; elsewhere (exFAT or FAT through FUSE, many network shares) it is
// a hidden ".name.XXXXXX" beside the target.

#include <memory>
#include <string>
#include <sys/types.h>

class FileStream;

class ReplacingFile {
public:
    enum class Durability {
        // Flushed to disk before it is put in place, always: for a file that stands in for
        // another copy deleted right after it.
        Always,
        // Flushed before it takes the place of a file; a new target is left to the system's
        // write-back, as any newly written file is, and never replaces a file that appears at
        // the target meanwhile unless the new file was flushed first.
        BeforeReplacing,
    };

    // Creates the new, empty file in the folder of targetPath (the target itself is not
    // touched). A target reached through symbolic links is replaced where the links lead, so
    // they stay links. Raises EFCreateError with targetPath as given ("Cannot create file %s"
    // in the program's run-time texts) when that folder cannot take a new file, when the
    // target's name is longer than the folder allows, when something other than a plain file
    // (a folder, a device) stands at the target, or when a file stands there that its user may
    // not write (no write permission, or none for its owner: a read-only file is kept, by the
    // superuser too).
    explicit ReplacingFile(const std::string& targetPath,
                           Durability durability = Durability::Always);
    // Removes the new file unless Commit succeeded; never raises.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& targetPath() const { return m_targetPath; }
    // The stream over the new file, positioned at its start; gone after Commit.
    FileStream& stream();

    // What Commit does with a file that stands at the target, or takes its name meanwhile.
    enum class Existing {
        Replace, // its user agreed to replace whatever stands there
        Keep,    // nobody agreed: it stays, and Commit says so
    };

    // Gives the new file its permission bits (those of the file it replaces, with its owner
    // where allowed, or 0666 less the umask for a new target) plus those of executeBits that
    // go with a read bit there (0640 with 0111 gives 0750), flushes it to disk as its
    // Durability asks, and puts it at the target: a new target gets the file under its name,
    // which never replaces a file that took the name meanwhile; a file that stands there is
    // replaced by a rename, flushed first. After a flushed file the folder is synced so its new
    // name is durable. True once the file is in place.
    // False, with Existing::Keep, when a file stands at the target or took its name meanwhile:
    // that file is left as it is, and the new one stays ready for another Commit (after the
    // user was asked, say).
    // Raises EWriteError and removes the new file when the flush, the close or the naming fails,
    // and EFCreateError when what stands at the target by now may not be replaced (as for the
    // constructor); the target is then unchanged.
    // Permission bits a file system refuses (one without Unix permissions) are left as they
    // come.
    bool Commit(mode_t executeBits = 0, Existing existing = Existing::Replace);

private:
    // Puts the new file at a target where nothing stood. False when a file took the name
    // meanwhile; the new file is then still open and unnamed, or open under its hidden name.
    bool PlaceOntoNothing();
    // Gives the unnamed file a hidden name beside the target, to rename it from.
    void NameUnnamedFile();
    void CloseStream();
    void RemoveNamedFile() noexcept;

    std::string m_targetPath;
    std::string m_writePath; // the target with its symbolic links resolved
    std::string m_tempPath;  // the new file's name, where it has one
    Durability m_durability;
    mode_t m_newFileMode = 0;
    std::unique_ptr<FileStream> m_stream;
    bool m_committed = false;
};
