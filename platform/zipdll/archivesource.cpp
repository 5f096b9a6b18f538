#include "archivesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// An existing archive reached through symbolic links is replaced where it really lies: the
// rename then updates the links' target and leaves the links alone, instead of putting a plain
// file in place of the link.
std::string ResolvedPath(std::string path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return path;
}

// The archive's name plus six random characters, as libzip names its temporary files.
std::string TemporaryNameFor(const std::string& path) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += Letters[pick(generator)];
    return name;
}

// Tries for a free temporary name before giving up: a clash is rare, a run of them means
// something else is wrong.
constexpr int NameAttempts = 100;

} // namespace

ArchiveSource::ArchiveSource(std::string path)
    : m_path(ResolvedPath(std::move(path))), m_folder(FolderOf(m_path)) {
    zip_error_init(&m_error);
}

ArchiveSource::~ArchiveSource() {
    close();
    rollbackWrite();
    zip_error_fini(&m_error);
}

zip_t* ArchiveSource::openArchive(int flags, zip_error_t* error) {
    zip_source_t* source = zip_source_function_create(&ArchiveSource::Dispatch, this, error);
    if (!source)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, flags, error);
    if (!archive)
        zip_source_free(source); // only a successful open takes the source over
    return archive;
}

zip_int64_t ArchiveSource::Dispatch(void* state, void* data, zip_uint64_t length,
                                    zip_source_cmd_t cmd) {
    auto* self = static_cast<ArchiveSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_STAT:
        return self->stat(data, length);
    case ZIP_SOURCE_OPEN:
        return self->open();
    case ZIP_SOURCE_READ:
        return self->read(data, length);
    case ZIP_SOURCE_SEEK:
        return self->seek(data, length);
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->m_readOffset);
    case ZIP_SOURCE_CLOSE:
        self->close();
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        return self->beginWrite();
    case ZIP_SOURCE_WRITE:
        return self->write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return self->seekWrite(data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return self->tellWrite();
    case ZIP_SOURCE_COMMIT_WRITE:
        return self->commitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        self->rollbackWrite();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return self->remove();
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->m_error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_STAT, ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
            ZIP_SOURCE_CLOSE, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_REMOVE, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return self->fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t ArchiveSource::stat(void* data, zip_uint64_t length) {
    auto* result = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
    if (!result)
        return -1;
    struct stat st {};
    const int status = m_readFd >= 0 ? ::fstat(m_readFd, &st) : ::stat(m_path.c_str(), &st);
    // libzip takes exactly this error, a read error with ENOENT, for "create the archive".
    if (status != 0)
        return fail(ZIP_ER_READ, errno);
    zip_stat_init(result);
    result->size = static_cast<zip_uint64_t>(st.st_size);
    result->mtime = st.st_mtime;
    result->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

zip_int64_t ArchiveSource::open() {
    close();
    m_readFd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_readFd < 0)
        return fail(ZIP_ER_OPEN, errno);
    struct stat st {};
    if (::fstat(m_readFd, &st) != 0) {
        const int error = errno;
        close();
        return fail(ZIP_ER_OPEN, error);
    }
    m_readSize = static_cast<zip_uint64_t>(st.st_size);
    m_readOffset = 0;
    return 0;
}

zip_int64_t ArchiveSource::read(void* data, zip_uint64_t length) {
    const zip_uint64_t left = m_readOffset < m_readSize ? m_readSize - m_readOffset : 0;
    const auto wanted = static_cast<std::size_t>(std::min(length, left));
    ssize_t n;
    do {
        n = ::pread(m_readFd, data, wanted, static_cast<off_t>(m_readOffset));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return fail(ZIP_ER_READ, errno);
    m_readOffset += static_cast<zip_uint64_t>(n);
    return n;
}

zip_int64_t ArchiveSource::seek(void* data, zip_uint64_t length) {
    const zip_int64_t offset =
        zip_source_seek_compute_offset(m_readOffset, m_readSize, data, length, &m_error);
    if (offset < 0)
        return -1;
    m_readOffset = static_cast<zip_uint64_t>(offset);
    return 0;
}

void ArchiveSource::close() {
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
}

zip_int64_t ArchiveSource::beginWrite() {
    rollbackWrite();
    struct stat old {};
    const bool replacing = ::stat(m_path.c_str(), &old) == 0;
    // The kernel applies the umask (or the folder's default ACL) to 0666: a new archive gets the
    // mode any new file there would get.
    m_writeFd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_writeFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No O_TMPFILE on this file system: a named file beside the archive, made the same way.
        for (int attempt = 0; attempt < NameAttempts && m_writeFd < 0; ++attempt) {
            const std::string name = TemporaryNameFor(m_path);
            m_writeFd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
            if (m_writeFd >= 0)
                m_temporaryName = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (m_writeFd < 0)
        return fail(ZIP_ER_TMPOPEN, errno);
    // The new archive keeps the old one's permission bits. Failure is left alone, as libzip
    // does: file systems without Unix permissions refuse it, and the archive is sound anyway.
    if (replacing)
        (void)::fchmod(m_writeFd, old.st_mode & 07777);
    return 0;
}

zip_int64_t ArchiveSource::write(const void* data, zip_uint64_t length) {
    const char* bytes = static_cast<const char*>(data);
    zip_uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_writeFd, bytes + done, static_cast<std::size_t>(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(ZIP_ER_WRITE, errno);
        done += static_cast<zip_uint64_t>(n);
    }
    return static_cast<zip_int64_t>(length);
}

zip_int64_t ArchiveSource::seekWrite(void* data, zip_uint64_t length) {
    auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
    if (!args)
        return -1;
    if (args->whence != SEEK_SET && args->whence != SEEK_CUR && args->whence != SEEK_END)
        return fail(ZIP_ER_INVAL, 0);
    if (::lseek(m_writeFd, static_cast<off_t>(args->offset), args->whence) < 0)
        return fail(ZIP_ER_SEEK, errno);
    return 0;
}

zip_int64_t ArchiveSource::tellWrite() {
    const off_t offset = ::lseek(m_writeFd, 0, SEEK_CUR);
    if (offset < 0)
        return fail(ZIP_ER_TELL, errno);
    return static_cast<zip_int64_t>(offset);
}

// libzip sends no rollback after a failed commit, so every failure here cleans up itself.
zip_int64_t ArchiveSource::commitWrite() {
    int error = 0;
    int zipError = ZIP_ER_WRITE;
    if (::fsync(m_writeFd) != 0) {
        error = errno;
    } else if (m_temporaryName.empty() && !nameAnonymousTemporary()) {
        error = errno;
        zipError = ZIP_ER_RENAME;
    } else {
        // Closed before the rename, so a late write error cannot follow a replaced archive.
        const int fd = std::exchange(m_writeFd, -1);
        if (::close(fd) != 0) {
            error = errno;
        } else if (::rename(m_temporaryName.c_str(), m_path.c_str()) != 0) {
            error = errno;
            zipError = ZIP_ER_RENAME;
        }
    }
    if (error != 0) {
        rollbackWrite();
        return fail(zipError, error);
    }
    m_temporaryName.clear();
    // Makes the rename itself durable. The archive is already in place, so a failure here is
    // not one of this Add.
    const int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// Gives the anonymous file a free name beside the archive; false with errno set.
bool ArchiveSource::nameAnonymousTemporary() {
    const std::string link = "/proc/self/fd/" + std::to_string(m_writeFd);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string name = TemporaryNameFor(m_path);
        int status = ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself; the kernel allows that to privileged processes.
        if (status != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
            status = ::linkat(m_writeFd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (status == 0) {
            m_temporaryName = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void ArchiveSource::rollbackWrite() {
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_writeFd = -1;
    if (!m_temporaryName.empty())
        ::unlink(m_temporaryName.c_str());
    m_temporaryName.clear();
}

zip_int64_t ArchiveSource::remove() {
    if (::unlink(m_path.c_str()) != 0)
        return fail(ZIP_ER_REMOVE, errno);
    return 0;
}

zip_int64_t ArchiveSource::fail(int zipError, int systemError) {
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}
