#include "addrun.h"

#include "archivesource.h"
#include "filesource.h"
#include "filespecs.h"
#include "reporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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

class AddRun {
public:
    explicit AddRun(const ZipDllArgs& args)
        : m_args(args), m_reporter(args.callback, args.context), m_archiveName(args.archiveName) {}

    std::int32_t run() {
        std::string password;
        if (!ReadPassword(m_args, password)) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARGUMENTS,
                               "The password is longer than 80 characters; nothing was added");
            return 0;
        }
        const bool encrypt = (m_args.options & ZIPDLL_OPT_ENCRYPT) && !password.empty();

        SpecOptions options;
        options.dirNames = m_args.options & ZIPDLL_OPT_DIR_NAMES;
        options.recurse = m_args.options & ZIPDLL_OPT_RECURSE;
        options.hiddenFiles = m_args.options & ZIPDLL_OPT_HIDDEN_FILES;
        struct stat archiveStat {};
        if (::stat(m_archiveName.c_str(), &archiveStat) == 0) {
            if (!S_ISREG(archiveStat.st_mode) || archiveStat.st_size == 0) {
                // libzip would take an empty file for an empty archive and replace it; a file
                // that is no archive is the user's and stays as it is.
                OpenError notZip;
                zip_error_set(&notZip.error, ZIP_ER_NOZIP, 0);
                m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE,
                                   OpenFailureText(m_archiveName, &notZip.error));
                return 0;
            }
            options.archiveExists = true;
            options.archiveDevice = archiveStat.st_dev;
            options.archiveInode = archiveStat.st_ino;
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
        ArchiveSource archiveFile(m_archiveName);
        OpenError openError;
        ArchiveHandle archive(archiveFile.openArchive(ZIP_CREATE, &openError.error));
        if (!archive) {
            m_reporter.message(ZIPDLL_MSG_BAD_ARCHIVE,
                               OpenFailureText(m_archiveName, &openError.error));
            return 0;
        }
        if (!addEntries(archive.get(), encrypt, password))
            return 0;

        // libzip reads every source while it writes the temporary file; only a complete write
        // is renamed over the archive. On failure the archive source drops the temporary file.
        if (zip_close(archive.get()) != 0) {
            if (!m_reporter.stopped())
                m_reporter.message(ZIPDLL_MSG_WRITE_FAILED,
                                   "Cannot write archive " + m_archiveName + ": " +
                                       zip_strerror(archive.get()) + "; it is left as it was");
            return 0;
        }
        archive.release(); // a successful zip_close has freed it

        std::int32_t added = 0;
        for (SourceFile& file : m_files) {
            if (!file.inArchive)
                continue;
            ++added;
            if ((m_args.options & ZIPDLL_OPT_MOVE) && ::unlink(file.path.c_str()) != 0)
                m_reporter.message(ZIPDLL_MSG_MOVE_FAILED,
                                   "Cannot delete " + file.path +
                                       " after adding it: " + std::strerror(errno));
        }
        m_reporter.endOfBatch();
        return added;
    }

private:
    bool addEntries(zip_t* archive, bool encrypt, const std::string& password) {
        const int level = ClampLevel(m_args.level);
        std::map<std::string, SourceFile*> byName;
        m_sources.reserve(m_files.size());
        for (SourceFile& file : m_files) {
            auto source = std::make_unique<FileSource>(file, m_reporter);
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
            m_sources.push_back(std::move(source));
            const auto idx = static_cast<zip_uint64_t>(index);
            const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(archive, idx, method, static_cast<zip_uint32_t>(level)) !=
                0)
                return failed(archive);
            if (encrypt &&
                zip_file_set_encryption(archive, idx, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
                return failed(archive);
            // Two files of one stored name in one run: the later one replaces the earlier.
            auto [it, inserted] = byName.emplace(file.storedName, &file);
            if (!inserted) {
                it->second->inArchive = false;
                it->second = &file;
            }
            file.inArchive = true;
        }
        return true;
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
    // libzip's handle lives inside run(), so the sources outlive every call that can reach them.
    std::vector<std::unique_ptr<FileSource>> m_sources;
};

} // namespace

std::int32_t RunAdd(const ZipDllArgs& args) {
    AddRun run(args);
    return run.run();
}
