// Makes the file trees of the window benchmark (bench/windowbench.sh):
//
//   windowcorpus mixed FOLDER MIB          text and noise files of many sizes, about MIB in all
//   windowcorpus many FOLDER MIB COUNT     COUNT small text files (1 to 8 KiB) in folders of
//                                          their own, beside a mixed tree up to MIB in all
//   windowcorpus large FOLDER COUNT MIB    COUNT noise files of MIB each
//   windowcorpus entries FOLDER COUNT KIB  COUNT text files of KIB each, side by side

#include "corpus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Mostly small and middling text files, a few large ones, a sixth of them noise.
void MakeMixed(const std::string& root, std::uint64_t total) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint64_t written = 0;
    for (int i = 0; written < total; ++i) {
        const std::uint64_t r = Next(state);
        const std::uint64_t pick = r % 100;
        const std::uint64_t size = pick < 70   ? KiB + r % (64 * KiB)
                                   : pick < 92 ? 64 * KiB + r % MiB
                                               : 2 * MiB + r % (10 * MiB);
        const std::string name = root + "/t" + std::to_string(i % 7) + "/u" +
                                 std::to_string(i % 5) + "/f" + std::to_string(i);
        if ((r >> 32) % 6 == 0)
            WriteNoiseFile(name + ".bin", size, static_cast<std::uint32_t>(i));
        else
            WriteTextFile(name + ".txt", size, static_cast<std::uint32_t>(i));
        written += size;
    }
}

// Small files first in the walk (folders "s..." sort before the mixed tree's "t..."), so that
// their stretch of the work can be told apart.
void MakeMany(const std::string& root, std::uint64_t total, int count) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t written = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t size = KiB + Next(state) % (7 * KiB);
        WriteTextFile(root + "/s" + std::to_string(i % 10) + "/small" + std::to_string(i) + ".txt",
                      size, static_cast<std::uint32_t>(50000 + i));
        written += size;
    }
    if (written < total)
        MakeMixed(root, total - written);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "mixed") {
        MakeMixed(argv[2], std::strtoull(argv[3], nullptr, 10) * MiB);
        return 0;
    }
    if (argc == 5 && mode == "many") {
        MakeMany(argv[2], std::strtoull(argv[3], nullptr, 10) * MiB, std::atoi(argv[4]));
        return 0;
    }
    if (argc == 5 && mode == "entries") {
        const int count = std::atoi(argv[3]);
        const std::uint64_t size = std::strtoull(argv[4], nullptr, 10) * KiB;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/e%05d.txt", i);
            WriteTextFile(argv[2] + std::string(name), size, static_cast<std::uint32_t>(900 + i));
        }
        return 0;
    }
    if (argc == 5 && mode == "large") {
        const int count = std::atoi(argv[3]);
        const std::uint64_t size = std::strtoull(argv[4], nullptr, 10) * MiB;
        for (int i = 0; i < count; ++i)
            WriteNoiseFile(std::string(argv[2]) + "/large" + std::to_string(i) + ".bin", size,
                           static_cast<std::uint32_t>(100 + i));
        return 0;
    }
    std::fprintf(stderr, "usage: windowcorpus mixed FOLDER MIB | many FOLDER MIB COUNT |"
                         " large FOLDER COUNT MIB | entries FOLDER COUNT KIB\n");
    return 2;
}
