#include "archivesource.h"

#include "linktarget.h"
#include "placefile.h"
#include "zip64fields.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Writes gather up to this much before they go to the file.
constexpr std::size_t WriteBufferSize = 256 * 1024;
// Reads of the old archive are served from a window of this size: libzip reads the directory
// in pieces of a few dozen bytes, two per entry.
constexpr std::size_t ReadBufferSize = 64 * 1024;
// Only extents at least this long are shared with the old archive: sharing every small piece
// would leave an archive that grows by small Adds in ever more fragments.
constexpr zip_uint64_t MinSharedExtent = 1024 * 1024;
// Extents asked for per FIEMAP call.
constexpr unsigned ExtentsPerQuery = 64;

// Extents whose blocks cannot be shared: not on disk yet, packed with other data or encoded.
constexpr std::uint32_t UnshareableExtent = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                            FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_NOT_ALIGNED |
                                            FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;

zip_uint64_t RoundUp(zip_uint64_t value, zip_uint64_t block) {
    return (value + block - 1) / block * block;
}

} // namespace

// An archive reached through symbolic links is replaced where it really lies: the rename then
// updates the links' target and leaves the links alone, instead of putting a plain file in place
// of the link. A link to a file that does not exist yet is followed too, so the new archive is
// made where the link leads.
std::string ResolvedArchivePath(const std::string& path) {
    return PathBehindLinks(path);
}

ArchiveSource::ArchiveSource(std::string path)
    : m_path(ResolvedArchivePath(path)), m_folder(FolderOfPath(m_path)) {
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
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
        return self->beginWriteCloning(length);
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
            ZIP_SOURCE_CLOSE, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_BEGIN_WRITE_CLONING,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SUPPORTS, -1);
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
    // The state libzip read the archive in; only that file may be replaced at commit.
    if (!m_opened) {
        m_opened = true;
        m_openedAs = IdentityOf(st);
    }
    return 0;
}

bool ArchiveSource::frontKept(zip_t* archive) {
    return m_layoutState != Layout::Unread || settleFront(archive);
}

// Reads the old archive's layout, checked against libzip's entries where `archive` is given, and
// from it what stands in front of the entries; false where that cannot be known.
bool ArchiveSource::settleFront(zip_t* archive) {
    if (!m_opened) {
        m_layoutState = Layout::FrontOnly; // a new archive: nothing in front
        m_front = 0;
        return true;
    }
    if (m_readFd >= 0 && ReadArchiveLayout(m_readFd, m_readSize, m_layout)) {
        // The layout counts only if it describes the entries libzip found.
        const zip_int64_t count =
            archive ? zip_get_num_entries(archive, ZIP_FL_UNCHANGED)
                    : static_cast<zip_int64_t>(m_layout.entries.size());
        bool agrees = count >= 0 && static_cast<zip_uint64_t>(count) == m_layout.entries.size();
        for (zip_uint64_t i = 0; archive && agrees && i < m_layout.entries.size(); ++i) {
            zip_stat_t st;
            const EntryPlace& entry = m_layout.entries[i];
            agrees = zip_stat_index(archive, i, ZIP_FL_UNCHANGED, &st) == 0 &&
                     st.size == entry.uncompressedSize && st.comp_size == entry.compressedSize &&
                     st.crc == entry.crc;
        }
        if (agrees) {
            m_layoutState = Layout::Known;
            m_front = m_layout.front;
            return true;
        }
    }
    // Without a layout the front is known only where the first entry starts the file.
    char signature[4];
    if (m_readFd >= 0 && ReadExactly(m_readFd, signature, sizeof signature, 0) &&
        (std::memcmp(signature, "PK\3\4", 4) == 0 || std::memcmp(signature, "PK\5\6", 4) == 0)) {
        m_layoutState = Layout::FrontOnly;
        m_front = 0;
        return true;
    }
    return false;
}

