/*
 * Resolves a path to the file behind its symbolic links: realpath where the target exists,
 * otherwise links followed by hand and only the final folder resolved.
 */
#include "linktarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string RealPathOr(const std::string& path, const std::string& otherwise)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return otherwise;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// Links are followed no further than the kernel follows them.
constexpr int kMaxLinkHops = 40;

} // namespace

std::string FolderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PathBehindLinks(const std::string& path)
{
    const std::string existing = RealPathOr(path, {});
    if (!existing.empty())
        return existing;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        // st_size is the link text's length; the extra byte reveals a truncated read, and 4096
        // serves links that report size 0.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            break;
        target.resize(static_cast<std::size_t>(n));
        // Example: link /a/l with target "x/f" becomes /a/x/f; an absolute target replaces the
        // path whole.
        current = target.front() == '/' ? target : FolderOfPath(current) + '/' + target;
    }
    const std::size_t slash = current.rfind('/');
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    const std::string folder = RealPathOr(FolderOfPath(current), {});
    if (folder.empty() || name.empty())
        return current;
    // Example: /tmp/../home/new gives folder /home and name new, so /home/new; a name under the
    // root gives /new.
    return folder == "/" ? folder + name : folder + '/' + name;
}
