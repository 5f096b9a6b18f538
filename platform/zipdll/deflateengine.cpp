#include "deflateengine.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

void ByteBuffer::grow(std::size_t size) {
    if (size <= m_size)
        return;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[size]);
    if (m_size > 0)
        std::memcpy(bigger.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bigger);
    m_size = size;
}

namespace {

// Deflates one block into its output: primed with the window, ended with a sync flush, or
// with the final bit for the file's last block. The data goes in in slices, so a stop is seen
// within one slice's time, a few milliseconds even at level 9.
int DeflateBlock(z_stream& stream, DeflateEngine::Block& block, const std::atomic<bool>& halt) {
    constexpr std::size_t Slice = 16 * 1024;
    if (deflateReset(&stream) != Z_OK)
        return EINVAL;
    if (block.windowLength > 0 &&
        deflateSetDictionary(&stream, block.input.data(), static_cast<uInt>(block.windowLength)) !=
            Z_OK)
        return EINVAL;
    unsigned char* data = block.input.data() + block.windowLength;
    stream.next_in = data;
    stream.avail_in = 0;
    // The bound leaves out the sync flush's few bytes.
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(block.dataLength)) + 64;
    if (block.output.size() < bound)
        block.output.grow(bound);
    stream.next_out = block.output.data();
    stream.avail_out = static_cast<uInt>(block.output.size());
    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < block.dataLength) {
            if (halt.load(std::memory_order_relaxed))
                return ECANCELED;
            const std::size_t n = std::min(Slice, block.dataLength - fed);
            stream.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        const bool lastSlice = fed == block.dataLength;
        const int flush = !lastSlice ? Z_NO_FLUSH : block.last ? Z_FINISH : Z_SYNC_FLUSH;
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            return EINVAL;
        if (lastSlice &&
            (block.last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0))
            break;
        if (stream.avail_out == 0) {
            const std::size_t used = block.output.size();
            block.output.grow(used * 2);
            stream.next_out = block.output.data() + used;
            stream.avail_out = static_cast<uInt>(block.output.size() - used);
        }
    }
    block.outputLength = block.output.size() - stream.avail_out;
    block.crc = static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(block.dataLength)));
    return 0;
}

