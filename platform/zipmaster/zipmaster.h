#pragma once
// The ZIP component: holds the settings of an archive operation and drives the compression
// module ZIPDLL.DLL, which it loads by its bare name at every Add and releases afterwards.
//
// Events are plain std::function members, bound like the original design's event properties
// (one handler each): OnProgress = ..., OnMessage = .... They run on the calling thread, inside
// the module's call-backs. A handler that throws stops the module; the exception is rethrown from
// Add once the module has been released.

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct ZipDllReport;
struct ZipDllStoredFile;

enum class AddOption {
    AddDirNames = 0x1,
    AddRecurseDirs = 0x2,
    AddMove = 0x4,
    AddHiddenFiles = 0x8,
    AddEncrypt = 0x10,
    AddFreshen = 0x20,
    AddUpdate = 0x40,
    AddZipTime = 0x80,
    AddForceDOS = 0x100,
    AddSeparateDirs = 0x200,
    AddDiskSpan = 0x400,
    AddDiskSpanErase = 0x800,
};
Q_DECLARE_FLAGS(AddOptionSet, AddOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AddOptionSet)

// Kinds of progress report, with the numbers the handlers see.
enum class ProgressType {
    NewFile = 0,      // Filename: the stored name; FileSize: the file's size
    ProgressStep = 1, // one step of 32 KiB read; FileSize: the bytes of the step
    EndOfBatch = 2,   // empty Filename, FileSize 0
    // Another Add holds the archive: sent every few tens of milliseconds while this one waits,
    // before any other report; empty Filename, FileSize: milliseconds waited. A handler has
    // nothing to show for it, but window events run and Cancel ends the wait.
    WaitingForLock = 3,
    // The archive is in place, and the module checks the moved files that an edit in the moment
    // they were read could have left looking unchanged before it deletes them: sent every few
    // tens of milliseconds meanwhile; empty Filename, FileSize: milliseconds since it began.
    // Nothing to show; window events run and Cancel keeps the files not deleted yet.
    MoveCheck = 4,
};

class TZipMaster;

// FileSize is a signed 32-bit number: the low 32 bits of the size, so sizes of 2 GiB and more can
// arrive negative.
using TProgressEvent = std::function<void(QObject* Sender, ProgressType ProgrType,
                                          const QString& Filename, qint32 FileSize)>;
// ErrCode 0: the component's own message, already shown in its own box. Above 0: the module's.
using TMessageEvent = std::function<void(QObject* Sender, qint32 ErrCode, const QString& Message)>;

// The archive name setting: assigning a name reads the central directory of an existing file of
// that name at once and shows what is wrong with it in the component's own message box.
class ZipFilenameSetting {
public:
    explicit ZipFilenameSetting(TZipMaster* owner) : m_owner(owner) {}
    ZipFilenameSetting(const ZipFilenameSetting&) = delete;
    ZipFilenameSetting& operator=(const ZipFilenameSetting&) = delete;

    ZipFilenameSetting& operator=(const QString& name);
    operator const QString&() const { return m_value; }
    const QString& value() const { return m_value; }
    bool isEmpty() const { return m_value.isEmpty(); }

private:
    TZipMaster* m_owner;
    QString m_value;
};

class TZipMaster : public QObject {
    Q_OBJECT
public:
    explicit TZipMaster(QObject* parent = nullptr) : QObject(parent) {}

    ZipFilenameSetting ZipFilename{this};
    AddOptionSet AddOptions =
        AddOption::AddDirNames | AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    QString Password;
    QStringList FSpecArgs;
    int AddCompLevel = 9;
    // Handed to the module as its temporary folder. The module writes its temporary file beside
    // the archive all the same, since only a rename within one file system replaces it safely.
    QString TempDir;
    // True: the component's own messages go to OnMessage only, without a message box.
    bool Unattended = false;
    // Empty: the module is loaded by its bare name through the run path ($ORIGIN first).
    QString DLLDirectory;
    bool Verbose = false;
    bool Trace = false;
    int SuccessCount = 0;
    bool CancelRequested = false;
    // With AddMove, an Add does not delete the files it put into the archive but holds them
    // until CompleteMoves: a later Add that stores another file under the same name replaces
    // the entry, and the earlier file then stays on disk. Held files that CompleteMoves never
    // gets are kept.
    bool DeferMoves = false;

