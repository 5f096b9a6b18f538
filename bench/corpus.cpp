/*
 * Generates deterministic benchmark files, either text made of words from a fixed list or
 * pseudo-random noise, with each file's content fixed by its seed. WriteWith streams both kinds
 * through a 64 KiB buffer. The corpus makers pick folders, sizes and kinds from their own seeded
 * generators and call it, and FilesBelow lists what they made in a stable order.
 */
#include "corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

struct XorShift {
    std::uint64_t state;
    // Mixing the seed into a constant keeps a seed of 0 from giving a zero state, which xorshift
    // would never leave.
    explicit XorShift(std::uint32_t seed) : state(0x9E3779B97F4A7C15ull ^ seed) {}
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

const char* const Words[] = {"archive", "entry",  "folder", "deflate", "the",  "of",   "and",
                             "window",  "quill",  "box",    "lantern", "fold", "stub", "offset",
                             "a",       "to",     "is",     "zip",     "file", "data", "header",
                             "central", "record", "local",  "name",    "size", "crc",  "level"};

void WriteWith(const std::string& path, std::uint64_t size, std::uint32_t seed, bool text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    XorShift random(seed);
    std::vector<char> buffer(1 << 16);
    std::uint64_t left = size;
    std::string pending;
    std::size_t used = 0;
    // Each pass fills the whole buffer, then writes only what size still needs, so the file ends
    // at exactly size bytes; a size of 0 writes nothing and leaves an empty file.
    while (left > 0) {
        std::size_t fill = 0;
        while (fill < buffer.size()) {
            if (text) {
                // pending holds the current word and its separator, of which used bytes are
                // already copied, so a word cut off at the end of the buffer continues at the
                // start of the next.
                if (used == pending.size()) {
                    used = 0;
                    const std::uint64_t r = random.next();
                    pending = Words[r % (sizeof Words / sizeof *Words)];
                    // One draw picks the word from its low bits, a newline instead of a space
                    // about once in 11 draws, and an appended number of up to five digits about
                    // once in 5.
                    pending += (r >> 32) % 11 == 0 ? '\n' : ' ';
                    if ((r >> 40) % 5 == 0)
                        pending += std::to_string((r >> 44) % 100000);
                }
                const std::size_t n = std::min(pending.size() - used, buffer.size() - fill);
                std::copy_n(pending.data() + used, n, buffer.data() + fill);
                used += n;
                fill += n;
            } else {
                const std::uint64_t r = random.next();
                // Noise takes 8 bytes per draw, lowest byte first.
                const std::size_t n = std::min<std::size_t>(8, buffer.size() - fill);
                for (std::size_t i = 0; i < n; ++i)
                    buffer[fill + i] = static_cast<char>(r >> (8 * i));
                fill += n;
            }
        }
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, fill));
        if (std::fwrite(buffer.data(), 1, chunk, file) != chunk)
            throw std::runtime_error("cannot write " + path);
        left -= chunk;
    }
    std::fclose(file);
}

} // namespace

void WriteTextFile(const std::string& path, std::uint64_t size, std::uint32_t seed) {
    WriteWith(path, size, seed, true);
}

void WriteNoiseFile(const std::string& path, std::uint64_t size, std::uint32_t seed) {
    WriteWith(path, size, seed, false);
}

void MakeSmallFilesCorpus(const std::string& root, int files) {
    XorShift random(1);
    for (int i = 0; i < files; ++i) {
        const std::string folder =
            root + "/d" + std::to_string(i % 20) + "/e" + std::to_string(i % 7);
        // Sizes run from 200 to 8199 bytes; file 23 goes to d3/e2/small23.txt.
        const std::uint64_t size = 200 + random.next() % 8000;
        WriteTextFile(folder + "/small" + std::to_string(i) + ".txt", size,
                      static_cast<std::uint32_t>(i));
    }
}

void MakeLargeFilesCorpus(const std::string& root) {
    const std::uint64_t MiB = 1 << 20;
    WriteTextFile(root + "/text1.log", 48 * MiB, 11);
    WriteTextFile(root + "/sub/text2.log", 32 * MiB, 12);
    WriteNoiseFile(root + "/sub/noise.bin", 24 * MiB, 13);
}

void MakeMixedCorpus(const std::string& root) {
    XorShift random(3);
    for (int i = 0; i < 400; ++i) {
        const std::string folder =
            root + "/m" + std::to_string(i % 9) + "/n" + std::to_string(i % 4);
        const std::uint64_t r = random.next();
        // One draw in ten gives a file of 200000 to 2199999 bytes and the rest get 100 to 60099
        // bytes; one draw in six makes the file noise instead of text.
        const std::uint64_t size = r % 10 == 0 ? 200000 + r % 2000000 : 100 + r % 60000;
        const std::string name = folder + "/mixed" + std::to_string(i);
        if (r % 6 == 0)
            WriteNoiseFile(name + ".bin", size, static_cast<std::uint32_t>(i));
        else
            WriteTextFile(name + ".txt", size, static_cast<std::uint32_t>(i));
    }
    WriteTextFile(root + "/.hidden/notes.txt", 5000, 99);
}

std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    // Sorted by full path, so the order repeats across runs; as strings, small10.txt comes before
    // small2.txt.
    std::sort(files.begin(), files.end());
    return files;
}
