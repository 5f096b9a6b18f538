#pragma once
// The wizard's temporary copy: a new, empty, uniquely named file "TMP..." made with mkstemp in
// the first of the given folders that can take one. It goes with its holder.

#include <string>
#include <vector>

class TemporaryFile {
public:
    explicit TemporaryFile(const std::vector<std::string>& folders);
    // Removes the file; never raises.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when none of the folders could take the file.
    bool Created() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    // Removes the file now (a failure is not reported).
    void Remove() noexcept;

private:
    std::string m_path;
};
