// The module's deflate engine alone: the blocks of a file, joined, are one raw deflate stream
// that plain zlib inflates to the file, with the CRC of the whole file.

#include "deflateengine.h"

#include "support/wordtext.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Text-like data from WordText that deflate can compress.
std::string TextData(std::size_t size, unsigned seed) { return WordText(size, seed); }

// Xorshift64 noise with shifts 13, 7 and 17, taking bits 24 to 31 for each byte. The data has
// little repetition, so blocks are tested on bytes that barely compress. The seed gives a
// different but repeatable stream.
std::string NoiseData(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

class DeflateEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so after the call the array holds the name of the
        // folder it made.
        char pattern[] = "/tmp/deflateengine_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = folder + "/" + name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the engine reads it.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // The identity comes from stat at call time. The changed-file test relies on this, since take
    // passes the file's current identity to beginFile.
    static FileIdentity identity(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return IdentityOf(st);
    }

    // Takes one file's blocks from the engine; inflates them with zlib into `inflated`.
    static void take(DeflateEngine& engine, const void* key, const std::string& path,
                     std::string& inflated, std::uint32_t& crc, int& error) {
        engine.beginFile(key, path, identity(path));
        std::string stream;
        // The running CRC starts as the CRC of no bytes. Each block's CRC is combined with that
        // block's data length, so for blocks A and B the result equals the CRC of A followed by B.
        crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
        error = 0;
        for (;;) {
            const DeflateEngine::Block* block = engine.nextBlock();
            ASSERT_NE(block, nullptr);
            error = block->error;
            if (error != 0) {
                // On an error the block is still released, and inflated is left untouched.
                engine.releaseBlock();
                return;
            }
            const std::string out(reinterpret_cast<const char*>(block->output.data()),
                                  block->outputLength);
            if (!block->last) {
                // A sync flush ends every block but the last on a byte boundary.
                ASSERT_GE(out.size(), 4u);
                EXPECT_EQ(out.substr(out.size() - 4), std::string("\0\0\xff\xff", 4));
            }
            stream += out;
            crc = static_cast<std::uint32_t>(
                crc32_combine(crc, block->crc, static_cast<z_off_t>(block->dataLength)));
            // last is copied before release, as the block need not stay valid after it.
            const bool last = block->last;
            engine.releaseBlock();
            if (last)
                break;
        }
        inflated = Inflate(stream);
    }

    static std::string Inflate(const std::string& raw) {
        z_stream z{};
        // A negative window size means raw deflate with no zlib header or trailer, which is what
        // the joined blocks form.
        EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
        std::string out;
        std::vector<unsigned char> buffer(1 << 16);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        z.avail_in = static_cast<uInt>(raw.size());
        int status = Z_OK;
        // The loop refills a 64 KiB output buffer until inflate returns something other than Z_OK.
        // Only Z_STREAM_END with no input left counts as a single whole stream.
        while (status == Z_OK) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            status = inflate(&z, Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        }
        EXPECT_EQ(status, Z_STREAM_END) << "not one whole deflate stream";
        EXPECT_EQ(z.avail_in, 0u) << "data after the stream's end";
        inflateEnd(&z);
        return out;
    }

    static std::uint32_t Crc(const std::string& data) {
        return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                                reinterpret_cast<const Bytef*>(data.data()),
                                                static_cast<uInt>(data.size())));
    }

    std::string folder;
};

struct EngineCase {
    int level;
    unsigned workers;
    bool callingThread = false; // no threads: each block is read and deflated when taken
};

class DeflateEngineBlocks : public DeflateEngineTest,
                            public ::testing::WithParamInterface<EngineCase> {};

TEST_P(DeflateEngineBlocks, FilesInflateWithPlainZlibToTheirBytes) {
    const std::size_t block = DeflateEngine::BlockSize;
    // Sizes sit on and around block boundaries: five blocks plus 1000, empty, exactly one block,
    // one block plus one, noise of two blocks plus 17, and 300 bytes. The key of each file is the
    // address of its element in contents, which does not move after this vector is built.
    const std::vector<std::string> contents{TextData(5 * block + 1000, 1),
                                            "",
                                            TextData(block, 2),
                                            TextData(block + 1, 3),
                                            NoiseData(2 * block + 17, 4),
                                            TextData(300, 5)};
    std::vector<std::string> paths;
    std::vector<DeflateEngine::PlannedFile> plan;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        paths.push_back(write(std::string("f").append(std::to_string(i)), contents[i]));
        plan.push_back({&contents[i], paths.back(), contents[i].size()});
    }
    DeflateEngine engine(GetParam().level, GetParam().workers);
    if (GetParam().callingThread)
        engine.startOnCallingThread(5 * block + 1000);
    else
        engine.start(plan);
    // Files are taken in their planned order.
    for (std::size_t i = 0; i < contents.size(); ++i) {
        std::string inflated;
        std::uint32_t crc = 0;
        int error = 0;
        take(engine, &contents[i], paths[i], inflated, crc, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(inflated, contents[i]) << "file " << i;
        EXPECT_EQ(crc, Crc(contents[i])) << "file " << i;
    }
}

