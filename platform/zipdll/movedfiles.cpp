#include "movedfiles.h"

#include "movecheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

namespace {

void KeptChanged(const MovedFile& file, Reporter& reporter) {
    reporter.message(ZIPDLL_MSG_MOVE_FAILED,
                     file.path + " was changed while it was added and has not been moved; "
                                 "the archive holds it as it was read");
}

void CannotDelete(const MovedFile& file, int error, Reporter& reporter) {
    reporter.message(ZIPDLL_MSG_MOVE_FAILED,
                     "Cannot delete " + file.path + " after adding it: " + std::strerror(error));
}

// Deletes the file unless it is not the one that went in any more.
void MoveAway(const MovedFile& file, int syncError, Reporter& reporter) {
    int error = syncError;
    if (error == 0 && !StillNames(file.path, file.identity)) {
        KeptChanged(file, reporter);
        return;
    }
    if (error == 0 && ::unlink(file.path.c_str()) != 0)
        error = errno;
    if (error != 0)
        CannotDelete(file, error, reporter);
}

// A file an edit could have changed unseen in the moment it was read (its times did not move on)
// goes only once the clock has passed those times by their step, so that the check before the
// delete sees any later edit, and only while it still holds what went into the archive. One wait
// for all such files; a stop keeps those not deleted yet.
void MoveRacyFiles(const std::vector<const MovedFile*>& racy, Reporter& reporter) {
    if (racy.empty())
        return;
    const std::int64_t now = FileClockNs();
    std::int64_t until = now;
    for (const MovedFile* file : racy)
        until = std::max(until, EditsShowFrom(file->identity, now));
    MoveCheckReports reports(reporter);
    if (!WaitForFileClock(until, reports))
        return;
    for (const MovedFile* file : racy) {
        int error = 0;
        switch (ReadAgain(file->path, file->identity, file->dataSize, file->dataCrc, reports,
                          error)) {
        case Recheck::Stopped:
            return;
        case Recheck::Changed:
            KeptChanged(*file, reporter);
            break;
        case Recheck::Failed:
            CannotDelete(*file, error, reporter);
            break;
        case Recheck::Same:
            MoveAway(*file, 0, reporter);
            break;
        }
    }
}

} // namespace

void DeleteMovedFiles(const std::vector<MovedFile>& files, int syncError, Reporter& reporter) {
    using Key = std::tuple<std::string, dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    std::set<Key> seen;
    std::vector<const MovedFile*> racy;
    for (const MovedFile& file : files) {
        const FileIdentity& id = file.identity;
        if (!seen.emplace(file.path, id.device, id.inode, id.size, id.modifiedNs, id.changedNs)
                 .second)
            continue;
        if (syncError == 0 && EditsMayHide(file.identity, file.readAtNs))
            racy.push_back(&file);
        else
            MoveAway(file, syncError, reporter);
    }
    MoveRacyFiles(racy, reporter);
}

namespace {

// One message for all the files kept for one reason: the first few by name (the caller cuts
// long texts), and how many more.
void ReportKept(const std::vector<std::string>& paths, const std::string& oneReason,
                const std::string& manyReason, Reporter& reporter) {
    if (paths.empty())
        return;
    if (paths.size() == 1) {
        reporter.message(ZIPDLL_MSG_MOVE_FAILED,
                         paths.front() + " has not been moved: " + oneReason);
        return;
    }
    constexpr std::size_t Named = 5;
    std::string text =
        std::to_string(paths.size()) + " files have not been moved: " + manyReason + ": ";
    for (std::size_t i = 0; i < std::min(Named, paths.size()); ++i)
        text += (i == 0 ? "" : ", ") + paths[i];
    if (paths.size() > Named)
        text += " and " + std::to_string(paths.size() - Named) + " more";
    reporter.message(ZIPDLL_MSG_MOVE_FAILED, text);
}

} // namespace

void ReportReplacedFiles(const std::vector<std::string>& paths, Reporter& reporter) {
    ReportKept(paths,
               "a file added after it was stored under the same name, so the archive does not "
               "hold it",
               "files added after them were stored under the same names, so the archive does "
               "not hold them",
               reporter);
}

void ReportFilesNotHeld(const std::vector<std::string>& paths, const std::string& archiveName,
                        Reporter& reporter) {
    ReportKept(paths,
               "the archive " + archiveName + " does not hold it as it went in any more",
               "the archive " + archiveName + " does not hold them as they went in any more",
               reporter);
}
