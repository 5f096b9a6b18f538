#include "addrun.h"

#include "archivelock.h"
#include "fileidentity.h"
#include "archivesource.h"
#include "deflateengine.h"
#include "filesource.h"
#include "filespecs.h"
#include "movecheck.h"
#include "movedfiles.h"
#include "reporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscard>;

std::size_t Utf8CharacterCount(const char* text) {
    std::size_t count = 0;
    for (; *text; ++text)
        if ((static_cast<unsigned char>(*text) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The password as given, or false when the buffer holds more than the module accepts. A longer
// password is refused, never cut: a cut one would lock the user out of the archive.
bool ReadPassword(const ZipDllArgs& args, std::string& password) {
    const char* end = static_cast<const char*>(std::memchr(args.password, 0, sizeof args.password));
    if (!end)
        return false;
    password.assign(args.password, end);
    return Utf8CharacterCount(password.c_str()) <= ZIPDLL_PASSWORD_MAX_CHARS;
}

// A file whose owner has taken every write bit away, or that this user may not write, is one the
// Add may not replace either.
bool IsReadOnly(const std::string& path, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// An Add whose files make no more deflate blocks than this deflates them on the calling thread.
constexpr std::size_t CallingThreadBlocks = 2;

int ClampLevel(int level) {
    return std::clamp(level, 0, 9);
}

std::string OpenFailureText(const std::string& archiveName, zip_error_t* error) {
    const int zipError = zip_error_code_zip(error);
    if (zipError == ZIP_ER_NOZIP || zipError == ZIP_ER_INCONS)
        return "This archive is not a valid Zip archive: " + archiveName;
    return "Cannot open archive " + archiveName + ": " + zip_error_strerror(error);
}

// A zip_error_t that is released on every path.
struct OpenError {
    OpenError() { zip_error_init(&error); }
    ~OpenError() { zip_error_fini(&error); }
    OpenError(const OpenError&) = delete;
    OpenError& operator=(const OpenError&) = delete;
    zip_error_t error;
};

std::string NotAnArchiveText(const std::string& archiveName) {
    OpenError notZip;
    zip_error_set(&notZip.error, ZIP_ER_NOZIP, 0);
    return OpenFailureText(archiveName, &notZip.error);
}

// Why an Add got no lock on its archive (not for a stop, which says nothing).
std::string LockFailureText(const ArchiveLock& lock) {
    const std::string reason = std::strerror(lock.error());
    switch (lock.failure()) {
    case ArchiveLock::Failure::NotPlainFile:
        return "its lock file " + lock.notPlainFile() + " is not a plain file";
    case ArchiveLock::Failure::HoldsData:
        return "a file with data of its own stands at the name of its lock file " +
               lock.notPlainFile();
    case ArchiveLock::Failure::LockRefused:
        return "no lock could be had on it (" + reason + ")";
    default:
        return reason;
    }
}

// The path of a file as the walk reached it, from the root: a later run may start in another
// folder.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder))
        return path;
    const std::string base = folder;
    return (base == "/" ? base : base + '/') + path;
}

MovedFile MovedFileOf(const ZipDllStoredFile& held) {
    FileIdentity identity;
    identity.device = static_cast<dev_t>(held.device);
    identity.inode = static_cast<ino_t>(held.inode);
    identity.size = static_cast<off_t>(held.size);
    identity.modifiedNs = held.modifiedNs;
    identity.changedNs = held.changedNs;
    return {held.path, identity, held.readAtNs, held.dataSize, held.dataCrc};
}

// Which of `held` the archive at `archivePath` holds now: an entry of its stored name with the
// size and CRC-32 of what went in. Another program may have changed the archive since.
std::vector<bool> HeldByArchive(const std::string& archivePath,
                                const std::vector<const ZipDllStoredFile*>& held) {
    std::vector<bool> holds(held.size(), false);
    ArchiveSource source(archivePath);
    OpenError error;
    ArchiveHandle archive(source.openArchive(ZIP_RDONLY, &error.error));
    if (!archive)
        return holds;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const zip_int64_t index = zip_name_locate(archive.get(), held[i]->storedName, 0);
        zip_stat_t st;
        zip_stat_init(&st);
        holds[i] = index >= 0 &&
                   zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
                   (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_CRC) &&
                   st.size == held[i]->dataSize && st.crc == held[i]->dataCrc;
    }
    return holds;
}

// The files earlier runs held: each goes now if the archive holds what went in under its name,
// and no later run stored another file under that name. A file kept so that also went in under
// another name, which the archive still holds, goes all the same.
std::int32_t CompleteMoves(const ZipDllArgs& args) {
    Reporter reporter(args.callback, args.context);
    const std::string archivePath = ResolvedArchivePath(args.archiveName);
    std::vector<const ZipDllStoredFile*> candidates;
    for (int i = 0; i < args.heldFileCount; ++i) {
        const ZipDllStoredFile& held = args.heldFiles[i];
        if (held.move && !held.replaced && held.path && held.storedName)
            candidates.push_back(&held);
    }
    const std::vector<bool> holds = HeldByArchive(archivePath, candidates);
    std::vector<MovedFile> files;
    std::vector<std::string> notHeld;
    std::set<std::pair<std::string, ino_t>> deleted;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!holds[i]) {
            notHeld.emplace_back(candidates[i]->path);
            continue;
        }
        files.push_back(MovedFileOf(*candidates[i]));
        deleted.emplace(files.back().path, files.back().identity.inode);
    }
    std::vector<std::string> replaced;
    for (int i = 0; i < args.heldFileCount; ++i) {
        const ZipDllStoredFile& held = args.heldFiles[i];
        if (held.move && held.replaced && held.path &&
            !deleted.count({held.path, static_cast<ino_t>(held.inode)}))
            replaced.emplace_back(held.path);
    }
    ReportReplacedFiles(replaced, reporter);
    ReportFilesNotHeld(notHeld, args.archiveName, reporter);
    if (!files.empty())
        DeleteMovedFiles(files, SyncArchiveFolder(archivePath), reporter);
    return 0;
}

