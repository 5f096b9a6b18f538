#include "zipmaster.h"

#include "messagebox.h"
#include "zipdirectory.h"
#include "zipdll.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const ModuleName = "ZIPDLL.DLL";
const QString ModuleMissing = QStringLiteral("ZIPDLL.DLL not found!");
const QString ExecMissing = QStringLiteral("ZipDllExec function not found in ZIPDLL.DLL!");
const QString VersionMissing = QStringLiteral("GetZipDllVersion function not found in ZIPDLL.DLL!");
const QString NoFiles = QStringLiteral("Error - no files to zip!");
const QString ModuleFailure = QStringLiteral("Fatal Error in ZipDLL.DLL: abort exception");
const QString PasswordTooLong = QStringLiteral("Password is longer than 80 characters!");

// Names and texts from the module are cut at this many characters.
constexpr int MaxReportText = 512;

class LoadedModule {
public:
    explicit LoadedModule(const QString& directory) {
        const QByteArray name = directory.isEmpty()
                                    ? QByteArray(ModuleName)
                                    : QFile::encodeName(directory + '/' + ModuleName);
        m_handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedModule() {
        if (m_handle)
            ::dlclose(m_handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    template <class Function> Function find(const char* name) const {
        return reinterpret_cast<Function>(::dlsym(m_handle, name));
    }

private:
    void* m_handle = nullptr;
};

QString ReportText(const char* text) {
    return QString::fromUtf8(text ? text : "").left(MaxReportText);
}

QString TrimTrailing(QString text) {
    while (!text.isEmpty() && text.back().unicode() <= 32)
        text.chop(1);
    return text;
}

// The low 32 bits as a signed number, as the event's 32-bit size carries it.
qint32 SizeAsInt32(std::int64_t size) {
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(size) & 0xffffffffu));
}

std::uint32_t ModuleOptions(AddOptionSet options) {
    std::uint32_t bits = 0;
    if (options & AddOption::AddDirNames)
        bits |= ZIPDLL_OPT_DIR_NAMES;
    if (options & AddOption::AddRecurseDirs)
        bits |= ZIPDLL_OPT_RECURSE;
    if (options & AddOption::AddMove)
        bits |= ZIPDLL_OPT_MOVE;
    if (options & AddOption::AddHiddenFiles)
        bits |= ZIPDLL_OPT_HIDDEN_FILES;
    if (options & AddOption::AddEncrypt)
        bits |= ZIPDLL_OPT_ENCRYPT;
    return bits;
}

} // namespace

ZipFilenameSetting& ZipFilenameSetting::operator=(const QString& name) {
    m_value = name;
    m_owner->ReadZipDirectory();
    return *this;
}

void TZipMaster::ReadZipDirectory() {
    const QString problem = CheckZipDirectory(ZipFilename.value());
    if (!problem.isEmpty())
        ShowOwnMessage(problem);
}

void TZipMaster::BeginRun() {
    CancelRequested = false;
    m_handlerFailure = nullptr;
    m_firstReport = true;
}

void TZipMaster::EndRun() {
    CancelRequested = false;
    if (m_handlerFailure)
        std::rethrow_exception(std::exchange(m_handlerFailure, nullptr));
}

void TZipMaster::Add() {
    SuccessCount = 0;
    BeginRun();
    RunModule(QFile::encodeName(ZipFilename.value()));
    FSpecArgs.clear();
    EndRun();
    if (SuccessCount > 0)
        ReadZipDirectory();
}

void TZipMaster::CompleteMoves() {
    if (m_held.empty())
        return;
    // One run per archive, its files in the order they went in.
    std::vector<HeldFile> held;
    held.swap(m_held);
    m_heldByName.clear();
    BeginRun();
    std::vector<QByteArray> archives;
    for (const HeldFile& file : held)
        if (std::find(archives.begin(), archives.end(), file.archive) == archives.end())
            archives.push_back(file.archive);
    for (const QByteArray& archive : archives) {
        std::vector<ZipDllStoredFile> files;
        for (const HeldFile& file : held) {
            if (file.archive != archive)
                continue;
            files.push_back(*file.file);
            files.back().path = file.path.constData();
            files.back().storedName = file.storedName.constData();
        }
        RunModule(archive, &files);
        if (m_handlerFailure)
            break;
    }
    EndRun();
}

