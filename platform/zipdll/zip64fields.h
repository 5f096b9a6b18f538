#pragma once
// libzip 1.7 writes a directory field that holds exactly 0xFFFFFFFF (a size of 4 GiB less one
// byte, or an entry starting at that offset) as the ZIP64 marker 0xFFFFFFFF, but puts the value
// into the entry's ZIP64 extra field only when some field is larger still; and it writes a
// directory that starts at exactly that offset without ZIP64 end records. Readers then find a
// marker with nothing behind it and refuse the archive. This completes what it left out.

#include <cstdint>

// Completes the central directory and end records at the end of the archive just written into
// `fd` (`fileSize` bytes, ending with its end record and comment): every directory field holding
// the marker gets its value in the ZIP64 extra field, and a directory whose offset, size or count
// fills its end record's field gets ZIP64 end records. The local headers of entries of 3.75 GiB
// and more get ZIP64 fields that every reader takes as they are meant. Nothing is written where
// nothing is missing; `fileSize` becomes the archive's new size. Returns 0 or the errno of a
// failed read or write.
int CompleteZip64Fields(int fd, std::uint64_t& fileSize);
