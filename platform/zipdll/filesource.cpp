#include "filesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

FileSource::~FileSource() {
    close();
    zip_error_fini(&m_error);
}

zip_source_t* FileSource::create(zip_t* archive) {
    return zip_source_function(archive, &FileSource::Dispatch, this);
}

zip_int64_t FileSource::Dispatch(void* state, void* data, zip_uint64_t length,
                                 zip_source_cmd_t cmd) {
    auto* self = static_cast<FileSource*>(state);
    // Nothing may unwind through libzip.
    try {
        return self->dispatch(data, length, cmd);
    } catch (const std::exception&) {
        return self->fail(ZIP_ER_MEMORY, 0);
    }
}

zip_int64_t FileSource::dispatch(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return open();
    case ZIP_SOURCE_READ:
        return read(data, length);
    case ZIP_SOURCE_CLOSE:
        close();
        return 0;
    case ZIP_SOURCE_STAT:
        return stat(data, length);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
        return attributes(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        return fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t FileSource::open() {
    if (m_engine)
        return openDeflated();
    m_sinceReport = 0;
    const auto size = static_cast<std::int64_t>(m_file.size);
    if (!m_reporter.newFile(m_file.storedName, size))
        return fail(ZIP_ER_CANCELLED, 0);
    const std::int64_t openedAt = FileClockNs();
    // Never waits on a pipe or device that took the file's place; such a name fails.
    m_fd = ::open(m_file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_failure = errno;
        return fail(ZIP_ER_OPEN, m_failure);
    }
    struct stat st {};
    const bool known = ::fstat(m_fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        m_failure = known ? EINVAL : errno;
        close();
        return fail(ZIP_ER_OPEN, m_failure);
    }
    m_readIdentity = IdentityOf(st);
    m_readAtNs = openedAt;
    // Summed only where a move may have to read the file again: libzip sums it too.
    m_sumsData = m_sumsAlways || readRacily();
    m_dataSize = 0;
    m_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

zip_int64_t FileSource::read(void* data, zip_uint64_t length) {
    if (m_engine)
        return readDeflated(static_cast<unsigned char*>(data), length);
    ssize_t n;
    do {
        n = ::read(m_fd, data, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_failure = errno;
        return fail(ZIP_ER_READ, m_failure);
    }
    if (m_sumsData) {
        m_crc = static_cast<std::uint32_t>(
            crc32(m_crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
        m_dataSize += static_cast<std::uint64_t>(n);
    }
    if (!countProgress(static_cast<std::uint64_t>(n)))
        return fail(ZIP_ER_CANCELLED, 0);
    return n;
}

bool FileSource::countProgress(std::uint64_t bytes) {
    m_sinceReport += bytes;
    while (m_sinceReport >= ReportStep) {
        m_sinceReport -= ReportStep;
        if (!m_reporter.progress(static_cast<std::int64_t>(ReportStep)))
            return false;
    }
    return true;
}

// The same reports and failures as a plain read: the new-file report first, then a look at the
// file as it is now, which fails for a file that is gone. The engine's data is used only if it
// read the file in this same state; otherwise it reads the file again.
zip_int64_t FileSource::openDeflated() {
    m_sinceReport = 0;
    m_block = nullptr;
    m_blockOffset = 0;
    m_ended = false;
    m_dataSize = 0;
    m_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const auto size = static_cast<std::int64_t>(m_file.size);
    if (!m_reporter.newFile(m_file.storedName, size)) {
        m_engine->halt();
        return fail(ZIP_ER_CANCELLED, 0);
    }
    // A file the process may not read passes the stat; the engine's open then fails alike.
    struct stat st {};
    if (::stat(m_file.path.c_str(), &st) != 0) {
        m_failure = errno;
        return fail(ZIP_ER_OPEN, m_failure);
    }
    m_engine->beginFile(this, m_file.path, IdentityOf(st));
    return 0;
}

// Fills the whole buffer but at the end: the encryption layer above takes a short read for the
// end of the data.
zip_int64_t FileSource::readDeflated(unsigned char* data, zip_uint64_t length) {
    zip_uint64_t copied = 0;
    while (copied < length) {
        if (!m_block || m_blockOffset == m_block->outputLength) {
            if (m_block) {
                m_ended = m_block->last;
                m_engine->releaseBlock();
                m_block = nullptr;
            }
            if (m_ended)
                break;
            m_block = m_engine->nextBlock();
            if (!m_block)
                return fail(ZIP_ER_INTERNAL, 0);
            m_blockOffset = 0;
            if (m_block->error != 0) {
                m_failure = m_block->error;
                return fail(ZIP_ER_READ, m_failure);
            }
            if (m_block->first) {
                m_readIdentity = m_block->identity;
                m_readAtNs = m_block->openedAtNs;
            }
            m_crc = static_cast<std::uint32_t>(
                crc32_combine(m_crc, m_block->crc, static_cast<z_off_t>(m_block->dataLength)));
            m_dataSize += m_block->dataLength;
            if (!countProgress(m_block->dataLength)) {
                m_engine->halt(); // the workers stop now, not once libzip has given up
                return fail(ZIP_ER_CANCELLED, 0);
            }
        }
        const std::size_t n = static_cast<std::size_t>(
            std::min<zip_uint64_t>(length - copied, m_block->outputLength - m_blockOffset));
        std::memcpy(data + copied, m_block->output.data() + m_blockOffset, n);
        m_blockOffset += n;
        copied += n;
    }
    return static_cast<zip_int64_t>(copied);
}

zip_int64_t FileSource::stat(void* data, zip_uint64_t length) {
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
    if (!st)
        return -1;
    zip_stat_init(st);
    // The size keeps ZIP64 records out of entries that do not need them. The modification time
    // is required by libzip 1.7's traditional encryption: without it the password check byte
    // does not match the entry's time and every reader rejects the right password.
    st->size = m_file.size;
    st->mtime = m_file.mtime;
    st->valid = ZIP_STAT_MTIME;
    // Near 4 GiB the size is left out until the data is known: libzip then gives the local
    // header its ZIP64 sizes in any case. Given the size, it decides by that size alone, and a
    // stored file of exactly 4 GiB less one byte, or data that encryption or deflate takes past
    // that, gets a header without them (which readers refuse) or fails the Add.
    if (m_file.size < MaySpanFourGiB)
        st->valid |= ZIP_STAT_SIZE;
    if (m_engine) {
        // Already deflated: libzip copies the data. Size and CRC are known once it was read.
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        if (m_ended) {
            st->size = m_dataSize;
            st->crc = m_crc;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC;
        }
    }
    return sizeof(zip_stat_t);
}

zip_int64_t FileSource::attributes(void* data, zip_uint64_t length) {
    auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &m_error);
    if (!attributes)
        return -1;
    zip_file_attributes_init(attributes);
    attributes->valid =
        ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
    attributes->host_system = ZIP_OPSYS_UNIX;
    attributes->external_file_attributes = static_cast<zip_uint32_t>(m_file.mode & 0xffff) << 16;
    if (m_engine) {
        // What libzip's own deflate reports: the level in bits 1 and 2 of the flags.
        const int level = m_engine->level();
        attributes->valid |=
            ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->version_needed = 20;
        attributes->general_purpose_bit_mask = 0x0006;
        attributes->general_purpose_bit_flags = level < 3 ? 4 : level > 7 ? 2 : 0;
    }
    return sizeof(zip_file_attributes_t);
}

void FileSource::close() {
    if (m_block) {
        m_engine->releaseBlock();
        m_block = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

zip_int64_t FileSource::fail(int zipError, int systemError) {
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}
