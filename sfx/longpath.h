#pragma once

#include <string>

// Rebuilds the path of an existing file or folder with every part after the root spelled as its
// folder stores it. Returns the empty text when the path names nothing, the root "/" unchanged,
// a folder without a trailing "/". A last part with the wildcards "*" and "?" (and no entry of
// exactly that name) stands for its first match in the folder's sorted order, which must be a
// file. A part that no search finds, in a folder that cannot be read for example, is put in as
// passed. Symbolic links are kept as links; nothing on disk is changed.
std::string LongPathOf(const std::string& path);