    TProgressEvent OnProgress;
    TMessageEvent OnMessage;

    // Adds the files of FSpecArgs (relative ones count from the current folder) to ZipFilename
    // with the settings in force. Returns normally after showing any failure itself; sets
    // SuccessCount, empties FSpecArgs and clears CancelRequested at its start and its end.
    void Add();

    // Deletes the files held since the last call (see DeferMoves), each only while the archive
    // still holds it under its name and it is unchanged since it was read; the others stay, with
    // the module's messages. Raises the events as Add does (move-check steps and messages);
    // Cancel keeps the files not deleted yet. Does nothing where nothing is held; leaves
    // SuccessCount as the last Add set it.
    void CompleteMoves();

    // Reads the central directory of ZipFilename and shows what is wrong with it.
    void ReadZipDirectory();

    // Lets pending window events run. Inside a call-back of the module it does so only when they
    // are due (see EventInterval), and at most once: a progress handler that calls it last sees a
    // click on Cancel before the component reads the flag, and the component then does not let
    // them run a second time.
    void ProcessEventsIfDue();

    // False only inside a call-back of the module whose window events are not due (or ran
    // already).
    bool EventsAreDue() const { return !m_inCallBack || m_eventsDue; }

    // False only inside a call-back of the module that comes less than EventInterval after the
    // last one whose display was due, and reports a new file or a step: a progress handler may
    // then keep what it shows for the next one whose display is due. Window events can run all
    // the same (at an Add's first report), but nothing a handler left alone is painted then.
    bool DisplayIsDue() const { return !m_inCallBack || m_displayDue; }

    // The longest password the module takes, in characters.
    static constexpr int MaxPasswordLength = 80;

    // During an Add, the display is due and pending window events run at every report of the
    // module but a new file or a progress step, and at those once this long has passed since the
    // display was last due: often enough for the progress window to follow the work and for
    // Cancel to answer at once, rarely enough that painting costs little beside thousands of
    // small files or steps a second. They also run at the Add's first report, so that a click
    // on Cancel still waiting from before stops the Add.
    static constexpr std::chrono::milliseconds EventInterval{40};

    // The clock EventInterval is measured on; tests set one they move themselves.
    std::function<std::chrono::steady_clock::time_point()> EventClock = [] {
        return std::chrono::steady_clock::now();
    };

private:
    static int LibraryCallback(const ZipDllReport* report, void* context);
    int Answer(const ZipDllReport& report);
    void RaiseEvent(const ZipDllReport& report);
    void ScheduleEvents(const ZipDllReport& report);
    void ShowOwnMessage(const QString& text);
    // Runs the module: an Add of FSpecArgs, or, where `held` is given, the completion of the
    // moves held for the archive `archive`.
    void RunModule(const QByteArray& archive, const std::vector<ZipDllStoredFile>* held = nullptr);
    void BeginRun();
    void EndRun();
    void Hold(const ZipDllStoredFile& file);

    // A file an Add put into the archive, held for CompleteMoves.
    struct HeldFile {
        QByteArray archive;
        QByteArray path;
        QByteArray storedName;
        std::shared_ptr<ZipDllStoredFile> file; // its pointers are set when it is handed over
    };
    std::vector<HeldFile> m_held;
    // Archive and stored name (joined by a zero byte) to the held file that is moved under it.
    QHash<QByteArray, std::size_t> m_heldByName;

    std::exception_ptr m_handlerFailure;
    std::chrono::steady_clock::time_point m_displayedAt; // when the display was last due
    bool m_displayDue = true;
    bool m_eventsDue = true; // false inside a call-back once events ran or when they are not due
    bool m_firstReport = false;
    bool m_inCallBack = false;
};
