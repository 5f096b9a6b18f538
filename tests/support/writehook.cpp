/*
 * Linked with --wrap=pwrite, every pwrite reaches __wrap_pwrite. While g_action is set it is
 * consulted first, and a false answer loses the write. Each WriteHook sets that one global action,
 * and destroying it clears the action.
 */
#include "writehook.h"

#include <unistd.h>

#include <utility>

extern "C" ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);

namespace {

WriteHook::Action g_action;
bool g_inAction = false; // what the action itself writes goes straight through

} // namespace

extern "C" ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    // g_inAction lets writes made by the action itself go straight through instead of recursing
    // into it.
    if (g_action && !g_inAction) {
        g_inAction = true;
        const bool pass = g_action(fd, buffer, count, offset);
        g_inAction = false;
        // A lost write still reports count bytes written, so the caller sees success.
        if (!pass)
            return static_cast<ssize_t>(count);
    }
    return __real_pwrite(fd, buffer, count, offset);
}

WriteHook::WriteHook(Action action) { g_action = std::move(action); }

WriteHook::~WriteHook() { g_action = nullptr; }

namespace {

constexpr std::size_t kEndRecordSize = 22;

// True when the buffer's final 22 bytes begin with the end record's four signature bytes. A buffer
// shorter than 22 bytes never matches.
bool EndsWithTheEndRecord(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return count >= kEndRecordSize && bytes[count - 22] == 'P' && bytes[count - 21] == 'K' &&
           bytes[count - 20] == 5 && bytes[count - 19] == 6;
}

} // namespace

WriteHook AtTheEndRecordsWrite(std::function<void()> action)
{
    // Returning a WriteHook works only through C++17's guaranteed copy elision, since the class
    // has neither copy nor move.
    return WriteHook(
        [action = std::move(action)](int, const void* buffer, std::size_t count, off_t) {
            if (EndsWithTheEndRecord(buffer, count))
                action();
            return true;
        });
}

WriteHook LosingTheEndRecordsWrite()
{
    return WriteHook([](int, const void* buffer, std::size_t count, off_t) {
        return !EndsWithTheEndRecord(buffer, count);
    });
}
