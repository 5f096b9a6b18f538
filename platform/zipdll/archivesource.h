#pragma once
// The archive file as a libzip source: libzip reads the existing archive through it and writes
// the new one into an anonymous temporary file in the archive's folder (O_TMPFILE), which gets a
// name only at commit, just before it is renamed over the archive. A stop, a failure or a killed
// process therefore leaves the archive as it was and no temporary file behind. File systems
// without O_TMPFILE get a named temporary file beside the archive instead, removed on rollback.
// Where libzip keeps the front of the old archive as it is, that part is shared with the old file
// or copied by the kernel instead of being written again entry by entry. Whatever stands in front
// of the old archive's first entry (a self-extractor's program) is kept on every road, and the new
// archive replaces the old one only if nobody else changed or made the file meanwhile.

#include "archivelayout.h"
#include "fileidentity.h"
#include "linktarget.h"

#include <zip.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// The path an archive is read from and replaced at: an archive behind symbolic links is written
// where the links lead, also where the last link leads to nothing yet.
std::string ResolvedArchivePath(const std::string& path);

class ArchiveSource {
public:
    // An existing archive behind symbolic links is read and replaced where the links lead.
    explicit ArchiveSource(std::string path);
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    // Opens the archive through this source (created when missing with ZIP_CREATE). This object
    // must outlive the archive handle; libzip's freeing of the source leaves it alone. Returns
    // NULL with the reason in `error`.
    zip_t* openArchive(int flags, zip_error_t* error);

    // Whether every byte in front of the opened archive's first entry can be kept whatever
    // libzip rewrites: where the layout read from the file agrees with libzip's view of it, or
    // where nothing stands in front of the entries. Call once the archive is open.
    bool frontKept(zip_t* archive);
    // Whether the last commit failed because another program changed, replaced or made the
    // archive while this one was written; that file is then left as the other program left it.
    bool changedMeanwhile() const { return m_changedMeanwhile; }
    // Whether the last commit failed because the new archive, once flushed, did not read back
    // from the file system as it was written; the old archive is then left as it was.
    bool readBackFailed() const { return m_readBackFailed; }
    // Whether the old entry at `index` gets new data, whose header libzip writes anew.
    void setReplaced(zip_uint64_t index, bool replaced);
    // The old entry whose size of exactly 0xFFFFFFFF made the last write stop, or -1. libzip
    // copies such an entry with a local header that marks its sizes as ZIP64 but holds no ZIP64
    // values, which readers refuse; so its header may only be kept as it is.
    zip_int64_t unsoundCopy() const { return m_unsoundCopy; }

private:
    static zip_int64_t Dispatch(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd);
    zip_int64_t stat(void* data, zip_uint64_t length);
    zip_int64_t open();
    zip_int64_t read(void* data, zip_uint64_t length);
    zip_int64_t seek(void* data, zip_uint64_t length);
    void close();
    zip_int64_t beginWrite();
    zip_int64_t beginWriteCloning(zip_uint64_t offset);
    zip_int64_t write(const void* data, zip_uint64_t length);
    zip_int64_t seekWrite(void* data, zip_uint64_t length);
    zip_int64_t tellWrite();
    zip_int64_t commitWrite();
    void rollbackWrite();
    zip_int64_t remove();
    zip_int64_t createTemporary();
    bool keepsWholeEntries(zip_uint64_t offset);
    bool copiesSoundly(zip_uint64_t from);
    bool copyFront(zip_uint64_t length);
    bool copyRange(zip_uint64_t from, zip_uint64_t to, bool share);
    bool flushWrites();
    bool writeAt(const char* data, std::size_t length, zip_uint64_t at);
    int putInPlace();
    bool settleFront(zip_t* archive);
    zip_int64_t fail(int zipError, int systemError);

    std::string m_path;
    std::string m_folder;
    zip_error_t m_error;
    // Reading the existing archive. m_opened: it was opened, as m_openedAs says.
    int m_readFd = -1;
    bool m_opened = false;
    FileIdentity m_openedAs;
    // Its layout, read once; m_front is what stands in front of its first entry.
    enum class Layout { Unread, Known, FrontOnly } m_layoutState = Layout::Unread;
    ArchiveLayout m_layout;
    zip_uint64_t m_front = 0;
    bool m_changedMeanwhile = false;
    bool m_readBackFailed = false;
    // The new file's first bytes, shared with the old archive or copied by the kernel, which this
    // process did not write: their local headers are not read back.
    zip_uint64_t m_keptAsItWas = 0;
    std::vector<bool> m_replaced; // by old entry index
    zip_int64_t m_unsoundCopy = -1;
    zip_uint64_t m_readSize = 0;
    zip_uint64_t m_readOffset = 0;
    // The part of the old archive read last: [m_readWindowAt, m_readWindowAt + m_readWindowSize).
    std::unique_ptr<char[]> m_readWindow;
    zip_uint64_t m_readWindowAt = 0;
    std::size_t m_readWindowSize = 0;
    // Writing the new one. m_temporaryName is empty while the file has no name.
    int m_writeFd = -1;
    std::string m_temporaryName;
    // Writes gather here and go out in large pieces; m_bufferAt is where the buffer's first byte
    // belongs, m_writePosition where the next write goes, m_writtenSize the file's size so far.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffered = 0;
    zip_uint64_t m_bufferAt = 0;
    zip_uint64_t m_writePosition = 0;
    zip_uint64_t m_writtenSize = 0;
    // Whether this file system shares blocks between files: unknown until tried.
    enum class Sharing { Unknown, Works, Refused } m_sharing = Sharing::Unknown;
    // How the kept front is copied where no blocks are shared: by the kernel where it can, or
    // through memory on a file system where the kernel's copy gains nothing (FUSE).
    enum class Copying { Kernel, ThroughMemory } m_copying = Copying::Kernel;
};
