#pragma once
// Where a file that is replaced by a rename really lies: the rename then updates what symbolic
// links point at and leaves the links links.

#include <string>

// The path behind every symbolic link of `path`: the real path of an existing file, and for a
// file not made yet (a link to nothing, a new name) the resolved folder and the last link's
// name. A path whose folder cannot be resolved comes back as far as its links were followed.
std::string PathBehindLinks(const std::string& path);

// The folder that holds `path`: "." for a bare name, "/" for a name directly under the root.
std::string FolderOfPath(const std::string& path);
