/*
 * Lists one folder with opendir and readdir, keeping entries of the requested kind. It returns the
 * names in byte order, or the errno of the first failure with no names. FolderHandle closes the
 * directory on every return. An entry's type comes from d_type; when the file system gives no
 * type, or the entry is a link, fstatat resolves it relative to the open directory.
 */
#include "folderreading.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Links are followed: what counts is what the name leads to.
bool IsWanted(int folderFd, const dirent* entry, FolderEntryKind kind)
{
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat info {};
        // Flags 0 follows links, so the type taken is that of the link's target. A failure drops
        // only this entry, not the whole listing.
        if (::fstatat(folderFd, entry->d_name, &info, 0) != 0)
            return false; // a dangling link or a name gone meanwhile
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return kind == FolderEntryKind::Folder ? type == DT_DIR : type == DT_REG;
}

class FolderHandle {
public:
    explicit FolderHandle(const QByteArray& path) : m_dir(::opendir(path.constData())) {}
    ~FolderHandle()
    {
        if (m_dir != nullptr)
            ::closedir(m_dir);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

} // namespace

FolderListing ListFolder(const QString& folder, FolderEntryKind kind)
{
    FolderListing listing;
    FolderHandle dir(QFile::encodeName(folder));
    if (dir.get() == nullptr) {
        listing.error = errno;
        return listing;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno, cleared before each
        // call, tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                listing.error = errno;
                return listing;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (kind == FolderEntryKind::OrdinaryFile && name.front() == '.')
            continue;
        if (IsWanted(::dirfd(dir.get()), entry, kind))
            names.push_back(name);
    }
    // Sorts the raw bytes before decoding, which gives the byte order the header promises.
    std::sort(names.begin(), names.end());
    listing.names.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        listing.names.append(QFile::decodeName(QByteArray::fromStdString(name)));
    return listing;
}
