#pragma once
// Deflates the files of one archive on every core. A reader thread reads the files of a plan in
// order and cuts each into blocks of 128 KiB; worker threads deflate the blocks, each primed
// with the 32 KiB before it and ended on a byte boundary (a sync flush), only a file's last
// block with the final bit, so a file's blocks joined form one standard raw deflate stream.
// The calling thread takes the blocks back in plan order. At most a fixed number of blocks are
// in flight, so memory stays bounded whatever the files' sizes; no file is held whole.
// Workers and reader never call back and never touch anything but their blocks.

#include "fileidentity.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Bytes whose growth leaves the new ones unset, so a buffer's pages are touched only as far as
// data fills them: a small file's block costs a few pages, not 160 KiB of zeros.
class ByteBuffer {
public:
    unsigned char* data() { return m_bytes.get(); }
    const unsigned char* data() const { return m_bytes.get(); }
    std::size_t size() const { return m_size; }
    // At least `size` bytes, the present ones kept.
    void grow(std::size_t size);

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    std::size_t m_size = 0;
};

class DeflateEngine {
public:
    static constexpr std::size_t BlockSize = 128 * 1024;
    static constexpr std::size_t WindowSize = 32 * 1024;

    struct Block {
        std::size_t file = 0; // position in the plan
        ByteBuffer input;     // the window before the data, then the data
        std::size_t windowLength = 0;
        std::size_t dataLength = 0;
        ByteBuffer output; // raw deflate data
        std::size_t outputLength = 0;
        std::uint32_t crc = 0; // CRC-32 of the data alone
        bool first = false;
        bool last = false;           // the file ends with this block
        int error = 0;               // errno of a failed open or read; the file ends here
        FileIdentity identity;       // first block: the file as the reader opened it
        std::int64_t openedAtNs = 0; // and when (FileClockNs)
        bool done = false;           // output, crc ready
    };

    // `key` tells the caller's files apart; `path` is read; `size` is what it is expected to
    // hold, which sets how many workers are worth starting.
    struct PlannedFile {
        const void* key;
        std::string path;
        std::uint64_t size = 0;
    };
    // The blocks a plan's files make, at least one a file.
    static std::size_t BlocksOf(const std::vector<PlannedFile>& plan);

    // Levels 1 to 9; at most `workers` threads deflate, 0 meaning one per core the process may
    // run on, and never more than a plan has blocks.
    DeflateEngine(int level, unsigned workers = 0);
    ~DeflateEngine();
    DeflateEngine(const DeflateEngine&) = delete;
    DeflateEngine& operator=(const DeflateEngine&) = delete;

    int level() const { return m_level; }
    // The workers of the run in progress.
    unsigned workers() const { return m_workerCount; }

    // Stops any run and starts reading the plan's files in its order; false when not even
    // one worker thread could be made.
    bool start(std::vector<PlannedFile> plan);
    // Stops any run and starts one without threads: each nextBlock() reads and deflates its
    // block on the calling thread, with a window and hash table no larger than files of up to
    // `largestFile` bytes need. For files that make a block or two, where starting threads
    // would cost more than they save.
    void startOnCallingThread(std::uint64_t largestFile);
    // Stops the threads (a worker ends the slice it deflates) and drops every block.
    void stop();
    // Tells the threads to stop without waiting for them: stop() follows.
    void halt();

    // Calling thread. The file `key` is read next: its blocks follow. When the engine has read
    // ahead other files, or read the file in a state other than `current`, it starts over at
    // this file (and the plan's files after it).
    void beginFile(const void* key, const std::string& path, const FileIdentity& current);
    // The next block of that file, deflated; the one with `last` or an error is its final one.
    // Valid until releaseBlock().
    const Block* nextBlock();
    // A file left before its last block puts the engine out of step: the next beginFile
    // starts over.
    void releaseBlock();

private:
    bool launch(std::vector<PlannedFile> plan);
    void readFiles();
    void readFile(std::size_t position);
    Block* acquire();
    void submit(Block* block);
    void work();
    bool stopping();

    int m_level;
    unsigned m_maxWorkers;
    unsigned m_workerCount = 0;
    std::size_t m_maxBlocks = 0;
    std::size_t m_refill = 0; // free blocks that wake a waiting reader

    std::vector<PlannedFile> m_plan;
    std::unordered_map<const void*, std::size_t> m_positions;

    std::mutex m_mutex;
    std::condition_variable m_space;    // a block became free, or stop
    std::condition_variable m_work;     // a block waits for a worker, or stop
    std::condition_variable m_finished; // a block was deflated
    bool m_stop = false;
    std::atomic<bool> m_halt{false}; // m_stop, read by the workers between slices without the lock
    bool m_readerDone = true;
    std::deque<Block*> m_ordered; // submitted, in plan order, until released
    std::deque<Block*> m_todo;    // waiting for a worker
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block*> m_free;
    std::size_t m_inFlight = 0;
    bool m_readerWaiting = false;

    std::thread m_reader;
    std::vector<std::thread> m_workers;
    bool m_running = false;

    // The run on the calling thread: the file being read, the block handed out and the one
    // read after it to see whether the file goes on.
    struct CallingThreadRun;
    std::unique_ptr<CallingThreadRun> m_callingThread;
    void beginFileHere(const std::string& path);
    const Block* nextBlockHere();
    bool m_outOfStep = false;
    Block* m_taken = nullptr;
};
