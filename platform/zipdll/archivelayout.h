#pragma once
// Where the parts of an existing archive lie, read straight from its end record and central
// directory: enough to tell whether an offset in the archive is the start of an entry or of the
// directory. Offsets are as the archive stores them.

#include <cstdint>
#include <vector>

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// The central directory of the archive open as `fd` (`fileSize` bytes); false where the end
// record cannot be found or read.
bool ReadDirectoryPlace(int fd, std::uint64_t fileSize, DirectoryPlace& place);

// The offsets of the local headers the directory names, in its order; false where the
// directory cannot be read or parsed.
bool ReadLocalHeaderOffsets(int fd, const DirectoryPlace& place,
                            std::vector<std::uint64_t>& offsets);
