#pragma once
// Shared by the tests of the module's archive source: folder listings, the outside readers and
// libzip's own view of an archive.

#include <zip.h>

#include <map>
#include <string>
#include <vector>

std::vector<std::string> FolderNames(const std::string& folder);
// unzip -t, 7z t and Python's zipfile all accept the archive.
void ExpectReadersAccept(const std::string& archive);
// The archive's entries by name, read with libzip's own file source.
std::map<std::string, std::string> Entries(const std::string& archive);
// Names with sizes and a checksum of the contents, short enough to print on a mismatch.
std::map<std::string, std::string> Summary(const std::map<std::string, std::string>& entries);
// Adds a copy of `data`; libzip frees it once the archive is closed.
bool AddBuffer(zip_t* za, const char* name, const std::string& data);
