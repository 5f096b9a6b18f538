#pragma once
// Generated file trees for the ZIP benchmark, the same bytes for the same seed.

#include <cstdint>
#include <string>
#include <vector>

// Text-like bytes (words from a small vocabulary): deflate shrinks them about three to four times.
void WriteTextFile(const std::string& path, std::uint64_t size, std::uint32_t seed);
// Bytes deflate cannot shrink.
void WriteNoiseFile(const std::string& path, std::uint64_t size, std::uint32_t seed);

// Every file name in a corpus is unique across the tree, so that file entries (stored by their
// bare names) never replace one another.
void MakeSmallFilesCorpus(const std::string& root, int files);
void MakeLargeFilesCorpus(const std::string& root);
void MakeMixedCorpus(const std::string& root);

// The regular files below a folder, sorted by path.
std::vector<std::string> FilesBelow(const std::string& root);
