#include "filesource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return self->open();
    case ZIP_SOURCE_READ:
        return self->read(data, length);
    case ZIP_SOURCE_CLOSE:
        self->close();
        return 0;
    case ZIP_SOURCE_STAT:
        return self->stat(data, length);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
        return self->attributes(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->m_error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        return self->fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t FileSource::open() {
    m_sinceReport = 0;
    const auto size = static_cast<std::int64_t>(m_file.size);
    if (!m_reporter.newFile(m_file.storedName, size))
        return fail(ZIP_ER_CANCELLED, 0);
    m_fd = ::open(m_file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_failure = errno;
        return fail(ZIP_ER_OPEN, m_failure);
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

zip_int64_t FileSource::read(void* data, zip_uint64_t length) {
    ssize_t n;
    do {
        n = ::read(m_fd, data, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_failure = errno;
        return fail(ZIP_ER_READ, m_failure);
    }
    m_sinceReport += static_cast<std::uint64_t>(n);
    while (m_sinceReport >= ReportStep) {
        m_sinceReport -= ReportStep;
        if (!m_reporter.progress(static_cast<std::int64_t>(ReportStep)))
            return fail(ZIP_ER_CANCELLED, 0);
    }
    return n;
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
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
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
    return sizeof(zip_file_attributes_t);
}

void FileSource::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

zip_int64_t FileSource::fail(int zipError, int systemError) {
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}