// Reads up to one block of data after the block's window; 0 or the errno of the failure.
int FillBlock(int fd, DeflateEngine::Block& block) {
    unsigned char* at = block.input.data() + block.windowLength;
    std::size_t got = 0;
    while (got < DeflateEngine::BlockSize) {
        const ssize_t n = ::read(fd, at + got, DeflateEngine::BlockSize - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    block.dataLength = got;
    return 0;
}

// Reads the block after the full block `current` into `following`, primed with the last 32 KiB
// of `current`'s data: an empty `following` without error means the file ended with `current`.
void ReadFollowing(int fd, const DeflateEngine::Block& current, DeflateEngine::Block& following) {
    following.windowLength = DeflateEngine::WindowSize;
    following.dataLength = following.outputLength = 0;
    std::memcpy(following.input.data(),
                current.input.data() + current.windowLength + DeflateEngine::BlockSize -
                    DeflateEngine::WindowSize,
                DeflateEngine::WindowSize);
    following.error = FillBlock(fd, following);
}

// The cores this process may run on (a CPU set or taskset narrows them), else every core.
unsigned CoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// The calling thread's run: one file at a time, two blocks, one deflate stream.
struct DeflateEngine::CallingThreadRun {
    z_stream stream{};
    bool streamReady = false;
    int fd = -1;
    int openError = 0;
    FileIdentity identity;
    std::int64_t openedAtNs = 0;
    bool first = true;
    bool ended = true;
    Block blocks[2];
    Block* current = nullptr;
    Block* pending = nullptr; // read ahead, not deflated yet

    ~CallingThreadRun() {
        closeFile();
        if (streamReady)
            deflateEnd(&stream);
    }
    void closeFile() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    Block* other(const Block* block) { return block == &blocks[0] ? &blocks[1] : &blocks[0]; }
};

namespace {

// Window bits and memory level enough for files up to `size` bytes: a small file's deflate
// state is a fraction of the full one, which costs more to set up and clear than the file does
// to deflate. The output is the same standard stream.
void StreamSizeFor(std::uint64_t size, int& windowBits, int& memLevel) {
    windowBits = 9;
    while (windowBits < MAX_WBITS && (std::uint64_t{1} << windowBits) < size + 262)
        ++windowBits;
    memLevel = size <= 64 * 1024 ? 6 : 8;
}

} // namespace

DeflateEngine::DeflateEngine(int level, unsigned workers)
    : m_level(std::clamp(level, 1, 9)), m_maxWorkers(workers ? workers : CoreCount()) {}

std::size_t DeflateEngine::BlocksOf(const std::vector<PlannedFile>& plan) {
    std::size_t blocks = 0;
    for (const PlannedFile& file : plan)
        blocks += std::max<std::uint64_t>(1, (file.size + BlockSize - 1) / BlockSize);
    return blocks;
}

DeflateEngine::~DeflateEngine() {
    stop();
}

bool DeflateEngine::start(std::vector<PlannedFile> plan) {
    return launch(std::move(plan));
}

bool DeflateEngine::launch(std::vector<PlannedFile> plan) {
    stop();
    m_plan = std::move(plan);
    m_positions.clear();
    for (std::size_t i = 0; i < m_plan.size(); ++i)
        m_positions.emplace(m_plan[i].key, i);
    // A worker without a block of its own would only cost its start.
    m_workerCount = static_cast<unsigned>(std::min<std::size_t>(m_maxWorkers, BlocksOf(m_plan)));
    // Enough blocks to keep every worker busy while the calling thread takes blocks back and
    // the reader reads ahead into the next files.
    m_maxBlocks = 4 * m_workerCount + 4;
    m_refill = m_maxBlocks / 4;
    m_stop = false;
    m_halt = false;
    m_readerDone = false;
    m_outOfStep = false;
    m_running = true;
    try {
        m_reader = std::thread(&DeflateEngine::readFiles, this);
        for (unsigned i = 0; i < m_workerCount; ++i)
            m_workers.emplace_back(&DeflateEngine::work, this);
    } catch (const std::system_error&) {
        // Fewer workers than cores still do the work; none cannot.
        if (!m_reader.joinable() || m_workers.empty()) {
            stop();
            return false;
        }
    }
    return true;
}

void DeflateEngine::startOnCallingThread(std::uint64_t largestFile) {
    stop();
    auto run = std::make_unique<CallingThreadRun>();
    int windowBits = MAX_WBITS, memLevel = 8;
    StreamSizeFor(largestFile, windowBits, memLevel);
    run->streamReady = deflateInit2(&run->stream, m_level, Z_DEFLATED, -windowBits, memLevel,
                                    Z_DEFAULT_STRATEGY) == Z_OK;
    for (Block& block : run->blocks)
        block.input.grow(WindowSize + BlockSize);
    m_callingThread = std::move(run);
    m_halt = false;
    m_running = true;
}

void DeflateEngine::beginFileHere(const std::string& path) {
    CallingThreadRun& run = *m_callingThread;
    run.closeFile();
    run.openError = 0;
    run.identity = {};
    run.first = true;
    run.ended = false;
    run.current = run.pending = nullptr;
    run.openedAtNs = FileClockNs();
    // Never waits on a pipe that took the file's place.
    run.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (run.fd < 0)
        run.openError = errno;
    else if (::fstat(run.fd, &st) != 0)
        run.openError = errno;
    else if (!S_ISREG(st.st_mode))
        run.openError = EINVAL;
    else
        run.identity = IdentityOf(st);
}

const DeflateEngine::Block* DeflateEngine::nextBlockHere() {
    CallingThreadRun& run = *m_callingThread;
    if (run.ended)
        return nullptr;
    Block* block = run.pending ? run.pending : run.other(run.current);
    const bool filled = run.pending != nullptr;
    run.pending = nullptr;
    if (!filled) {
        block->windowLength = block->dataLength = block->outputLength = 0;
        block->error = run.openError;
        if (block->error == 0)
            block->error = FillBlock(run.fd, *block);
    }
    block->first = run.first;
    block->identity = run.identity;
    block->openedAtNs = run.openedAtNs;
    block->last = block->error != 0 || block->dataLength < BlockSize;
    run.first = false;
    if (!block->last) {
        // A full block: only the next read tells whether the file goes on.
        Block* following = run.other(block);
        ReadFollowing(run.fd, *block, *following);
        if (following->error == 0 && following->dataLength == 0)
            block->last = true;
        else
            run.pending = following;
    }
    if (block->error == 0) {
        block->error = ENOMEM;
        try {
            if (run.streamReady)
                block->error = DeflateBlock(run.stream, *block, m_halt);
        } catch (const std::exception&) {
        }
    }
    block->done = true;
    run.ended = block->last || block->error != 0;
    run.current = block;
    return block;
}

void DeflateEngine::halt() {
    if (!m_running)
        return;
    m_halt = true;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_space.notify_all();
    m_work.notify_all();
    m_finished.notify_all();
}

void DeflateEngine::stop() {
    if (!m_running)
        return;
    halt();
    m_callingThread.reset();
    if (m_reader.joinable())
        m_reader.join();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    m_ordered.clear();
    m_todo.clear();
    m_free.clear();
    for (const auto& block : m_blocks)
        m_free.push_back(block.get());
    m_inFlight = 0;
    m_taken = nullptr;
    m_readerDone = true;
    m_running = false;
}

bool DeflateEngine::stopping() {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

DeflateEngine::Block* DeflateEngine::acquire() {
    std::unique_lock lock(m_mutex);
    if (m_inFlight >= m_maxBlocks) {
        // Woken once a quarter of the blocks is free, not at every block.
        m_readerWaiting = true;
        m_space.wait(lock, [&] { return m_stop || m_inFlight + m_refill <= m_maxBlocks; });
        m_readerWaiting = false;
    }
    if (m_stop)
        return nullptr;
    ++m_inFlight;
    Block* block;
    if (m_free.empty()) {
        m_blocks.push_back(std::make_unique<Block>());
        block = m_blocks.back().get();
        block->input.grow(WindowSize + BlockSize);
    } else {
        block = m_free.back();
        m_free.pop_back();
    }
    block->windowLength = block->dataLength = block->outputLength = 0;
    block->crc = 0;
    block->first = block->last = block->done = false;
    block->error = 0;
    block->identity = {};
    block->openedAtNs = 0;
    return block;
}

void DeflateEngine::submit(Block* block) {
    {
        std::lock_guard lock(m_mutex);
        block->done = block->error != 0;
        m_ordered.push_back(block);
        if (!block->done)
            m_todo.push_back(block);
    }
    m_finished.notify_all();
    if (!block->done)
        m_work.notify_one();
}

void DeflateEngine::readFiles() {
    try {
        for (std::size_t position = 0; position < m_plan.size() && !stopping(); ++position)
            readFile(position);
    } catch (const std::exception&) {
        // Out of memory: the reading ends here, and the caller finds no further block.
    }
    {
        std::lock_guard lock(m_mutex);
        m_readerDone = true;
    }
    m_finished.notify_all();
}

void DeflateEngine::readFile(std::size_t position) {
    Block* current = acquire();
    if (!current)
        return;
    current->file = position;
    current->first = true;
    current->openedAtNs = FileClockNs();
    // Never waits on a pipe that took the file's place.
    const int fd = ::open(m_plan[position].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        current->error = errno;
        current->last = true;
        submit(current);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        current->error = errno;
    else if (!S_ISREG(st.st_mode))
        current->error = EINVAL;
    else
        current->identity = IdentityOf(st);
    if (st.st_size > static_cast<off_t>(BlockSize))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (current->error == 0)
        current->error = FillBlock(fd, *current);
    for (;;) {
        if (current->error != 0 || current->dataLength < BlockSize) {
            current->last = true;
            submit(current);
            break;
        }
        // A full block: only the next read tells whether the file goes on.
        Block* following = acquire();
        if (!following)
            break; // stopped; stop() takes every block back
        following->file = position;
        ReadFollowing(fd, *current, *following);
        if (following->error == 0 && following->dataLength == 0) {
            current->last = true;
            submit(current);
            std::lock_guard lock(m_mutex);
            m_free.push_back(following);
            --m_inFlight;
            break;
        }
        submit(current);
        current = following;
    }
    ::close(fd);
}

void DeflateEngine::work() {
    z_stream stream{};
    const bool ready = deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        Block* block;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_stop || !m_todo.empty(); });
            if (m_stop)
                break;
            block = m_todo.front();
            m_todo.pop_front();
        }
        int error = ENOMEM;
        try {
            if (ready)
                error = DeflateBlock(stream, *block, m_halt);
        } catch (const std::exception&) {
            error = ENOMEM;
        }
        {
            std::lock_guard lock(m_mutex);
            block->error = error;
            block->done = true;
        }
        m_finished.notify_all();
    }
    if (ready)
        deflateEnd(&stream);
}

