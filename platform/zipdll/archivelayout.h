#pragma once
// Where the parts of an existing archive lie, read straight from its end record and central
// directory: enough to tell whether an offset in the archive is the start of an entry or of the
// directory, and whether an entry in front of it reaches past it. Offsets are as the archive
// stores them.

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

struct EntryPlace {
    std::uint64_t offset = 0;         // of the local header
    std::uint64_t compressedSize = 0; // of the data after it
};

// Where the entries the directory names lie, in its order; false where the directory cannot be
// read or parsed.
bool ReadEntryPlaces(int fd, const DirectoryPlace& place, std::vector<EntryPlace>& entries);
