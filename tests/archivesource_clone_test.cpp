// The archive source keeps the front of the old archive (everything libzip leaves unchanged)
// without rewriting it entry by entry: shared blocks where the file system shares them, the
// kernel's copy elsewhere, a copy through memory where neither works or where the kernel's copy
// gains nothing (FUSE). The link wraps ioctl, copy_file_range and fstatfs, so the tests can play
// a file system that shares blocks, one that refuses, one without the kernel's copy and a FUSE
// one, and can see which of them the source used.

#include "archivesource.h"
#include "archivesource_support.h"
#include "support/filesizelimit.h"
#include "zipfixture.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

struct Calls {
    int shareError = EOPNOTSUPP; // 0: blocks are shared (the wrapper copies them)
    int kernelCopyError = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shared; // offset, length
    int shareAttempts = 0;
    int kernelCopies = 0;
    bool fuse = false; // fstatfs answers with FUSE's magic number
};
Calls g_calls;

bool CopyBytes(int in, int out, std::uint64_t from, std::uint64_t length, std::uint64_t to) {
    std::vector<char> buffer(65536);
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(from));
        if (n <= 0 ||
            ::pwrite(out, buffer.data(), static_cast<std::size_t>(n), static_cast<off_t>(to)) != n)
            return false;
        from += static_cast<std::uint64_t>(n);
        to += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

extern "C" {
int __real_ioctl(int fd, unsigned long request, ...);
ssize_t __real_copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset,
                               std::size_t length, unsigned flags);
int __real_fstatfs(int fd, struct statfs* status);

int __wrap_fstatfs(int fd, struct statfs* status) {
    const int result = __real_fstatfs(fd, status);
    if (result == 0 && g_calls.fuse)
        status->f_type = 0x65735546;
    return result;
}

int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request != FICLONERANGE)
        return __real_ioctl(fd, request, argument);
    ++g_calls.shareAttempts;
    const auto* range = static_cast<const file_clone_range*>(argument);
    if (g_calls.shareError != 0) {
        errno = g_calls.shareError;
        return -1;
    }
    g_calls.shared.emplace_back(range->src_offset, range->src_length);
    if (!CopyBytes(static_cast<int>(range->src_fd), fd, range->src_offset, range->src_length,
                   range->dest_offset)) {
        errno = EIO;
        return -1;
    }
    return 0;
}

ssize_t __wrap_copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset,
                               std::size_t length, unsigned flags) {
    ++g_calls.kernelCopies;
    if (g_calls.kernelCopyError != 0) {
        errno = g_calls.kernelCopyError;
        return -1;
    }
    return __real_copy_file_range(in, inOffset, out, outOffset, length, flags);
}
}

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Writes `bytes` to `path` and flushes it, so its extents are on disk as after an Add.
void WriteDurably(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
}

// Whether this file system maps the file into an extent of at least 1 MiB: only then does the
// source try to share blocks.
bool HasLargeExtent(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<char> request(sizeof(fiemap) + 32 * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(request.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 32;
    bool large = false;
    if (__real_ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
            large = large || map->fm_extents[i].fe_length >= MiB;
    ::close(fd);
    return large;
}

// Every entry's data descriptor, where its local header announces one, is whole: the CRC and
// sizes of the directory, in the 32-bit or the ZIP64 form, ending where the next entry or the
// directory begins.
void ExpectDescriptorsWhole(const std::string& bytes) {
    const std::size_t end = bytes.size() - 22; // no archive comment in these tests
    ASSERT_EQ(Get32At(bytes, end), 0x06054b50u);
    const std::size_t directory = Get32At(bytes, end + 16);
    std::vector<std::size_t> starts;
    struct Entry {
        std::size_t offset;
        std::uint32_t crc, size;
    };
    std::vector<Entry> entries;
    for (std::size_t at = directory; at < end;) {
        ASSERT_EQ(Get32At(bytes, at), 0x02014b50u);
        const auto get16 = [&](std::size_t p) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[p]) |
                                            (static_cast<unsigned char>(bytes[p + 1]) << 8));
        };
        entries.push_back(
            {Get32At(bytes, at + 42), Get32At(bytes, at + 16), Get32At(bytes, at + 20)});
        starts.push_back(Get32At(bytes, at + 42));
        at += 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
    }
    starts.push_back(directory);
    std::sort(starts.begin(), starts.end());
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.offset);
        const std::size_t local = entry.offset;
        const std::size_t flags = static_cast<unsigned char>(bytes[local + 6]);
        if (!(flags & 0x08))
            continue;
        const std::size_t dataEnd = local + 30 +
                                    (static_cast<unsigned char>(bytes[local + 26]) |
                                     (static_cast<unsigned char>(bytes[local + 27]) << 8)) +
                                    (static_cast<unsigned char>(bytes[local + 28]) |
                                     (static_cast<unsigned char>(bytes[local + 29]) << 8)) +
                                    entry.size;
        const std::size_t next = *std::upper_bound(starts.begin(), starts.end(), local);
        ASSERT_EQ(Get32At(bytes, dataEnd), 0x08074b50u);
        EXPECT_EQ(Get32At(bytes, dataEnd + 4), entry.crc);
        const bool small = next == dataEnd + 16 && Get32At(bytes, dataEnd + 8) == entry.size &&
                           Get32At(bytes, dataEnd + 12) == entry.size;
        const bool zip64 = next == dataEnd + 24 && Get32At(bytes, dataEnd + 8) == entry.size &&
                           Get32At(bytes, dataEnd + 12) == 0 &&
                           Get32At(bytes, dataEnd + 16) == entry.size &&
                           Get32At(bytes, dataEnd + 20) == 0;
        EXPECT_TRUE(small || zip64) << "data descriptor cut or overwritten";
    }
}