// A later file under the same name in the same archive replaces the entry: the earlier file
// stays, unless it is this very file again, which then goes with its later record.
void TZipMaster::Hold(const ZipDllStoredFile& file) {
    // From the root: the completion may run in another current folder.
    const QString archive = QFileInfo(ZipFilename.value()).absoluteFilePath();
    HeldFile held{QFile::encodeName(archive), QByteArray(file.path),
                  QByteArray(file.storedName), std::make_shared<ZipDllStoredFile>(file)};
    held.file->path = nullptr;
    held.file->storedName = nullptr;
    held.file->replaced = 0;
    const QByteArray key = held.archive + '\0' + held.storedName;
    const auto earlier = m_heldByName.constFind(key);
    if (earlier != m_heldByName.constEnd()) {
        ZipDllStoredFile& before = *m_held[*earlier].file;
        if (before.device == file.device && before.inode == file.inode)
            before.move = 0;
        else
            before.replaced = 1;
        m_heldByName.erase(earlier);
    }
    if (!file.move)
        return;
    m_heldByName.insert(key, m_held.size());
    m_held.push_back(std::move(held));
}

void TZipMaster::RunModule(const QByteArray& archiveName,
                           const std::vector<ZipDllStoredFile>* held) {
    const LoadedModule module(DLLDirectory);
    if (!module.loaded()) {
        ShowOwnMessage(ModuleMissing);
        return;
    }
    const auto exec = module.find<ZipDllExecFunc>("ZipDllExec");
    if (!exec) {
        ShowOwnMessage(ExecMissing);
        return;
    }
    if (!module.find<GetZipDllVersionFunc>("GetZipDllVersion")) {
        ShowOwnMessage(VersionMissing);
        return;
    }
    if (!held && Password.toUcs4().size() > MaxPasswordLength) {
        ShowOwnMessage(PasswordTooLong);
        return;
    }

    ZipDllArgs args;
    std::memset(&args, 0, sizeof args);
    // A plain Add fills only what the interface's first version knew, so a module of that
    // version serves it too.
    args.structSize = held ? sizeof args : ZIPDLL_ARGS_SIZE_100;
    args.archiveName = archiveName.constData();
    args.callback = &TZipMaster::LibraryCallback;
    args.context = this;
    if (held) {
        args.options = ZIPDLL_OPT_COMPLETE_MOVES;
        args.heldFiles = held->data();
        args.heldFileCount = static_cast<std::int32_t>(held->size());
        if (exec(&args) < 0 && !m_handlerFailure)
            ShowOwnMessage(ModuleFailure);
        return;
    }
    std::vector<QByteArray> specs;
    std::vector<const char*> specPointers;
    for (const QString& spec : FSpecArgs)
        specs.push_back(QFile::encodeName(spec));
    for (const QByteArray& spec : specs)
        specPointers.push_back(spec.constData());
    args.fileSpecs = specPointers.data();
    args.fileSpecCount = static_cast<std::int32_t>(specPointers.size());
    args.options = ModuleOptions(AddOptions);
    // Held moves of this archive need to hear of every later file, moved or not, that may
    // replace their entries.
    if (DeferMoves && ((AddOptions & AddOption::AddMove) || !m_held.empty()))
        args.options |= ZIPDLL_OPT_HOLD_MOVES;
    const QByteArray password = Password.toUtf8();
    std::memcpy(args.password, password.constData(),
                std::min<std::size_t>(password.size(), sizeof args.password - 1));
    args.level = AddCompLevel;
    const QByteArray tempDir = QFile::encodeName(TempDir);
    args.tempDir = tempDir.constData();

    const std::int32_t result = exec(&args);
    std::memset(args.password, 0, sizeof args.password);
    if (m_handlerFailure)
        return;
    if (result == ZIPDLL_RESULT_NO_FILES)
        ShowOwnMessage(NoFiles);
    else if (result < 0)
        ShowOwnMessage(ModuleFailure);
    else
        SuccessCount = result;
}

