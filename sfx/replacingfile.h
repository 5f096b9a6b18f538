#pragma once
// A file written under a new, unique name beside its target and renamed over the target only
// when it is complete and on disk, so whatever stood at the target stays byte for byte as it
// was until the very rename, and stays so on every failure.

#include <memory>
#include <string>
#include <sys/types.h>

class FileStream;

class ReplacingFile {
public:
    // Creates a new, empty, uniquely named file in the folder of targetPath (the target itself
    // is not touched). Raises EFCreateError with the target's path ("Cannot create file %s" in
    // the program's run-time texts) when that folder cannot take a new file.
    explicit ReplacingFile(const std::string& targetPath);
    // Removes the new file unless Commit succeeded; never raises.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& targetPath() const { return m_targetPath; }
    // The stream over the new file, positioned at its start.
    FileStream& stream();

    // Flushes the new file to disk, closes it, gives it its permission bits (those of the file
    // it replaces, or 0666 less the umask for a new target) plus extraModeBits, and renames it
    // over the target; the folder is synced so the rename is durable. Raises EWriteError and
    // removes the new file when any of it fails; the target is then unchanged.
    void Commit(mode_t extraModeBits = 0);

private:
    std::string m_targetPath;
    std::string m_tempPath;
    std::unique_ptr<FileStream> m_stream;
    bool m_committed = false;
};