// An archive of stored entries written as a streaming writer does: sizes and CRC in a data
// descriptor after the data, in the ZIP64 form (24 bytes) or the 32-bit one (16 bytes).
std::string StreamedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                        bool zip64) {
    std::string out, directory;
    const auto put16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    for (const auto& [name, data] : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = Crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        put32(out, 0x04034b50);
        put16(out, zip64 ? 45 : 20);
        put16(out, 0x08);   // sizes follow the data
        put16(out, 0);      // stored
        put16(out, 0x6000); // 12:00:00
        put16(out, 0x5821); // 2024-01-01
        put32(out, 0);
        put32(out, zip64 ? 0xFFFFFFFFu : 0);
        put32(out, zip64 ? 0xFFFFFFFFu : 0);
        put16(out, static_cast<unsigned>(name.size()));
        put16(out, zip64 ? 20 : 0);
        out += name;
        if (zip64) {
            put16(out, 0x0001);
            put16(out, 16);
            out.append(16, '\0');
        }
        out += data;
        put32(out, 0x08074b50);
        put32(out, crc);
        put32(out, size);
        if (zip64)
            put32(out, 0);
        put32(out, size);
        if (zip64)
            put32(out, 0);

        put32(directory, 0x02014b50);
        put16(directory, zip64 ? 45 : 20);
        put16(directory, zip64 ? 45 : 20);
        put16(directory, 0x08);
        put16(directory, 0);
        put16(directory, 0x6000);
        put16(directory, 0x5821);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<unsigned>(name.size()));
        for (int i = 0; i < 4; ++i)
            put16(directory, 0); // extra, comment, disk, internal attributes
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const auto directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

class ArchiveSourceClone : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = {};
        zip_error_init(&error);
    }
    void TearDown() override {
        g_calls = {};
        zip_error_fini(&error);
    }
    // One Add through the source: the given entries added or replaced.
    void add(const std::map<std::string, std::string>& entries) {
        ArchiveSource source(archive);
        zip_t* za = source.openArchive(ZIP_CREATE, &error);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        for (const auto& [name, data] : entries)
            ASSERT_TRUE(AddBuffer(za, name.c_str(), data));
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    }
    // The outside readers are slow to start, so a test runs them on its last archive only.
    void expectArchive(const std::map<std::string, std::string>& entries, bool readers) {
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
        if (readers)
            ExpectReadersAccept(archive);
        ExpectDescriptorsWhole(ReadFileBytes(archive));
        EXPECT_EQ(Summary(Entries(archive)), Summary(entries));
    }

    TempFolder folder;
    std::string archive = folder.file("test.zip");
    zip_error_t error;
};

// How the file system answers: sharing blocks, refusing (the kernel then copies), refusing with
// no kernel copy either (the source copies through memory), or out of space while sharing
// (libzip then writes the whole archive, which here succeeds).
struct FileSystem {
    const char* name;
    int shareError;
    int kernelCopyError;
    bool frontKept; // the old archive's front is in the new one byte for byte
    bool fuse = false;
};