void DeflateEngine::beginFile(const void* key, const std::string& path,
                              const FileIdentity& current) {
    if (m_callingThread) {
        beginFileHere(path);
        return;
    }
    const auto it = m_positions.find(key);
    bool inStep = m_running && !m_outOfStep && it != m_positions.end();
    if (inStep) {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return !m_ordered.empty() || m_readerDone; });
        const Block* head = m_ordered.empty() ? nullptr : m_ordered.front();
        inStep = head && head->first && head->file == it->second && head->error == 0 &&
                 head->identity == current;
    }
    if (!inStep) {
        std::vector<PlannedFile> rest{{key, path, static_cast<std::uint64_t>(current.size)}};
        if (it != m_positions.end())
            rest.insert(rest.end(), m_plan.begin() + std::ptrdiff_t(it->second) + 1, m_plan.end());
        launch(std::move(rest));
    }
    // In step again only once the file's last block is released.
    m_outOfStep = true;
}

const DeflateEngine::Block* DeflateEngine::nextBlock() {
    if (m_callingThread)
        return nextBlockHere();
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] {
        return (!m_ordered.empty() && m_ordered.front()->done) ||
               (m_ordered.empty() && m_readerDone);
    });
    m_taken = m_ordered.empty() ? nullptr : m_ordered.front();
    return m_taken;
}

void DeflateEngine::releaseBlock() {
    if (!m_taken)
        return; // also on the calling thread, whose blocks stay its own
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        m_ordered.pop_front();
        if (m_taken->last)
            m_outOfStep = false;
        m_free.push_back(m_taken);
        --m_inFlight;
        m_taken = nullptr;
        wake = m_readerWaiting && m_inFlight + m_refill <= m_maxBlocks;
    }
    if (wake)
        m_space.notify_one();
}
