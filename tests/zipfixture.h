#pragma once
// Small ZIP archives built byte by byte for the format tests, and the file and tool helpers the
// tests share. Entries are stored (method 0) with correct CRCs, so outside readers accept them.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct FixtureEntry {
    std::string name;
    std::string data;
    std::string extra;   // central directory extra field
    std::string comment; // file comment
};

struct FixtureLayout {
    std::string prefix;          // bytes in front of the first local header (a stub)
    std::string archiveComment;
    std::uint16_t thisDisk = 0;
    std::uint16_t directoryDisk = 0;
    std::string afterDirectory;  // a record between the central directory and the end record
};

struct FixtureArchive {
    std::string bytes;
    // Positions of the 4-byte fields a shift adds to: every central header's local-header offset
    // and the end record's directory offset.
    std::vector<std::size_t> offsetFields;
    std::vector<std::size_t> centralHeaders; // positions of the central header signatures
    std::size_t endRecord = 0;               // position of the end record's signature

    // The bytes after a shift by delta: the offset fields changed, every other byte as before.
    std::string shifted(std::int64_t delta) const;
};

FixtureArchive BuildZip(const std::vector<FixtureEntry>& entries, const FixtureLayout& layout = {});

std::uint32_t Crc32(const std::string& data);
void Put16At(std::string& bytes, std::size_t at, std::uint16_t value);
void Put32At(std::string& bytes, std::size_t at, std::uint32_t value);
std::uint32_t Get32At(const std::string& bytes, std::size_t at);

// Files and folders.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string RandomBytes(std::size_t count, std::uint32_t seed);
// The names in a folder, hidden ones included.
std::set<std::string> NamesIn(const std::string& folder);

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Outside tools.
bool HaveTool(const std::string& name);
// Runs a shell command; returns its exit status and its standard output and error together.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuoted(const std::string& text);

// True while this process holds a descriptor on path.
bool IsOpenInThisProcess(const std::string& path);
