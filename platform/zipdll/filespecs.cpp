#include "filespecs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

bool HasWildcard(const std::string& text) {
    return text.find_first_of("*?[") != std::string::npos;
}

// "*.*" is the folder-wide pattern: every name, with or without a dot.
bool Matches(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".")
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string BareName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class SpecWalker {
public:
    SpecWalker(const SpecOptions& options, Reporter& reporter, SpecResult& result)
        : m_options(options), m_reporter(reporter), m_result(result) {}

    void expand(std::string spec) {
        while (spec.size() > 1 && spec.back() == '/')
            spec.pop_back();
        const auto slash = spec.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : spec.substr(0, slash == 0 ? 1 : slash);
        const std::string last = slash == std::string::npos ? spec : spec.substr(slash + 1);

        // A name that exists is that file or folder as it stands, whatever characters it
        // holds: "Report [final].txt" is a file name, not a pattern. Only the last part of a
        // path that names nothing is a pattern; folder parts never are.
        struct stat st {};
        if (::lstat(spec.c_str(), &st) != 0) {
            if (HasWildcard(last))
                walk(folder.empty() ? std::string(".") : folder, folder, last, {});
            return;
        }
        if (::stat(spec.c_str(), &st) != 0) { // a link to nothing: named, but unreadable
            ++m_result.matched;
            skip(spec, ENOENT);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            if (m_options.recurse)
                walk(spec, spec, "*.*", {});
            return;
        }
        candidate(spec, spec);
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;

    // Lists a folder, adds the names that match and descends into subfolders when recursing.
    // `ancestors` holds the folders above, so a link back up is never followed into a loop.
    void walk(const std::string& folder, const std::string& storedFolder,
              const std::string& pattern, std::vector<FolderId> ancestors) {
        struct stat self {};
        if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
            return;
        const FolderId id{self.st_dev, self.st_ino};
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
            return;
        ancestors.push_back(id);

        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        } else {
            skip(folder, errno);
            return;
        }
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            if (m_reporter.stopped())
                return;
            if (!m_options.hiddenFiles && name.front() == '.')
                continue;
            const std::string path = Join(folder, name);
            const std::string stored = Join(storedFolder, name);
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                const int error = errno;
                if (Matches(pattern, name)) {
                    ++m_result.matched;
                    skip(path, error);
                }
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (m_options.recurse)
                    walk(path, stored, pattern, ancestors);
            } else if (Matches(pattern, name)) {
                candidate(path, stored);
            }
        }
    }

    // A matched name: added when it is a regular file that can be opened for reading.
    void candidate(const std::string& path, const std::string& stored) {
        ++m_result.matched;
        // O_NONBLOCK: opening a named pipe must not wait for a writer.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            skip(path, errno);
            return;
        }
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0;
        const int error = errno;
        ::close(fd);
        if (!ok) {
            skip(path, error);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            m_reporter.message(ZIPDLL_MSG_FILE_SKIPPED, "Skipped " + path + ": not a regular file");
            return;
        }
        for (const FileIdentity& own : m_options.ownFiles)
            if (st.st_dev == own.device && st.st_ino == own.inode)
                return;
        SourceFile file;
        file.path = path;
        file.storedName = m_options.dirNames ? StoredNameOf(stored) : BareName(path);
        file.size = static_cast<std::uint64_t>(st.st_size);
        file.mtime = st.st_mtime;
        file.mode = st.st_mode;
        m_result.files.push_back(std::move(file));
    }

    void skip(const std::string& path, int error) {
        m_reporter.message(ZIPDLL_MSG_FILE_SKIPPED,
                           "Skipped " + path + ": " + std::strerror(error));
    }

    const SpecOptions& m_options;
    Reporter& m_reporter;
    SpecResult& m_result;
};

} // namespace

std::string StoredNameOf(const std::string& path) {
    // Empty, "." and ".." parts are dropped: a stored name never climbs out of the extraction
    // folder.
    std::string name;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
            name += (name.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return name;
}

SpecResult ExpandFileSpecs(const std::vector<std::string>& specs, const SpecOptions& options,
                           Reporter& reporter) {
    SpecResult result;
    SpecWalker walker(options, reporter, result);
    for (const std::string& spec : specs) {
        if (reporter.stopped())
            break;
        if (!spec.empty())
            walker.expand(spec);
    }
    return result;
}
