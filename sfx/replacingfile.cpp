#include "replacingfile.h"

#include "linktarget.h"
#include "placefile.h"

#include "exceptions.h"
#include "filestream.h"
#include "runtimetexts.h"
#include "sysutils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest file name the folder takes, in bytes.
std::size_t NameLimitOf(const std::string& folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A file its user may not write is the user's to keep, as it would be where files are emptied
// and rewritten in place: the rename that replaces it would pass over its permission bits. The
// owner's write bit counts even for the superuser, whom the permission check lets through.
bool MayBeReplaced(const std::string& path, const struct stat& status)
{
    if ((status.st_mode & S_IWUSR) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Execute bits go only to those who may read the file: a file others may not read stays one
// they may not run either (0640 with the stub's bits becomes 0750, not 0751).
mode_t ExecuteWhereReadable(mode_t mode, mode_t executeBits)
{
    const mode_t readable = mode & (S_IRUSR | S_IRGRP | S_IROTH);
    return executeBits & (S_IXUSR | S_IXGRP | S_IXOTH) & (readable >> 2);
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& targetPath, Durability durability)
    : m_targetPath(targetPath)
    , m_writePath(PathBehindLinks(targetPath))
    , m_durability(durability)
{
    const auto fail = [&]() {
        throw EFCreateError(FormatPattern(CurrentRuntimeTexts().cannotCreateFile, {targetPath}));
    };
    // Only a plain file its user may write is replaced: a folder, a device or a pipe at the
    // path stays what it is, and so does a read-only file.
    struct stat old {};
    const bool targetExists = ::stat(m_writePath.c_str(), &old) == 0;
    if (targetExists && (!S_ISREG(old.st_mode) || !MayBeReplaced(m_writePath, old)))
        fail();
    // A name longer than the folder takes could never be renamed into place.
    if (NameOf(m_writePath).size() > NameLimitOf(FolderOfPath(m_writePath)))
        fail();

    // 0666: the kernel applies the umask (or the folder's default ACL), so a new target gets the
    // mode any new file in that folder would get.
    int fd = placefile::OpenUnnamed(FolderOfPath(m_writePath), 0666);
    if (fd < 0 && placefile::LacksUnnamedFiles(errno)) {
        // No unnamed files here: a hidden file beside the target, made like mkstemp's files.
        fd = placefile::CreateAtFreeName(placefile::TemporaryPrefixFor(m_writePath), 0666,
                                         m_tempPath);
    }
    if (fd < 0)
        fail();
    struct stat created {};
    if (::fstat(fd, &created) != 0) {
        ::close(fd);
        RemoveNamedFile();
        fail();
    }
    m_newFileMode = created.st_mode & 07777;
    try {
        m_stream = std::make_unique<FileStream>(fd, m_tempPath.empty() ? m_writePath : m_tempPath);
        // A commit that syncs the whole file finds most of it on the disk by then.
        if (durability == Durability::Always || targetExists)
            m_stream->WriteBackWhileWriting();
    } catch (...) {
        if (!m_stream)
            ::close(fd);
        m_stream.reset();
        RemoveNamedFile();
        throw;
    }
}

ReplacingFile::~ReplacingFile()
{
    if (m_committed)
        return;
    m_stream.reset(); // an unnamed file goes with its descriptor
    RemoveNamedFile();
}

void ReplacingFile::RemoveNamedFile() noexcept
{
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

void ReplacingFile::CloseStream()
{
    if (!m_stream)
        return;
    m_stream->Close();
    m_stream.reset();
}

FileStream& ReplacingFile::stream()
{
    if (!m_stream)
        throw EInvalidOperation(CurrentRuntimeTexts().streamWriteError);
    return *m_stream;
}

bool ReplacingFile::PlaceOntoNothing()
{
    if (m_tempPath.empty()) {
        const int error = placefile::LinkUnnamed(m_stream->Handle(), m_writePath);
        if (error == 0) {
            // Named only now: a close that reports a failed write takes the name away again.
            try {
                CloseStream();
            } catch (...) {
                ::unlink(m_writePath.c_str());
                throw;
            }
            return true;
        }
        if (error != EEXIST)
            throw EWriteError(CurrentRuntimeTexts().streamWriteError);
        return false;
    }
    // Closed before it is named, so a late write error cannot follow a placed file.
    CloseStream();
    const int error = placefile::RenameOntoNothing(m_tempPath, m_writePath);
    if (error == 0) {
        m_tempPath.clear();
        return true;
    }
    if (error != EEXIST)
        throw EWriteError(CurrentRuntimeTexts().streamWriteError);
    // Open again, so the file is as ready as before for what comes next.
    m_stream = std::make_unique<FileStream>(m_tempPath, FileStream::Mode::ReadWrite);
    return false;
}

bool ReplacingFile::Commit(mode_t executeBits, Existing existing)
{
    if (!m_stream)
        throw EInvalidOperation(CurrentRuntimeTexts().streamWriteError);
    bool flushed = false;
    try {
        // Until the file is in place: a file that takes the target's name while this runs is
        // met as one that stood there.
        for (;;) {
            // The new file keeps the owner, the group and the permission bits of the file it
            // replaces, where the file system allows. Whatever else took the name (a link, a
            // folder) counts as standing there too, so it is never passed over unasked.
            struct stat old {};
            const bool replaces = ::lstat(m_writePath.c_str(), &old) == 0;
            if (replaces && existing == Existing::Keep)
                return false;
            if (replaces && S_ISREG(old.st_mode)) {
                // A file made read-only meanwhile is kept as well.
                if (!MayBeReplaced(m_writePath, old))
                    throw EFCreateError(
                        FormatPattern(CurrentRuntimeTexts().cannotCreateFile, {m_targetPath}));
                placefile::KeepOwnerAndMode(m_stream->Handle(), old,
                                            ExecuteWhereReadable(old.st_mode, executeBits));
            } else {
                const mode_t bits = ExecuteWhereReadable(m_newFileMode, executeBits);
                (void)::fchmod(m_stream->Handle(), (m_newFileMode | bits) & 07777);
            }

            flushed = m_durability == Durability::Always || replaces;
            if (flushed)
                m_stream->Commit();
            if (!replaces) {
                if (PlaceOntoNothing())
                    break;
                continue;
            }
            // Renamed over what stands there: an unnamed file first gets a name to rename from.
            if (m_tempPath.empty())
                NameUnnamedFile();
            CloseStream();
            if (::rename(m_tempPath.c_str(), m_writePath.c_str()) != 0)
                throw EWriteError(CurrentRuntimeTexts().streamWriteError);
            m_tempPath.clear();
            break;
        }
    } catch (...) {
        m_stream.reset();
        RemoveNamedFile();
        throw;
    }
    m_committed = true;
    // The file is in place: a folder that cannot be synced (some file systems refuse it)
    // changes nothing of that. A name that leads to data still on its way to the disk is not
    // hurried there.
    if (flushed)
        (void)placefile::SyncFolder(FolderOfPath(m_writePath));
    return true;
}

void ReplacingFile::NameUnnamedFile()
{
    const std::string prefix = placefile::TemporaryPrefixFor(m_writePath);
    if (placefile::LinkUnnamedAtFreeName(m_stream->Handle(), prefix, m_tempPath) != 0)
        throw EWriteError(CurrentRuntimeTexts().streamWriteError);
}