zip_int64_t ArchiveSource::read(void* data, zip_uint64_t length) {
    const zip_uint64_t left = m_readOffset < m_readSize ? m_readSize - m_readOffset : 0;
    const auto wanted = static_cast<std::size_t>(std::min(length, left));
    const bool inWindow = m_readWindowSize > 0 && m_readOffset >= m_readWindowAt &&
                          m_readOffset + wanted <= m_readWindowAt + m_readWindowSize;
    if (!inWindow && wanted < ReadBufferSize) {
        if (!m_readWindow)
            m_readWindow.reset(new char[ReadBufferSize]);
        ssize_t n;
        do {
            n = ::pread(m_readFd, m_readWindow.get(), ReadBufferSize,
                        static_cast<off_t>(m_readOffset));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return fail(ZIP_ER_READ, errno);
        m_readWindowAt = m_readOffset;
        m_readWindowSize = static_cast<std::size_t>(n);
    }
    if (inWindow || wanted < ReadBufferSize) {
        const std::size_t count =
            std::min<std::size_t>(wanted, m_readWindowAt + m_readWindowSize - m_readOffset);
        std::memcpy(data, m_readWindow.get() + (m_readOffset - m_readWindowAt), count);
        m_readOffset += count;
        return static_cast<zip_int64_t>(count);
    }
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
    m_readWindowSize = 0;
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
}

// libzip writes the whole archive from its first entry on; whatever stood in front of that
// entry goes first, and libzip's offsets, taken from tellWrite, count it in.
zip_int64_t ArchiveSource::beginWrite() {
    rollbackWrite();
    if (m_layoutState == Layout::Unread && !settleFront(nullptr))
        return fail(ZIP_ER_INCONS, 0); // what stands in front cannot be kept: nothing is written
    if (!copiesSoundly(m_front))
        return fail(ZIP_ER_INCONS, 0);
    if (createTemporary() < 0)
        return -1;
    m_keptAsItWas = 0;
    if (m_front > 0 && !copyFront(m_front)) {
        rollbackWrite();
        return -1;
    }
    m_writePosition = m_front;
    return 0;
}

// libzip keeps the old archive's first `offset` bytes as they are and writes the rest after
// them. The offset is taken only where it is the start of the old directory or of one of its
// entries that no entry in front of it overlaps: libzip guesses the end of the last entry assuming
// a 16-byte data descriptor, which cuts a 24-byte ZIP64 one short. Anything else is refused, and
// libzip then writes the whole archive.
zip_int64_t ArchiveSource::beginWriteCloning(zip_uint64_t offset) {
    rollbackWrite();
    if (m_layoutState == Layout::Unread && !settleFront(nullptr))
        return fail(ZIP_ER_INCONS, 0);
    if (m_readFd < 0 || offset < m_front || offset == 0 || offset > m_readSize ||
        !keepsWholeEntries(offset))
        return fail(ZIP_ER_OPNOTSUPP, 0);
    if (!copiesSoundly(offset))
        return fail(ZIP_ER_INCONS, 0);
    if (createTemporary() < 0)
        return -1;
    m_keptAsItWas = offset; // less what the copy puts through memory
    if (!copyFront(offset)) {
        rollbackWrite();
        return -1;
    }
    m_writePosition = offset;
    return 0;
}

bool ArchiveSource::keepsWholeEntries(zip_uint64_t offset) {
    if (m_layoutState != Layout::Known)
        return false;
    const DirectoryPlace& place = m_layout.directory;
    if (offset == place.offset)
        return true;
    if (offset > place.offset)
        return false;
    bool atEntry = false;
    for (const EntryPlace& entry : m_layout.entries) {
        atEntry = atEntry || entry.offset == offset;
        // An entry in front whose data reaches past the offset would be cut.
        if (entry.offset < offset && entry.compressedSize > offset - entry.offset)
            return false;
    }
    if (!atEntry)
        return false;
    char signature[4];
    return ::pread(m_readFd, signature, sizeof signature, static_cast<off_t>(offset)) == 4 &&
           std::memcmp(signature, "PK\3\4", 4) == 0;
}

void ArchiveSource::setReplaced(zip_uint64_t index, bool replaced) {
    if (m_replaced.size() <= index)
        m_replaced.resize(index + 1);
    m_replaced[index] = replaced;
}

// Whether libzip can copy every old entry from `from` on that it does not replace: not one
// whose size is exactly 0xFFFFFFFF.
bool ArchiveSource::copiesSoundly(zip_uint64_t from) {
    m_unsoundCopy = -1;
    if (m_layoutState != Layout::Known)
        return true;
    for (std::size_t i = 0; i < m_layout.entries.size(); ++i) {
        const EntryPlace& entry = m_layout.entries[i];
        const bool replaced = i < m_replaced.size() && m_replaced[i];
        if (entry.offset >= from && !replaced &&
            (entry.uncompressedSize == 0xFFFFFFFFu || entry.compressedSize == 0xFFFFFFFFu)) {
            m_unsoundCopy = static_cast<zip_int64_t>(i);
            return false;
        }
    }
    return true;
}

// Puts the old archive's first `length` bytes into the new file: extents of at least
// MinSharedExtent are shared where the file system can, everything else is copied.
bool ArchiveSource::copyFront(zip_uint64_t length) {
    struct stat st {};
    if (::fstat(m_readFd, &st) != 0) {
        fail(ZIP_ER_READ, errno);
        return false;
    }
    const zip_uint64_t block = st.st_blksize >= 512 && (st.st_blksize & (st.st_blksize - 1)) == 0
                                   ? static_cast<zip_uint64_t>(st.st_blksize)
                                   : 4096;
    std::vector<char> request(sizeof(fiemap) + ExtentsPerQuery * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(request.data());
    zip_uint64_t copied = 0;   // everything in front of this is in the new file
    zip_uint64_t mappedTo = 0; // extents in front of this have been looked at
    bool last = false;
    while (!last && mappedTo < length && m_sharing != Sharing::Refused &&
           m_copying != Copying::ThroughMemory) {
        std::memset(request.data(), 0, request.size());
        map->fm_start = mappedTo;
        map->fm_length = length - mappedTo;
        map->fm_extent_count = ExtentsPerQuery;
        if (::ioctl(m_readFd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            break; // no map: everything is copied
        const zip_uint64_t mappedBefore = mappedTo;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            const zip_uint64_t start = std::max<zip_uint64_t>(extent.fe_logical, copied);
            const zip_uint64_t end =
                std::min<zip_uint64_t>(extent.fe_logical + extent.fe_length, length);
            mappedTo = std::max<zip_uint64_t>(mappedTo, extent.fe_logical + extent.fe_length);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
            if (extent.fe_length < MinSharedExtent || (extent.fe_flags & UnshareableExtent))
                continue;
            const zip_uint64_t from = RoundUp(start, block);
            const zip_uint64_t to = end / block * block;
            if (to <= from || to - from < MinSharedExtent)
                continue;
            if (!copyRange(copied, from, false) || !copyRange(from, to, true))
                return false;
            copied = to;
        }
        if (mappedTo <= mappedBefore)
            break;
    }
    return copyRange(copied, length, false);
}

// Copies bytes [from, to) of the old archive to the same place in the new file, which ends at
// `from`. With `share` the blocks are shared where the file system allows it. Small pieces are
// copied through memory wherever sharing may work, since the kernel's copy would share them too.
bool ArchiveSource::copyRange(zip_uint64_t from, zip_uint64_t to, bool share) {
    if (from >= to)
        return true;
    if (share && m_sharing != Sharing::Refused) {
        file_clone_range range{};
        range.src_fd = m_readFd;
        range.src_offset = from;
        range.src_length = to - from;
        range.dest_offset = from;
        if (::ioctl(m_writeFd, FICLONERANGE, &range) == 0) {
            m_sharing = Sharing::Works;
            m_writtenSize = to;
            return true;
        }
        if (errno == ENOSPC || errno == EIO || errno == EDQUOT) {
            fail(ZIP_ER_WRITE, errno);
            return false;
        }
        m_sharing = Sharing::Refused; // not this file system, or not these files: copy instead
    }
    loff_t in = static_cast<loff_t>(from);
    loff_t out = static_cast<loff_t>(from);
    const auto end = static_cast<loff_t>(to);
    bool kernelCopy = m_sharing == Sharing::Refused && m_copying != Copying::ThroughMemory;
    while (in < end) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(m_readFd, &in, m_writeFd, &out,
                                                static_cast<std::size_t>(end - in), 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {
                fail(ZIP_ER_READ, EIO); // the old archive is shorter than its directory says
                return false;
            }
            if (errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL &&
                errno != EBADF) {
                fail(ZIP_ER_WRITE, errno);
                return false;
            }
            kernelCopy = false; // no kernel copy here: through memory
            continue;
        }
        // Written by this process: what the read-back check reads covers it.
        m_keptAsItWas = std::min(m_keptAsItWas, static_cast<zip_uint64_t>(out));
        const auto want = static_cast<std::size_t>(
            std::min<loff_t>(end - in, static_cast<loff_t>(WriteBufferSize)));
        const ssize_t n = ::pread(m_readFd, m_buffer.get(), want, in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(ZIP_ER_READ, n < 0 ? errno : EIO);
            return false;
        }
        if (!writeAt(m_buffer.get(), static_cast<std::size_t>(n), static_cast<zip_uint64_t>(out)))
            return false;
        in += n;
        out += n;
    }
    m_writtenSize = std::max(m_writtenSize, to);
    return true;
}

// FUSE file systems: statfs's f_type for every one of them.
constexpr decltype(statfs::f_type) FuseMagic = 0x65735546;

zip_int64_t ArchiveSource::createTemporary() {
    struct stat old {};
    const bool replacing = ::stat(m_path.c_str(), &old) == 0;
    // The kernel applies the umask (or the folder's default ACL) to 0666: a new archive gets the
    // mode any new file there would get.
    m_writeFd = placefile::OpenUnnamed(m_folder, 0666);
    if (m_writeFd < 0 && placefile::LacksUnnamedFiles(errno)) {
        // No O_TMPFILE on this file system: a named file beside the archive, made the same way.
        m_writeFd = placefile::CreateAtFreeName(placefile::TemporaryPrefixFor(m_path), 0666,
                                                m_temporaryName);
    }
    if (m_writeFd < 0)
        return fail(ZIP_ER_TMPOPEN, errno);
    // Through FUSE the kernel's copy gains nothing (it is the daemon's reads and writes anyway),
    // and files written on FAT through FUSE after one have come out broken: the old archive's
    // front goes through memory there.
    struct statfs fs {};
    if (::fstatfs(m_writeFd, &fs) == 0 && fs.f_type == FuseMagic)
        m_copying = Copying::ThroughMemory;
    // The new archive keeps the old one's owner, group and permission bits, so an Add by another
    // user (the superuser, say) leaves the archive its owner's.
    if (replacing)
        placefile::KeepOwnerAndMode(m_writeFd, old);
    if (!m_buffer)
        m_buffer.reset(new char[WriteBufferSize]);
    m_buffered = 0;
    m_bufferAt = 0;
    m_writePosition = 0;
    m_writtenSize = 0;
    return 0;
}

// Gathers writes in the buffer while they continue it (or overwrite part of it, as libzip does
// when it goes back to complete a local header); anything else sends the buffer out first.
zip_int64_t ArchiveSource::write(const void* data, zip_uint64_t length) {
    const char* bytes = static_cast<const char*>(data);
    const bool continuesBuffer = m_writePosition >= m_bufferAt &&
                                 m_writePosition <= m_bufferAt + m_buffered &&
                                 m_writePosition - m_bufferAt + length <= WriteBufferSize;
    if (m_buffered > 0 && !continuesBuffer && !flushWrites())
        return -1;
    if (m_buffered == 0) {
        m_bufferAt = m_writePosition;
        if (length >= WriteBufferSize) {
            if (!writeAt(bytes, static_cast<std::size_t>(length), m_writePosition))
                return -1;
            m_writePosition += length;
            return static_cast<zip_int64_t>(length);
        }
    }
    const auto at = static_cast<std::size_t>(m_writePosition - m_bufferAt);
    std::memcpy(m_buffer.get() + at, bytes, static_cast<std::size_t>(length));
    m_buffered = std::max(m_buffered, at + static_cast<std::size_t>(length));
    m_writePosition += length;
    return static_cast<zip_int64_t>(length);
}

bool ArchiveSource::flushWrites() {
    if (m_buffered == 0)
        return true;
    const std::size_t length = std::exchange(m_buffered, 0);
    return writeAt(m_buffer.get(), length, m_bufferAt);
}

bool ArchiveSource::writeAt(const char* data, std::size_t length, zip_uint64_t at) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pwrite(m_writeFd, data + done, length - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(ZIP_ER_WRITE, errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_writtenSize = std::max<zip_uint64_t>(m_writtenSize, at + length);
    return true;
}

zip_int64_t ArchiveSource::seekWrite(void* data, zip_uint64_t length) {
    auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
    if (!args)
        return -1;
    zip_int64_t base = 0;
    if (args->whence == SEEK_CUR)
        base = static_cast<zip_int64_t>(m_writePosition);
    else if (args->whence == SEEK_END)
        base = static_cast<zip_int64_t>(std::max(m_writtenSize, m_bufferAt + m_buffered));
    else if (args->whence != SEEK_SET)
        return fail(ZIP_ER_INVAL, 0);
    if (args->offset < -base)
        return fail(ZIP_ER_INVAL, 0);
    m_writePosition = static_cast<zip_uint64_t>(base + args->offset);
    return 0;
}

zip_int64_t ArchiveSource::tellWrite() {
    return static_cast<zip_int64_t>(m_writePosition);
}

// libzip sends no rollback after a failed commit, so every failure here cleans up itself.
zip_int64_t ArchiveSource::commitWrite() {
    m_readBackFailed = false;
    int error = 0;
    int zipError = ZIP_ER_WRITE;
    if (!flushWrites())
        error = zip_error_code_system(&m_error);
    else
        error = CompleteZip64Fields(m_writeFd, m_writtenSize);
    // Flushed before the rename, so a crash soon after cannot leave a torn archive in place.
    if (error == 0 && ::fsync(m_writeFd) != 0)
        error = errno;
    // Read back from the file system before it replaces anything: a file system that loses or
    // misplaces a write (a FUSE daemon, say) must not put a broken archive in place of a good
    // one, whose entries would then be gone for good.
    if (error == 0 && !ReadsBackAsWritten(m_writeFd, m_writtenSize, m_keptAsItWas)) {
        m_readBackFailed = true;
        error = EIO;
    }
    if (error == 0) {
        error = putInPlace();
        zipError = m_changedMeanwhile ? ZIP_ER_CHANGED : ZIP_ER_RENAME;
    }
    if (error != 0) {
        rollbackWrite();
        return fail(zipError, error);
    }
    m_temporaryName.clear();
    // The rename reaches the disk with the folder's next flush; the module forces that only
    // where it is about to delete moved files.
    return 0;
}

// Puts the new archive at the archive's path: over the file libzip read, if that is still what
// the path names, or as a new file where there was none and still is none. Another program's
// file at the path is never replaced. 0 or an errno.
int ArchiveSource::putInPlace() {
    struct stat st {};
    const bool present = ::stat(m_path.c_str(), &st) == 0;
    if (present != m_opened || (present && !(IdentityOf(st) == m_openedAs))) {
        m_changedMeanwhile = true;
        return present ? EEXIST : ENOENT;
    }
    if (!m_opened && m_temporaryName.empty()) {
        // A new archive: linked in under its name, which fails if a file took the name meanwhile.
        const int error = placefile::LinkUnnamed(m_writeFd, m_path);
        m_changedMeanwhile = error == EEXIST;
        if (error != 0)
            return error;
        const int fd = std::exchange(m_writeFd, -1);
        if (::close(fd) != 0) {
            const int closeError = errno;
            ::unlink(m_path.c_str()); // nobody has had it yet
            return closeError;
        }
        return 0;
    }
    if (m_temporaryName.empty()) {
        const int error =
            placefile::LinkUnnamedAtFreeName(m_writeFd, placefile::TemporaryPrefixFor(m_path),
                                             m_temporaryName);
        if (error != 0)
            return error;
    }
    // Closed before the rename, so a late write error cannot follow a replaced archive.
    const int fd = std::exchange(m_writeFd, -1);
    if (::close(fd) != 0)
        return errno;
    if (m_opened)
        return ::rename(m_temporaryName.c_str(), m_path.c_str()) == 0 ? 0 : errno;
    // A new archive never replaces a file that took its name meanwhile. This Add holds the
    // archive's lock, which is what the last resort of file systems without "no replace" renames
    // and hard links leans on.
    const int error = placefile::RenameOntoNothing(m_temporaryName, m_path);
    m_changedMeanwhile = error == EEXIST;
    if (error == 0)
        m_temporaryName.clear();
    return error;
}

void ArchiveSource::rollbackWrite() {
    m_buffered = 0;
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_writeFd = -1;
    if (!m_temporaryName.empty())
        ::unlink(m_temporaryName.c_str());
    m_temporaryName.clear();
}

// libzip removes an archive it would write without entries. An Add takes no entry out, so that
// happens only where an archive without entries gets none: the file stays as it was, whatever
// stands in front of its end record included.
zip_int64_t ArchiveSource::remove() {
    return 0;
}

zip_int64_t ArchiveSource::fail(int zipError, int systemError) {
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}
