#pragma once
// A libzip source that streams one file from disk in small reads, reporting a new file when
// libzip opens it and progress for every 32 KiB read. No file is ever held whole in memory.
// libzip may open it again when the archive is written a second time; the reports then start
// over from the beginning of the file.
// With a deflate engine the source hands libzip the file's data already deflated (the engine
// has read and compressed it ahead on other threads) and reports the method, size and CRC, so
// libzip copies that data as it is, encrypting it where asked. Without one libzip compresses
// or stores what the source reads.

#include "deflateengine.h"
#include "filespecs.h"
#include "movecheck.h"
#include "reporter.h"

#include <zip.h>

class FileSource {
public:
    FileSource(const SourceFile& file, Reporter& reporter, DeflateEngine* engine = nullptr)
        : m_file(file), m_reporter(reporter), m_engine(engine) {
        zip_error_init(&m_error);
    }
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // A source for zip_file_add. libzip reads it while the archive is closed; this object must
    // outlive that, and libzip's freeing of the source leaves it alone.
    zip_source_t* create(zip_t* archive);

    static constexpr std::uint64_t ReportStep = 32 * 1024;
    // From this size on, a file's stored data may reach 4 GiB.
    static constexpr std::uint64_t MaySpanFourGiB = 0xF0000000u;

    // The error number of an open or read of the file that failed since the last
    // clearFailure(), or 0. A stop answered by the caller is no failure of the file.
    int failure() const { return m_failure; }
    void clearFailure() { m_failure = 0; }
    const SourceFile& file() const { return m_file; }
    // Whether the engine deflates this file.
    bool deflatedAhead() const { return m_engine != nullptr; }
    // From now on libzip compresses what this source reads.
    void leaveEngine() { m_engine = nullptr; }
    // Keeps the size and CRC-32 of every read, not only of a racy one: for a move that is
    // checked against the archive later.
    void sumEveryRead() { m_sumsAlways = true; }
    // The file as it was when the data libzip took last was opened for reading.
    const FileIdentity& readIdentity() const { return m_readIdentity; }
    // Whether an edit since that read could have left the file's times as they were (see
    // movecheck.h). The size and CRC-32 of the data libzip took are known for such a file.
    bool readRacily() const { return EditsMayHide(m_readIdentity, m_readAtNs); }
    // When that read began.
    std::int64_t readAtNs() const { return m_readAtNs; }
    std::uint64_t dataSize() const { return m_dataSize; }
    std::uint32_t dataCrc() const { return m_crc; }

private:
    static zip_int64_t Dispatch(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd);
    zip_int64_t dispatch(void* data, zip_uint64_t length, zip_source_cmd_t cmd);
    zip_int64_t open();
    zip_int64_t read(void* data, zip_uint64_t length);
    zip_int64_t stat(void* data, zip_uint64_t length);
    zip_int64_t attributes(void* data, zip_uint64_t length);
    void close();
    zip_int64_t fail(int zipError, int systemError);
    zip_int64_t openDeflated();
    zip_int64_t readDeflated(unsigned char* data, zip_uint64_t length);
    bool countProgress(std::uint64_t bytes);

    const SourceFile& m_file;
    Reporter& m_reporter;
    zip_error_t m_error;
    int m_fd = -1;
    std::uint64_t m_sinceReport = 0;
    int m_failure = 0;
    FileIdentity m_readIdentity;
    std::int64_t m_readAtNs = 0;
    bool m_sumsData = false; // a plain read keeps size and CRC of what libzip takes
    bool m_sumsAlways = false;

    DeflateEngine* m_engine;
    const DeflateEngine::Block* m_block = nullptr; // the block being handed out
    std::size_t m_blockOffset = 0;
    bool m_ended = false; // the last block was handed out: size and CRC are known
    // The data handed out so far; from the engine always, from a plain read where it is racy.
    std::uint64_t m_dataSize = 0;
    std::uint32_t m_crc = 0;
};