int TZipMaster::LibraryCallback(const ZipDllReport* report, void* context) {
    return static_cast<TZipMaster*>(context)->Answer(*report);
}

// The event first, then the flag, then pending window events unless the event's handler let them
// run already (a click on Cancel among them is seen at the next call-back), then the answer.
int TZipMaster::Answer(const ZipDllReport& report) {
    // Not an event: the archive is in place, and the file must be held whatever else happened.
    if (report.kind == ZIPDLL_REPORT_STORED) {
        if (report.file && report.file->path && report.file->storedName)
            Hold(*report.file);
        return 0;
    }
    if (m_handlerFailure)
        return ZIPDLL_ANSWER_STOP;
    const auto answer = [&] {
        ScheduleEvents(report);
        RaiseEvent(report);
        const bool stop = CancelRequested;
        ProcessEventsIfDue();
        return stop ? ZIPDLL_ANSWER_STOP : 0;
    };
    m_inCallBack = true;
    try {
        const int result = answer();
        m_inCallBack = false;
        return result;
    } catch (...) {
        m_inCallBack = false;
        // Exceptions must not cross the module; Add rethrows it once the module is released.
        m_handlerFailure = std::current_exception();
        return ZIPDLL_ANSWER_STOP;
    }
}

void TZipMaster::ProcessEventsIfDue() {
    if (m_inCallBack) {
        if (!m_eventsDue)
            return;
        m_eventsDue = false;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Steps come every 32 KiB and new files as fast as small files go, many thousand times a second:
// a paint at each one costs more than the compression. They are shown once EventInterval has
// passed; a message, the end of the batch and a step of a wait for the archive's lock or of the
// check of moved files (a few each second) are shown at once.
void TZipMaster::ScheduleEvents(const ZipDllReport& report) {
    const bool first = std::exchange(m_firstReport, false);
    const bool frequent =
        report.kind == ZIPDLL_REPORT_NEW_FILE || report.kind == ZIPDLL_REPORT_PROGRESS;
    const auto now = EventClock();
    m_displayDue = !frequent || now - m_displayedAt >= EventInterval;
    if (m_displayDue)
        m_displayedAt = now;
    m_eventsDue = m_displayDue || first;
}

void TZipMaster::RaiseEvent(const ZipDllReport& report) {
    switch (report.kind) {
    case ZIPDLL_REPORT_NEW_FILE:
        if (OnProgress)
            OnProgress(this, ProgressType::NewFile, ReportText(report.text),
                       SizeAsInt32(report.size));
        break;
    case ZIPDLL_REPORT_PROGRESS:
        if (OnProgress)
            OnProgress(this, ProgressType::ProgressStep, QString(), SizeAsInt32(report.size));
        break;
    case ZIPDLL_REPORT_END_OF_BATCH:
        if (OnProgress)
            OnProgress(this, ProgressType::EndOfBatch, QString(), 0);
        break;
    case ZIPDLL_REPORT_WAITING:
        if (OnProgress)
            OnProgress(this, ProgressType::WaitingForLock, QString(), SizeAsInt32(report.size));
        break;
    case ZIPDLL_REPORT_MOVE_CHECK:
        if (OnProgress)
            OnProgress(this, ProgressType::MoveCheck, QString(), SizeAsInt32(report.size));
        break;
    case ZIPDLL_REPORT_MESSAGE:
        if (OnMessage)
            OnMessage(this, report.code, TrimTrailing(ReportText(report.text)));
        break;
    default:
        break;
    }
}

void TZipMaster::ShowOwnMessage(const QString& text) {
    if (!Unattended)
        ShowMessage(text, MsgKind::Error);
    if (OnMessage)
        OnMessage(this, 0, text);
}
