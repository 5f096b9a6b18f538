#pragma once
// The wizard's temporary copy: a new, empty file in the first of the given folders that can take
// one. Where the file system has unnamed files (O_TMPFILE) it has no name, so nothing is left
// behind however the program ends; elsewhere it is a uniquely named "TMP..." made with mkstemp.
// It goes with its holder.

#include <memory>
#include <string>
#include <vector>

class FileStream;

class TemporaryFile {
public:
    explicit TemporaryFile(const std::vector<std::string>& folders);
    // Removes the file; never raises.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when none of the folders could take the file.
    bool Created() const { return m_stream != nullptr; }
    // The stream over the file, for reading and writing; only while Created().
    FileStream& Stream() { return *m_stream; }
    // Removes the file now (a failure is not reported).
    void Remove() noexcept;

private:
    std::unique_ptr<FileStream> m_stream;
    std::string m_path; // where the file has a name
};
