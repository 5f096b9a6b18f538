#pragma once
// Deleting the files a move put into the archive, once the archive that holds them is in place
// for good. A file goes only while its path still names the very file that was read, unchanged;
// one that an edit in the moment it was read could have left looking unchanged is read again
// first (movecheck.h).

#include "fileidentity.h"
#include "reporter.h"

#include <cstdint>
#include <string>
#include <vector>

struct MovedFile {
    std::string path;
    FileIdentity identity;    // as it was when it was read into the archive
    std::int64_t readAtNs = 0; // when that read began
    // The data that went in; known where EditsMayHide(identity, readAtNs).
    std::uint64_t dataSize = 0;
    std::uint32_t dataCrc = 0;
};

// Deletes the files, each once: a file listed twice (added twice under two names) goes once.
// A file that changed is kept with a message, and so is every file when `syncError` says the
// archive's folder could not be flushed. A stop answered during the check of the racy files keeps
// those not deleted yet.
void DeleteMovedFiles(const std::vector<MovedFile>& files, int syncError, Reporter& reporter);

// The message for files kept because a later Add stored another file under their names, so the
// archive no longer holds them. Says nothing for none.
void ReportReplacedFiles(const std::vector<std::string>& paths, Reporter& reporter);
// The message for files kept because the archive does not hold what went in under their names
// any more (another program changed or removed it). Says nothing for none.
void ReportFilesNotHeld(const std::vector<std::string>& paths, const std::string& archiveName,
                        Reporter& reporter);
