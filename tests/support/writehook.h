#pragma once
// The file system in a test's hands. A test program linked with -Wl,--wrap=pwrite and this
// file sends every pwrite of the code under test through the hook while one is set: the test
// can act at a chosen write (another program saving over a name meanwhile) or lose the write,
// as a faulty file system does, which then reports it done.

#include <sys/types.h>

#include <cstddef>
#include <functional>

class WriteHook {
public:
    // Called before each write with the descriptor, the bytes and the offset; true lets the
    // write through, false loses it.
    using Action =
        std::function<bool(int fd, const void* buffer, std::size_t count, off_t offset)>;

    explicit WriteHook(Action action);
    ~WriteHook();
    WriteHook(const WriteHook&) = delete;
    WriteHook& operator=(const WriteHook&) = delete;
};

// The composition's last write ends with the end record (an archive without a comment). Hooks
// at that write, while the EXE is being written:
// runs `action` (another program at work meanwhile) and lets the write through,
WriteHook AtTheEndRecordsWrite(std::function<void()> action);
// or loses the write, as a file system that drops one does.
WriteHook LosingTheEndRecordsWrite();
