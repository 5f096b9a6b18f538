#pragma once
// Turns file patterns into the list of files to add, each with the name it is stored under.

#include "fileidentity.h"
#include "reporter.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct SourceFile {
    std::string path;       // as the walk reached it, relative to the current folder or absolute
    std::string storedName; // "/"-separated, never absolute, no "." or ".." parts
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    mode_t mode = 0;
    bool inArchive = false; // set once the archive holding it has been closed
};

struct SpecOptions {
    bool dirNames = false;
    bool recurse = false;
    bool hiddenFiles = false;
    // The archive itself and its lock file: never added to the archive, so a move can never
    // delete them. Only device and inode count.
    std::vector<FileIdentity> ownFiles;
};

struct SpecResult {
    std::vector<SourceFile> files;
    int matched = 0; // names that matched, the skipped ones included
};

// Expands every file pattern: a path that names a file or folder is that one as it stands;
// otherwise a folder part and a pattern in the last part ("*.*" takes every name). Files that
// cannot be read are reported and left out. Stops early when the reporter is told to stop.
SpecResult ExpandFileSpecs(const std::vector<std::string>& specs, const SpecOptions& options,
                           Reporter& reporter);

// The name a path is stored under with folder names: "/"-separated, without empty, "." and ".."
// parts, so never absolute.
std::string StoredNameOf(const std::string& path);
