// The offset shifter over a directory far larger than its buffers: its memory must not grow
// with the number of central headers. A program of its own, so that nothing run before has
// raised the peak of resident memory this test measures.

#include "filestream.h"
#include "zipfixture.h"
#include "zipoffsets.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

constexpr int kHeaders = 200000;
constexpr std::int64_t kDelta = 70000;

// Central header i: no name, extra field or comment, so 46 bytes; the bytes a shift must keep
// vary with i, and the local-header offset is i * 13.
std::string centralHeader(int i, std::int64_t delta)
{
    std::string header("PK\x01\x02", 4);
    for (int k = 0; k < 42; ++k)
        header += static_cast<char>((i * 31 + k * 7) & 0xFF);
    Put16At(header, 4 + 24, 0);
    Put16At(header, 4 + 26, 0);
    Put16At(header, 4 + 28, 0);
    Put32At(header, 4 + 38, static_cast<std::uint32_t>(i * 13 + delta));
    return header;
}

std::string endRecord(std::int64_t delta)
{
    std::string end("PK\x05\x06", 4);
    end += std::string(18, '\0');
    Put16At(end, 8, 0xFFFE);
    Put16At(end, 10, 0xFFFE);
    Put32At(end, 12, static_cast<std::uint32_t>(kHeaders * 46));
    Put32At(end, 16, static_cast<std::uint32_t>(delta)); // the directory starts the file
    return end;
}

// The directory of kHeaders headers and its end record, as they stand after a shift by delta,
// written or compared in slices so that the test itself holds little.
template <typename Slice>
void forEachSlice(std::int64_t delta, Slice slice)
{
    constexpr int kPerSlice = 1000;
    for (int first = 0; first < kHeaders; first += kPerSlice) {
        std::string bytes;
        for (int i = first; i < first + kPerSlice && i < kHeaders; ++i)
            bytes += centralHeader(i, delta);
        slice(bytes);
    }
    slice(endRecord(delta));
}

std::int64_t peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

TEST(ShiftZipOffsetsMemory, HugeDirectoryIsShiftedWithinBoundedMemory)
{
    TempFolder folder;
    const std::string path = folder.file("many.zip");
    {
        FileStream out(path, FileStream::Mode::Create);
        forEachSlice(0, [&out](const std::string& bytes) {
            out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        });
        out.Close();
    }

    const std::int64_t before = peakResidentBytes();
    ShiftZipOffsets(path, kDelta);
    const std::int64_t growth = peakResidentBytes() - before;
    // The directory is 9 MB; a shifter that kept every header would take more than that.
    EXPECT_LT(growth, 4 << 20) << "peak resident memory grew by " << growth << " bytes";
    RecordProperty("PeakGrowthBytes", std::to_string(growth));

    FileStream in(path, FileStream::Mode::Read);
    std::string got;
    bool same = true;
    forEachSlice(kDelta, [&](const std::string& expected) {
        got.resize(expected.size());
        in.ReadBuffer(got.data(), static_cast<std::int64_t>(got.size()));
        same = same && got == expected;
    });
    EXPECT_TRUE(same) << "the shifted directory differs from the expected bytes";
    EXPECT_EQ(in.Position(), in.Size());
}

} // namespace
