#pragma once
// The ZIP benchmarks' Add of a folder entry, as archive creation makes it.

#include "zipmaster.h"

#include <string>

// Sets up one unattended Add of "Name/*.*" from the folder's parent, at `level`.
void PrepareFolderEntry(TZipMaster& zip, const std::string& archive, const std::string& name,
                        int level);

// Child mode of the benchmarks: that Add; 0 when a file went in.
int AddFolderEntry(const std::string& archive, const std::string& name, int level);
