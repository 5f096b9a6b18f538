// libFuzzer target for the offset shifter: the first four bytes of an input are the delta, the
// rest is the file. Any failure must leave the file as it was; success must keep its size.

#include "exceptions.h"
#include "zipoffsets.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string& scratchFile()
{
    static const std::string path = [] {
        std::string pattern = "/tmp/qbfuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return pattern;
    }();
    return path;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::int32_t delta;
    std::memcpy(&delta, data, 4);
    const std::string before(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::string& path = scratchFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
    }
    try {
        ShiftZipOffsets(path, delta);
        if (contents(path).size() != before.size())
            std::abort();
    } catch (const EStreamError&) {
        if (contents(path) != before)
            std::abort();
    } catch (const EInvalidOperation&) {
        if (contents(path) != before)
            std::abort();
    }
    return 0;
}