// Three threaded cases use 1, 4 and 3 workers; the other three run on the calling thread with no
// workers, at levels 1, 6 and 9.
INSTANTIATE_TEST_SUITE_P(Levels, DeflateEngineBlocks,
                         ::testing::Values(EngineCase{1, 1}, EngineCase{6, 4}, EngineCase{9, 3},
                                           EngineCase{1, 0, true}, EngineCase{6, 0, true},
                                           EngineCase{9, 0, true}));

// A small file's state is sized to it; the stream stays one that plain zlib inflates.
TEST_F(DeflateEngineTest, OnTheCallingThreadASmallFileInflatesToItsBytes) {
    const std::string small = TextData(3000, 10), empty;
    const std::string pathSmall = write("small", small), pathEmpty = write("empty", empty);
    DeflateEngine engine(6);
    // The state is sized to the 3000-byte file, and the empty file after it must still inflate to
    // nothing with the CRC of no bytes.
    engine.startOnCallingThread(small.size());
    for (const auto& [path, contents] : {std::pair{pathSmall, small}, std::pair{pathEmpty, empty}}) {
        std::string inflated;
        std::uint32_t crc = 0;
        int error = 0;
        take(engine, &contents, path, inflated, crc, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(inflated, contents);
        EXPECT_EQ(crc, Crc(contents));
    }
}

// Threads are started for blocks to deflate: never more workers than a plan has blocks.
TEST_F(DeflateEngineTest, NoMoreWorkersThanBlocks) {
    const std::string small = TextData(300, 11), large = TextData(3 * DeflateEngine::BlockSize, 12);
    const std::string pathSmall = write("small", small), pathLarge = write("large", large);
    DeflateEngine engine(6, 8);
    // 300 bytes make a single block, so one worker starts although eight were allowed.
    engine.start({{&small, pathSmall, small.size()}});
    EXPECT_EQ(engine.workers(), 1u);
    // With one block for the small file and three for the large one, the plan has four blocks, so
    // four workers start.
    engine.start({{&small, pathSmall, small.size()}, {&large, pathLarge, large.size()}});
    EXPECT_EQ(engine.workers(), 4u);
    std::string inflated;
    std::uint32_t crc = 0;
    int error = 0;
    take(engine, &small, pathSmall, inflated, crc, error);
    EXPECT_EQ(inflated, small);
    take(engine, &large, pathLarge, inflated, crc, error);
    EXPECT_EQ(inflated, large);
}

// The caller takes files in another order than planned, or a file changed after the engine
// read it: the engine reads again, and the caller gets the file as it is now.
TEST_F(DeflateEngineTest, OutOfOrderOrChangedFilesAreReadAgain) {
    const std::string a = TextData(3 * DeflateEngine::BlockSize, 6), b = TextData(1000, 7);
    const std::string pathA = write("a", a), pathB = write("b", b);
    DeflateEngine engine(6, 2);
    engine.start({{&a, pathA, a.size()}, {&b, pathB, b.size()}});
    std::string inflated;
    std::uint32_t crc = 0;
    int error = 0;
    // b is taken before a, the reverse of the plan.
    take(engine, &b, pathB, inflated, crc, error);
    EXPECT_EQ(inflated, b);

    engine.start({{&a, pathA, a.size()}, {&b, pathB, b.size()}});
    ::usleep(20000); // the engine has likely read the file by now; the test holds either way
    const std::string changed = NoiseData(DeflateEngine::BlockSize + 5, 8);
    // a is overwritten after the second start with noise of one block plus 5 bytes. take then
    // stats the new file, so the caller expects the new contents and their CRC.
    write("a", changed);
    take(engine, &a, pathA, inflated, crc, error);
    EXPECT_EQ(inflated, changed);
    EXPECT_EQ(crc, Crc(changed));
    take(engine, &b, pathB, inflated, crc, error);
    EXPECT_EQ(inflated, b);
}

TEST_F(DeflateEngineTest, AFileThatCannotBeOpenedEndsWithItsError) {
    const std::string b = TextData(1000, 9);
    const std::string missing = folder + "/missing", pathB = write("b", b);
    DeflateEngine engine(6, 2);
    int keyA = 0;
    // The missing file is planned with size 0 and begun with an empty identity. Its first block
    // must carry ENOENT, and b after it must still come out whole.
    engine.start({{&keyA, missing, 0}, {&b, pathB, b.size()}});
    engine.beginFile(&keyA, missing, {});
    const DeflateEngine::Block* block = engine.nextBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->error, ENOENT);
    engine.releaseBlock();
    std::string inflated;
    std::uint32_t crc = 0;
    int error = 0;
    take(engine, &b, pathB, inflated, crc, error);
    EXPECT_EQ(inflated, b);
}

} // namespace
