#pragma once
// A file stream over a POSIX file descriptor, raising the run time's stream exceptions with the
// texts of the program it is linked into.

#include <cstdint>
#include <string>

class FileStream {
public:
    enum class Mode {
        Read,      // an existing file, read only
        ReadWrite, // an existing file, read and write
        Create,    // a new file, or an existing one emptied; read and write
    };
    enum class Share {
        Shared,
        // Takes an advisory flock lock; the opening fails while another holder has one (saying
        // that another program is writing to the file), and the lock goes with the close.
        Exclusive,
    };

    // Raises EFOpenError ("Cannot open file %s"), or EFCreateError for Mode::Create, also when
    // something other than a plain file stands at the name (a folder, a pipe, a device).
    FileStream(const std::string& fileName, Mode mode, Share share = Share::Shared);
    // Takes over fd, a descriptor open for reading and writing on fileName; the stream closes it.
    FileStream(int fd, const std::string& fileName);
    // Closes without raising; a caller that must know of a failing close calls Close first.
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    const std::string& fileName() const { return m_fileName; }
    // The descriptor, while the stream is open: for calls on the file itself (its owner, its
    // mode, its name).
    int Handle() const { return m_fd; }

    // Moves up to count bytes and returns how many moved; fewer only at the end of the file or
    // on a failure of the system.
    std::int64_t Read(void* buffer, std::int64_t count);
    std::int64_t Write(const void* buffer, std::int64_t count);
    // The same, but fewer bytes than asked raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);

    std::int64_t Position() const { return m_position; }
    // Any position from 0 on is accepted, also one behind the end of the file.
    void SetPosition(std::int64_t position);
    // Raises EReadError when the system cannot tell the size.
    std::int64_t Size() const;

    // Copies the whole source, from its start, to this stream's position: in the kernel where
    // it can, else through a bounded buffer; a short read raises EReadError, a short write
    // EWriteError.
    void CopyFrom(FileStream& source);
    // The same for count bytes of the source from position from on.
    void CopyFrom(FileStream& source, std::int64_t from, std::int64_t count);

    // Makes what was written durable (fsync); raises EWriteError when the system reports a
    // failure. Call it before deleting another copy of the data.
    void Commit();
    // For a stream that is committed at its end: what is written goes to the disk in steps
    // while writing goes on, so the commit finds little left to do. A failing step shows
    // only at the commit, which reports it.
    void WriteBackWhileWriting() { m_writeBackEarly = true; }
    // For reading back what was written and flushed (Commit first): from now on each read
    // drops the cached pages it covers before it reads, so it gets what the file system holds
    // rather than what this process wrote. Only those pages go, so it costs little on a large
    // file.
    void ReadFromTheDisk() { m_readFromDisk = true; }

    // Releases the file; later calls other than the destructor are not allowed. Some file
    // systems (NFS, quotas) report a failed write only here: on a stream that was written, a
    // failing close raises EWriteError, the file released all the same.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    // Releases the descriptor; false when the system reported a failure.
    bool release() noexcept;
    // Notes bytes written at [from, to) and starts their write-back once enough are waiting.
    void written(std::int64_t from, std::int64_t to) noexcept;

    std::string m_fileName;
    int m_fd = -1;
    std::int64_t m_position = 0;
    bool m_written = false;
    bool m_writeBackEarly = false;
    bool m_readFromDisk = false;
    // Written, and not yet handed to the write-back: the span from the lowest to the highest.
    std::int64_t m_unsentFrom = 0;
    std::int64_t m_unsentTo = 0;
};
