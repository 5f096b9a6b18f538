/*
 * Builds stored ZIP archives byte by byte in little-endian order, and supplies the file, folder
 * and shell helpers the tests share. BuildZip writes each local header with its data, then the
 * central directory, then the caller's afterDirectory bytes, then the end record. It notes where
 * each central header, the end record and every 32-bit offset field lie, so tests can patch those
 * bytes in place with Put16At and Put32At, or rewrite all offsets at once with shifted. Files are
 * read and written whole, temporary folders come from mkdtemp, and commands run through the shell
 * with their output captured.
 */
#include "zipfixture.h"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// The low byte goes first, so 0x1234 appends 0x34 and then 0x12; every multi-byte field written
// here is little-endian.
void append16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// The low half goes first, each half little-endian, so 0x04034b50 appends the bytes 50 4b 03 04.
void append32(std::string& out, std::uint32_t value)
{
    append16(out, static_cast<std::uint16_t>(value));
    append16(out, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

std::uint32_t Crc32(const std::string& data)
{
    // The 256-entry table is built on the first call only and kept in a function-local static,
    // whose initialisation C++ makes thread-safe.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted on return, so an empty string gives 0; each
    // byte picks its table entry by the low 8 bits of the register XOR that byte.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Writes over bytes that must already exist: std::string::operator[] neither grows the string nor
// checks the position, so callers make room first.
void Put16At(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32At(std::string& bytes, std::size_t at, std::uint32_t value)
{
    Put16At(bytes, at, static_cast<std::uint16_t>(value));
    Put16At(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The byte at at+3 is read first and shifted up as the loop counts down, so 50 4b 03 04 reads back
// as 0x04034b50.
std::uint32_t Get32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Adds delta to each recorded offset field of a copy; the sum is cut to 32 bits, so it wraps: an
// offset of 30 shifted by -10 becomes 20, and 0 shifted by -1 becomes 0xffffffff.
std::string FixtureArchive::shifted(std::int64_t delta) const
{
    std::string out = bytes;
    for (const std::size_t at : offsetFields)
        Put32At(out, at, static_cast<std::uint32_t>(Get32At(out, at) + delta));
    return out;
}

FixtureArchive BuildZip(const std::vector<FixtureEntry>& entries, const FixtureLayout& layout)
{
    FixtureArchive archive;
    std::string& out = archive.bytes;
    out = layout.prefix;
    // Local header positions are kept as 32-bit values and become the central headers' offsets, so
    // an archive built here must stay below 4 GiB.
    std::vector<std::uint32_t> localAt;
    for (const FixtureEntry& e : entries) {
        localAt.push_back(static_cast<std::uint32_t>(out.size()));
        append32(out, 0x04034b50);
        append16(out, 10);     // version needed
        append16(out, 0x0800); // UTF-8 names
        append16(out, 0);      // stored
        append16(out, 0);
        append16(out, 0x21);
        append32(out, Crc32(e.data));
        append32(out, static_cast<std::uint32_t>(e.data.size()));
        append32(out, static_cast<std::uint32_t>(e.data.size()));
        append16(out, static_cast<std::uint16_t>(e.name.size()));
        append16(out, 0);
        out += e.name;
        out += e.data;
    }
    const std::size_t directoryAt = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& e = entries[i];
        archive.centralHeaders.push_back(out.size());
        append32(out, 0x02014b50);
        append16(out, 0x031E); // made by: Unix
        append16(out, 10);
        append16(out, 0x0800);
        append16(out, 0);
        append16(out, 0);
        append16(out, 0x21);
        append32(out, Crc32(e.data));
        append32(out, static_cast<std::uint32_t>(e.data.size()));
        append32(out, static_cast<std::uint32_t>(e.data.size()));
        append16(out, static_cast<std::uint16_t>(e.name.size()));
        append16(out, static_cast<std::uint16_t>(e.extra.size()));
        append16(out, static_cast<std::uint16_t>(e.comment.size()));
        append16(out, 0);
        append16(out, 0);
        // The Unix file mode 0100644 (regular file, rw-r--r--) sits in the upper 16 bits of the
        // external attributes.
        append32(out, 0100644u << 16);
        // The position is taken before the offset is appended, so it points at the field itself
        // and shifted can rewrite it.
        archive.offsetFields.push_back(out.size());
        append32(out, localAt[i]);
        out += e.name;
        out += e.extra;
        out += e.comment;
    }
    // Measured before afterDirectory is appended, so bytes placed between the directory and the
    // end record are not counted in its size.
    const std::size_t directorySize = out.size() - directoryAt;
    out += layout.afterDirectory;
    archive.endRecord = out.size();
    append32(out, 0x06054b50);
    append16(out, layout.thisDisk);
    append16(out, layout.directoryDisk);
    // Both counts are equal because every entry is on the one disk; past 65535 entries the cast
    // wraps them.
    append16(out, static_cast<std::uint16_t>(entries.size()));
    append16(out, static_cast<std::uint16_t>(entries.size()));
    append32(out, static_cast<std::uint32_t>(directorySize));
    archive.offsetFields.push_back(out.size());
    // The directory offset counts from the start of bytes, prefix included, like the local-header
    // offsets; shifted moves it together with them.
    append32(out, static_cast<std::uint32_t>(directoryAt));
    append16(out, static_cast<std::uint16_t>(layout.archiveComment.size()));
    out += layout.archiveComment;
    return archive;
}

std::string ReadFileBytes(const std::string& path)
{
    // Failing to open throws; binary mode and the stream-buffer copy return the file's bytes
    // untranslated.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string RandomBytes(std::size_t count, std::uint32_t seed)
{
    // std::mt19937 is fully specified by the standard, so one seed yields the same bytes on every
    // platform; each byte is the low 8 bits of one draw.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the trailing XXXXXX inside the buffer and creates the folder with
    // owner-only rights; pattern.data() is writable since C++17.
    std::string pattern = (std::filesystem::temp_directory_path() / "qbtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Gives the owner full rights on the folder itself before removing it; both calls report
    // errors into ignored instead of throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string ShellQuoted(const std::string& text)
{
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HaveTool(const std::string& name)
{
    // command -v exits with 0 only when the shell finds the name; its output is thrown away.
    return RunCommand("command -v " + ShellQuoted(name) + " >/dev/null 2>&1") == 0;
}

int RunCommand(const std::string& command, std::string* output)
{
    // 2>&1 sends standard error into the same pipe, so both streams come back as one text.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // pclose returns a wait status; a command ended by a signal yields -1, as a failed popen does.
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    // Not recursive; the iterator skips . and .. and throws if the folder cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool IsOpenInThisProcess(const std::string& path)
{
    // The links in /proc/self/fd hold resolved absolute paths, so the wanted path is canonicalised
    // to compare equal; weakly_canonical also takes a path that no longer exists.
    const std::string wanted = std::filesystem::weakly_canonical(path).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor may close between listing and reading its link; a failed read is skipped,
        // not thrown.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string() == wanted)
            return true;
    }
    return false;
}