class AddRun {
public:
    explicit AddRun(const ZipDllArgs& args)
        : m_args(args), m_reporter(args.callback, args.context), m_archiveName(args.archiveName) {}

    std::int32_t run() {
        if (!ReadPassword(m_args, m_password)) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARGUMENTS,
                               "The password is longer than 80 characters; nothing was added");
            return 0;
        }
        m_encrypt = (m_args.options & ZIPDLL_OPT_ENCRYPT) && !m_password.empty();
        m_level = ClampLevel(m_args.level);

        SpecOptions options;
        options.dirNames = m_args.options & ZIPDLL_OPT_DIR_NAMES;
        options.recurse = m_args.options & ZIPDLL_OPT_RECURSE;
        options.hiddenFiles = m_args.options & ZIPDLL_OPT_HIDDEN_FILES;
        // Held from the first look at the old archive until the new one is in place.
        const std::string archivePath = ResolvedArchivePath(m_archiveName);
        // While another Add holds it, the caller hears every step of the wait and may end it.
        ArchiveLock lock(archivePath,
                         [this](std::int64_t waitedMs) { return m_reporter.waiting(waitedMs); });
        if (lock.failure() == ArchiveLock::Failure::NotPlainFile &&
            lock.notPlainFile() == archivePath) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE, NotAnArchiveText(m_archiveName));
            return 0;
        }
        if (lock.failure() != ArchiveLock::Failure::None) {
            // Without the lock another Add could rename its archive over this one's entries.
            if (lock.failure() != ArchiveLock::Failure::Stopped)
                cannotWrite(LockFailureText(lock));
            return 0;
        }
        if (lock.usesLockFile())
            options.ownFiles.push_back(lock.lockFileIdentity());
        struct stat archiveStat {};
        if (::stat(archivePath.c_str(), &archiveStat) == 0) {
            if (!S_ISREG(archiveStat.st_mode) || archiveStat.st_size == 0) {
                // libzip would take an empty file for an empty archive and replace it; a file
                // that is no archive is the user's and stays as it is.
                m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE, NotAnArchiveText(m_archiveName));
                return 0;
            }
            // A rename would replace it regardless; its mode says its owner wants it kept.
            if (IsReadOnly(archivePath, archiveStat)) {
                cannotWrite("it is read-only");
                return 0;
            }
            options.ownFiles.push_back(IdentityOf(archiveStat));
        }

        std::vector<std::string> specs;
        for (int i = 0; i < m_args.fileSpecCount; ++i)
            if (m_args.fileSpecs[i])
                specs.emplace_back(m_args.fileSpecs[i]);
        SpecResult found = ExpandFileSpecs(specs, options, m_reporter);
        if (m_reporter.stopped())
            return 0;
        if (found.matched == 0)
            return ZIPDLL_RESULT_NO_FILES;
        if (found.files.empty())
            return 0;
        m_files = std::move(found.files);

        // Declared before the handle, so it outlives libzip's use of it.
        ArchiveSource archiveFile(archivePath);
        OpenError openError;
        ArchiveHandle archive(archiveFile.openArchive(ZIP_CREATE, &openError.error));
        if (!archive) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE,
                               OpenFailureText(m_archiveName, &openError.error));
            return 0;
        }
        if (!archiveFile.frontKept(archive.get())) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE,
                               "Cannot add to " + m_archiveName +
                                   ": what stands in front of its entries cannot be located, so "
                                   "writing the archive again could lose it; it is left as it was");
            return 0;
        }
        if (!addEntries(archive.get(), archiveFile))
            return 0;

        // libzip reads every source while it writes the temporary file; only a complete write
        // is renamed over the archive. On failure the archive source drops the temporary file
        // and the handle stays usable, so a file that could not be opened or read (deleted or
        // changed since the file patterns were expanded) is taken out and the archive is
        // written again without it. libzip then reads the remaining files from the start.
        while (closeArchive(archive.get()) != 0) {
            if (m_reporter.stopped())
                return 0;
            if (archiveFile.unsoundCopy() >= 0) {
                const char* name = zip_get_name(
                    archive.get(), static_cast<zip_uint64_t>(archiveFile.unsoundCopy()),
                    ZIP_FL_UNCHANGED);
                cannotWrite(std::string("its entry ") + (name ? name : "?") +
                            " of exactly 4 GiB less one byte would have to be copied, and its "
                            "copy would not be readable");
                return 0;
            }
            if (archiveFile.readBackFailed()) {
                cannotWrite("the written archive did not read back as written");
                return 0;
            }
            if (archiveFile.changedMeanwhile()) {
                m_reporter.message(ZIPDLL_MSG_WRITE_FAILED,
                                   "Cannot write archive " + m_archiveName +
                                       ": another program changed it while the files were "
                                       "added; it is left as that program left it");
                return 0;
            }
            const Skipped skipped = skipFailedFiles(archive.get());
            if (skipped == Skipped::UpdateFailed || m_reporter.stopped())
                return 0;
            if (skipped == Skipped::None) {
                cannotWrite(zip_strerror(archive.get()));
                return 0;
            }
        }
        archive.release(); // a successful zip_close has freed it

        // A moved file goes only once the rename that put its entry in place is on disk, and
        // only while its path still names the very file, unchanged, that was read into it. Where
        // the caller holds the moves, it hears of every file that went in instead, and hands the
        // moved ones back once no later Add can replace their entries.
        const bool move = m_args.options & ZIPDLL_OPT_MOVE;
        const bool hold = m_args.options & ZIPDLL_OPT_HOLD_MOVES;
        std::int32_t added = 0;
        std::vector<MovedFile> moved;
        for (const AddedFile& entry : m_added) {
            if (!entry.file->inArchive)
                continue;
            ++added;
            if (hold)
                reportStored(entry, move);
            else if (move)
                moved.push_back(movedFileOf(entry, entry.file->path));
        }
        if (move && !hold)
            DeleteMovedFiles(moved, lock.syncFolder(), m_reporter);
        m_reporter.endOfBatch();
        return added;
    }

