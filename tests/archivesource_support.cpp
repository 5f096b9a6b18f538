/*
 * Test helpers for the archive source: they list a folder's names in sorted order, run three
 * outside readers over an archive, read its entries through libzip, and add copied buffers as
 * entries. Summary(Entries(path)) is compared against Summary of the expected map, so a mismatch
 * prints sizes and checksums rather than whole contents.
 */
#include "archivesource_support.h"

#include "zipfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Sorted, so comparisons with expected vectors don't depend on directory order.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectReadersAccept(const std::string& archive) {
    std::string output;
    EXPECT_EQ(RunCommand("unzip -tq " + ShellQuoted(archive), &output), 0) << output;
    EXPECT_EQ(RunCommand("7z t " + ShellQuoted(archive), &output), 0) << output;
    // testzip returns None only when every CRC matches, so the exit status is 0 only then.
    EXPECT_EQ(RunCommand("python3 -c 'import sys, zipfile; "
                         "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                             ShellQuoted(archive),
                         &output),
              0)
        << output;
}

std::map<std::string, std::string> Entries(const std::string& archive) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!za) {
        ADD_FAILURE() << "cannot open " << archive << ": " << error;
        return entries;
    }
    // The first entry that cannot be stat'ed or opened ends the loop, and the entries read so far
    // are returned.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(file = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0))) {
            ADD_FAILURE() << zip_strerror(za);
            break;
        }
        std::string data(st.size, '\0');
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(st.size));
        zip_fclose(file);
        entries[st.name] = data;
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(za);
    return entries;
}

std::map<std::string, std::string> Summary(const std::map<std::string, std::string>& entries) {
    std::map<std::string, std::string> summary;
    for (const auto& [name, data] : entries)
        summary[name] = std::to_string(data.size()) + " bytes, CRC " + std::to_string(Crc32(data));
    return summary;
}

bool AddBuffer(zip_t* za, const char* name, const std::string& data) {
    // At least one byte, so an empty entry never reaches malloc(0), which may return null and look
    // like a failure.
    void* copy = std::malloc(std::max<std::size_t>(data.size(), 1));
    if (!copy)
        return false;
    std::memcpy(copy, data.data(), data.size());
    // The last argument hands the copy to the source; only if the source cannot be made is it
    // still ours to free.
    zip_source_t* source = zip_source_buffer(za, copy, data.size(), 1);
    if (!source) {
        std::free(copy);
        return false;
    }
    if (zip_file_add(za, name, source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}
