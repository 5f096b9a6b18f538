#pragma once
// Text made of a few words in a fixed pseudo-random order: compresses well, like real text, and
// the same size and seed always give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string WordText(std::size_t size, unsigned seed)
{
    static const char* const words[] = {"quill ", "box",  " lantern\n", "fold ", "entry",
                                        " of ",   "2718", "archive ",   "the "};
    std::string text;
    text.reserve(size + 16);
    std::uint32_t state = seed * 2654435761u + 7;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 9];
    }
    text.resize(size);
    return text;
}