private:
    // One file handed to libzip: its source and the entry it went to.
    struct AddedFile {
        SourceFile* file;
        std::unique_ptr<FileSource> source;
        zip_uint64_t index;
        bool skipped = false;
    };

    enum class Skipped { None, Some, UpdateFailed };

    // libzip writes the archive while the engine deflates the files ahead, in the order
    // libzip takes them: by entry. Files that make a block or two are not worth a thread: the
    // engine deflates them on this thread as libzip asks for their data.
    int closeArchive(zip_t* archive) {
        if (!m_engine)
            return zip_close(archive);
        std::vector<const AddedFile*> attached;
        for (std::size_t i = 0; i < m_added.size(); ++i)
            if (latestFileOf(m_added[i].index, m_added.size()) == &m_added[i] &&
                m_added[i].source->deflatedAhead())
                attached.push_back(&m_added[i]);
        std::sort(attached.begin(), attached.end(),
                  [](const AddedFile* a, const AddedFile* b) { return a->index < b->index; });
        std::vector<DeflateEngine::PlannedFile> plan;
        std::uint64_t largest = 0;
        for (const AddedFile* added : attached) {
            plan.push_back({added->source.get(), added->file->path, added->file->size});
            largest = std::max(largest, added->file->size);
        }
        if (DeflateEngine::BlocksOf(plan) <= CallingThreadBlocks) {
            m_engine->startOnCallingThread(largest);
        } else if (!m_engine->start(plan)) {
            // No thread to be had: libzip deflates every file itself, as it reads them.
            for (AddedFile& added : m_added)
                added.source->leaveEngine();
            m_engine.reset();
            return zip_close(archive);
        }
        const int status = zip_close(archive);
        m_engine->stop();
        return status;
    }

    // The engine for a file's data, or null where libzip stores it itself: at level 0.
    DeflateEngine* engineFor() {
        if (m_level == 0)
            return nullptr;
        if (!m_engine)
            m_engine = std::make_unique<DeflateEngine>(m_level);
        return m_engine.get();
    }

    bool addEntries(zip_t* archive, ArchiveSource& archiveFile) {
        m_archiveFile = &archiveFile;
        const zip_int64_t entries = zip_get_num_entries(archive, 0);
        m_oldEntries = entries > 0 ? static_cast<zip_uint64_t>(entries) : 0;
        m_added.reserve(m_files.size());
        for (SourceFile& file : m_files) {
            auto source = std::make_unique<FileSource>(file, m_reporter, engineFor());
            // A held move is checked against the archive's CRC-32 of the file when it goes.
            if ((m_args.options & ZIPDLL_OPT_HOLD_MOVES) && (m_args.options & ZIPDLL_OPT_MOVE))
                source->sumEveryRead();
            zip_source_t* zipSource = source->create(archive);
            if (!zipSource)
                return failed(archive);
            const zip_int64_t index =
                zip_file_add(archive, file.storedName.c_str(), zipSource, ZIP_FL_OVERWRITE);
            if (index < 0) {
                zip_source_free(zipSource);
                m_reporter.message(ZIPDLL_MSG_FILE_SKIPPED,
                                   "Skipped " + file.path + ": " + zip_strerror(archive));
                continue;
            }
            const auto idx = static_cast<zip_uint64_t>(index);
            if (idx < m_oldEntries)
                archiveFile.setReplaced(idx, true);
            // Two files of one stored name in one run: the later one replaces the earlier.
            if (AddedFile* earlier = latestFileOf(idx, m_added.size()))
                earlier->file->inArchive = false;
            file.inArchive = true;
            m_added.push_back({&file, std::move(source), idx});
            if (!setEntryOptions(archive, idx))
                return failed(archive);
        }
        return true;
    }

    bool setEntryOptions(zip_t* archive, zip_uint64_t index) {
        const zip_int32_t method = m_level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, index, method, static_cast<zip_uint32_t>(m_level)) !=
            0)
            return false;
        return !m_encrypt ||
               zip_file_set_encryption(archive, index, ZIP_EM_TRAD_PKWARE, m_password.c_str()) == 0;
    }

    // The last file before position `before` of m_added that went to entry `index` and was not
    // skipped, or null.
    AddedFile* latestFileOf(zip_uint64_t index, std::size_t before) {
        for (std::size_t i = before; i-- > 0;)
            if (m_added[i].index == index && !m_added[i].skipped)
                return &m_added[i];
        return nullptr;
    }

    // After a failed close: reports every file whose open or read failed as skipped and takes
    // it out of the archive.
    Skipped skipFailedFiles(zip_t* archive) {
        Skipped result = Skipped::None;
        for (std::size_t i = 0; i < m_added.size(); ++i) {
            AddedFile& added = m_added[i];
            const int error = added.source->failure();
            if (error == 0)
                continue;
            added.source->clearFailure();
            added.skipped = true;
            added.file->inArchive = false; // neither counted nor moved
            m_reporter.message(ZIPDLL_MSG_FILE_SKIPPED,
                               "Skipped " + added.file->path + ": " + std::strerror(error));
            if (!takeOut(archive, added.index, latestFileOf(added.index, i)))
                return Skipped::UpdateFailed;
            result = Skipped::Some;
        }
        return result;
    }

    // The entry of a skipped file goes back to the earlier file of its name in this run, or to
    // the archive's old entry of that name, or away.
    bool takeOut(zip_t* archive, zip_uint64_t index, AddedFile* earlier) {
        if (earlier) {
            zip_source_t* source = earlier->source->create(archive);
            if (!source)
                return failed(archive);
            if (zip_file_replace(archive, index, source, 0) != 0) {
                zip_source_free(source);
                return failed(archive);
            }
            earlier->file->inArchive = true;
            return setEntryOptions(archive, index) || failed(archive);
        }
        if (index >= m_oldEntries)
            return zip_delete(archive, index) == 0 || failed(archive);
        m_archiveFile->setReplaced(index, false);
        return zip_unchange(archive, index) == 0 || failed(archive);
    }

    static MovedFile movedFileOf(const AddedFile& entry, std::string path) {
        const FileSource& source = *entry.source;
        return {std::move(path), source.readIdentity(), source.readAtNs(), source.dataSize(),
                source.dataCrc()};
    }

    // Tells the caller of a file that went in, with everything a later run needs to delete it.
    void reportStored(const AddedFile& entry, bool move) {
        const MovedFile file = movedFileOf(entry, AbsolutePath(entry.file->path));
        ZipDllStoredFile stored{};
        stored.path = file.path.c_str();
        stored.storedName = entry.file->storedName.c_str();
        stored.move = move ? 1 : 0;
        stored.device = file.identity.device;
        stored.inode = file.identity.inode;
        stored.size = file.identity.size;
        stored.modifiedNs = file.identity.modifiedNs;
        stored.changedNs = file.identity.changedNs;
        stored.readAtNs = file.readAtNs;
        stored.dataSize = file.dataSize;
        stored.dataCrc = file.dataCrc;
        m_reporter.stored(stored);
    }

    void cannotWrite(const std::string& reason) {
        m_reporter.message(ZIPDLL_MSG_WRITE_FAILED, "Cannot write archive " + m_archiveName +
                                                        ": " + reason + "; it is left as it was");
    }

    bool failed(zip_t* archive) {
        m_reporter.message(ZIPDLL_MSG_WRITE_FAILED,
                           "Cannot update archive " + m_archiveName + ": " + zip_strerror(archive));
        return false;
    }

    const ZipDllArgs& m_args;
    Reporter m_reporter;
    std::string m_archiveName;
    std::vector<SourceFile> m_files;
    int m_level = 0;
    bool m_encrypt = false;
    std::string m_password;
    zip_uint64_t m_oldEntries = 0; // entries the archive had when it was opened
    ArchiveSource* m_archiveFile = nullptr;
    // Declared before the sources, which hand it blocks back, so it outlives them.
    std::unique_ptr<DeflateEngine> m_engine;
    // libzip's handle lives inside run(), so the sources outlive every call that can reach them.
    std::vector<AddedFile> m_added;
};

} // namespace

std::int32_t RunAdd(const ZipDllArgs& args) {
    if (args.options & ZIPDLL_OPT_COMPLETE_MOVES)
        return CompleteMoves(args);
    AddRun run(args);
    return run.run();
}
