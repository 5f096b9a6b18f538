/*
 * Rebuilds a path part by part with each part spelled as its folder stores it. LongPathOf splits
 * the path at its slashes and walks the parts with two strings: folder, the path as passed so far,
 * which the lookups go through, and result, which collects the stored spellings. storedName finds
 * each part by its exact name, then by device and inode among the folder's entries, and for the
 * last part only by wildcard. The last part must then name a folder, or a file when the path has
 * no trailing slash.
 */
#include "longpath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// "*" matches any run of characters, "?" any one byte; every other byte stands for itself.
bool wildcardMatches(const char* pattern, const char* name)
{
    // starPattern is where matching resumes behind the last "*", and starName the name byte that
    // star was last tried against. On a mismatch the star takes one more byte: "a*c" against "abc"
    // sets the star at "bc", fails 'c' against 'b', retries at "c" and matches.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest, so "ab*" matches "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    // An empty folder stands for the first part of a relative path, looked up in the current
    // folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The name under which folder stores the entry that folder + name reaches. The exact name comes
// first; on a folder that ignores letter case the stored spelling is found by the entry's
// identity. With allowWildcard and no such entry, the first wildcard match in sorted order.
std::optional<std::string> storedName(const std::string& folder, const std::string& name,
                                      bool allowWildcard)
{
    struct stat wanted {};
    if (::lstat(joined(folder, name).c_str(), &wanted) == 0) {
        // entriesOf never lists "." and "..", so they are kept as passed.
        if (name == "." || name == "..")
            return name;
        const std::vector<std::string> names = entriesOf(folder);
        if (std::find(names.begin(), names.end(), name) != names.end())
            return name;
        // lstat on both sides compares a symbolic link as itself, not what it leads to; the first
        // entry with the same device and inode wins.
        for (const std::string& candidate : names) {
            struct stat st {};
            if (::lstat(joined(folder, candidate).c_str(), &st) == 0 &&
                st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
                return candidate;
        }
        // The entry exists but no listed name reaches it, as with a folder that cannot be read;
        // the caller then keeps the part as passed.
        return std::nullopt;
    }
    if (!allowWildcard || !hasWildcard(name))
        return std::nullopt;
    std::vector<std::string> names = entriesOf(folder);
    // Sorting makes the first match independent of the order readdir gives; std::sort compares the
    // names byte by byte.
    std::sort(names.begin(), names.end());
    for (const std::string& candidate : names)
        if (wildcardMatches(name.c_str(), candidate.c_str()))
            return candidate;
    return std::nullopt;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string LongPathOf(const std::string& path)
{
    if (path.empty())
        return {};
    // A path of slashes only, such as "//", is returned as it is when it is a folder.
    if (path.find_first_not_of('/') == std::string::npos)
        return isFolder(path) ? path : std::string();

    std::string work = path;
    if (work.back() == '/')
        work.pop_back();
    const bool absolute = work.front() == '/';
    std::vector<std::string> parts;
    // "/usr/lib" gives the parts "usr" and "lib"; the leading slash goes into folder and result
    // instead.
    for (std::size_t from = absolute ? 1 : 0;;) {
        const std::size_t slash = work.find('/', from);
        parts.push_back(work.substr(from, slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }

    std::string folder = absolute ? "/" : "";
    std::string result = folder;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool lastPart = i + 1 == parts.size();
        const std::optional<std::string> stored = storedName(folder, parts[i], lastPart);
        if (lastPart) {
            // Whatever the searches find, the path must name a folder as passed, or a file.
            if (isFolder(path)) {
                result = joined(result, stored.value_or(parts[i]));
                break;
            }
            struct stat st {};
            const bool entryExists = ::lstat(work.c_str(), &st) == 0;
            // Nothing stands under the literal name, but a wildcard found an entry that is not a
            // folder.
            const bool wildcardFile = !entryExists && stored && !isFolder(joined(folder, *stored));
            if (path.back() == '/' || !(entryExists || wildcardFile))
                return {};
        }
        const std::string& name = stored ? *stored : parts[i];
        result = joined(result, name);
        // The next lookup goes through the part as passed, which reaches the same entry as its
        // stored spelling.
        folder = joined(folder, parts[i]);
    }
    return result;
}