TEST_F(ArchiveSourceClone, AddAndReplaceKeepEveryEntryWhateverTheFileSystemDoes) {
    const FileSystem systems[] = {
        {"shares blocks", 0, 0, true},
        {"copies in the kernel", EOPNOTSUPP, 0, true},
        {"copies through memory", EOPNOTSUPP, EXDEV, true},
        {"full while sharing", ENOSPC, 0, false},
        {"FUSE, which copies through memory", EOPNOTSUPP, 0, true, true},
    };
    const std::string big = RandomBytes(3 * MiB + 12345, 7);
    for (const FileSystem& system : systems) {
        SCOPED_TRACE(system.name);
        std::map<std::string, std::string> entries{{"a-first.txt", "first"},
                                                   {"b-big.bin", big},
                                                   {"c-middle.txt", "middle"},
                                                   {"d-last.txt", std::string(70000, 'l')}};
        std::filesystem::remove(archive);
        add(entries);
        WriteDurably(archive, ReadFileBytes(archive));
        const bool large = HasLargeExtent(archive);
        const std::string before = ReadFileBytes(archive);
        const std::size_t directory = Get32At(before, before.size() - 22 + 16);
        g_calls = {};
        g_calls.shareError = system.shareError;
        g_calls.kernelCopyError = system.kernelCopyError;
        g_calls.fuse = system.fuse;

        // A new entry: everything in front of the old directory stays.
        entries["e-new.txt"] = "new";
        add({{"e-new.txt", "new"}});
        expectArchive(entries, false);
        if (system.frontKept) {
            EXPECT_EQ(ReadFileBytes(archive).substr(0, directory), before.substr(0, directory));
        }
        if (system.fuse) {
            EXPECT_EQ(g_calls.shareAttempts, 0);
            EXPECT_EQ(g_calls.kernelCopies, 0);
        } else if (large) {
            EXPECT_GE(g_calls.shareAttempts, 1);
            for (const auto& [offset, length] : g_calls.shared) {
                EXPECT_EQ(offset % 4096, 0u);
                EXPECT_GE(length, MiB);
            }
            // Where blocks are shared, the small rest goes through memory, not the kernel's
            // copy (which would share it too).
            if (system.shareError == 0) {
                EXPECT_EQ(g_calls.kernelCopies, 0);
            } else if (system.frontKept) {
                EXPECT_GE(g_calls.kernelCopies, 1);
            }
        }

        // A replaced entry: the front up to its local header stays, the rest is written again.
        WriteDurably(archive, ReadFileBytes(archive));
        entries["c-middle.txt"] = "changed";
        add({{"c-middle.txt", "changed"}});
        expectArchive(entries, true);
    }
}

// libzip takes the end of the last entry for the end of its data plus a 16-byte descriptor; a
// ZIP64 descriptor is 24 bytes long, so keeping that much of the old archive would cut it. The
// source keeps only up to the directory or an entry's start, so libzip writes the entry again.
TEST_F(ArchiveSourceClone, LastEntryWithADataDescriptorStaysWhole) {
    for (const bool zip64 : {true, false}) {
        SCOPED_TRACE(zip64 ? "ZIP64 descriptor" : "32-bit descriptor");
        const std::vector<std::pair<std::string, std::string>> old{
            {"one.txt", "the first entry"}, {"two.bin", RandomBytes(5000, 3)}};
        const std::string before = StreamedZip(old, zip64);
        WriteDurably(archive, before);

        add({{"three.txt", "added"}});
        expectArchive(
            {{"one.txt", old[0].second}, {"two.bin", old[1].second}, {"three.txt", "added"}}, true);
        const std::string after = ReadFileBytes(archive);
        const std::size_t directory = Get32At(before, before.size() - 22 + 16);
        // The 32-bit form is where libzip guesses right: the old entries stay as they were.
        if (!zip64) {
            EXPECT_EQ(after.substr(0, directory), before.substr(0, directory));
        }
        std::filesystem::remove(archive);
    }
}

// A failed or stopped write after the front was kept leaves the archive and no file behind.
TEST_F(ArchiveSourceClone, FailedWriteAfterKeepingTheFrontLeavesTheArchive) {
    add({{"big.bin", RandomBytes(2 * MiB, 5)}, {"small.txt", "small"}});
    WriteDurably(archive, ReadFileBytes(archive));
    const std::string before = ReadFileBytes(archive);
    g_calls.shareError = 0;
    ArchiveSource source(archive);
    zip_t* za = source.openArchive(0, &error);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
    ASSERT_TRUE(AddBuffer(za, "new.txt", "new"));
    zip_register_cancel_callback_with_state(
        za, [](zip_t*, void*) { return 1; }, nullptr, nullptr);
    EXPECT_NE(zip_close(za), 0);
    zip_discard(za);
    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
}

// A disk that fills up while the front is copied, or later while the new entry is written:
// the process may write only so many bytes into any file, as on a full disk.
TEST_F(ArchiveSourceClone, FullDiskLeavesTheArchive) {
    add({{"big.bin", RandomBytes(2 * MiB, 9)}, {"small.txt", "small"}});
    WriteDurably(archive, ReadFileBytes(archive));
    const std::string before = ReadFileBytes(archive);
    for (const std::size_t room : {before.size() / 2, before.size() + 4096}) {
        SCOPED_TRACE(room);
        ArchiveSource source(archive);
        zip_t* za = source.openArchive(0, &error);
        ASSERT_NE(za, nullptr) << zip_error_strerror(&error);
        ASSERT_TRUE(AddBuffer(za, "new.bin", RandomBytes(300000, 4)));
        const int closed = [&] {
            FileSizeLimit full(static_cast<long long>(room));
            return zip_close(za);
        }();
        EXPECT_NE(closed, 0);
        EXPECT_EQ(zip_error_code_zip(zip_get_error(za)), ZIP_ER_WRITE);
        zip_discard(za);
        EXPECT_EQ(ReadFileBytes(archive), before);
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"test.zip"});
    }
}

} // namespace
