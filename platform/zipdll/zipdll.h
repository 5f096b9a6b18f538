#pragma once
/* The C interface of the compression module ZIPDLL.DLL. The ZIP component loads the module at run
 * time with dlopen and looks up the two exported functions by name; nothing else is shared. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of this interface; GetZipDllVersion returns it. */
#define ZIPDLL_VERSION 101

/* A password has at most 80 characters. In UTF-8 one character takes up to four bytes, so the
 * buffer holds 80 characters of any kind plus the terminating zero. */
#define ZIPDLL_PASSWORD_MAX_CHARS 80
#define ZIPDLL_PASSWORD_BUFFER (4 * ZIPDLL_PASSWORD_MAX_CHARS + 1)

/* Options of one run (bits of ZipDllArgs.options). */
#define ZIPDLL_OPT_DIR_NAMES 0x01u /* store the folder names the file pattern gives */
#define ZIPDLL_OPT_RECURSE 0x02u   /* descend into subfolders */
#define ZIPDLL_OPT_MOVE 0x04u      /* delete each added source file after the archive is closed */
#define ZIPDLL_OPT_HIDDEN_FILES 0x08u /* take names that start with "." too */
#define ZIPDLL_OPT_ENCRYPT 0x10u      /* traditional PKWARE encryption with the password */
/* Every file that went in is reported (ZIPDLL_REPORT_STORED) once the archive is in place, and a
 * moved one is not deleted: the caller hands it back to a run with ZIPDLL_OPT_COMPLETE_MOVES
 * when no later run can replace its entry any more. */
#define ZIPDLL_OPT_HOLD_MOVES 0x20u
/* Adds nothing: deletes the files given in heldFiles that are to be moved, each only while its
 * path still names the very file that went in, unchanged; those replaced later are kept. */
#define ZIPDLL_OPT_COMPLETE_MOVES 0x40u

/* Kinds of report the module passes to the call-back. */
enum ZipDllReportKind {
    /* text: stored name; size: the file's size in bytes. Comes again for a file, followed by its
     * progress reports from the start, when the archive is written again after a file that
     * could not be read was skipped. */
    ZIPDLL_REPORT_NEW_FILE = 0,
    ZIPDLL_REPORT_PROGRESS = 1,     /* size: bytes read since the previous report (32 KiB steps) */
    ZIPDLL_REPORT_END_OF_BATCH = 2, /* size 0 */
    /* Another Add holds the archive's lock: sent every few tens of milliseconds while this one
     * waits for it, before it looks at any file; size: milliseconds waited so far. Answering
     * stop ends the run without a message, and nothing is written. */
    ZIPDLL_REPORT_WAITING = 3,
    /* The archive is in place, and before the moved files are deleted the module waits for the
     * clock to pass the times of those that an edit in the moment they were read could have left
     * unchanged, then reads them again: sent every few tens of milliseconds meanwhile; size:
     * milliseconds since it began. Answering stop keeps the files not deleted yet. */
    ZIPDLL_REPORT_MOVE_CHECK = 4,
    ZIPDLL_REPORT_MESSAGE = 5, /* code: above 0 for a problem; text: what happened */
    /* With ZIPDLL_OPT_HOLD_MOVES, once the archive is in place: a file that went in, in `file`;
     * text: its path. Answering stop changes nothing: the archive is written already. */
    ZIPDLL_REPORT_STORED = 6
};

/* A file that went into the archive, as ZIPDLL_REPORT_STORED tells it and as a run with
 * ZIPDLL_OPT_COMPLETE_MOVES takes it back. */
typedef struct ZipDllStoredFile {
    const char* path;       /* UTF-8, absolute */
    const char* storedName; /* UTF-8: the entry it went to */
    int32_t move;           /* nonzero: to be deleted once no later run can replace its entry */
    int32_t replaced;       /* set by the caller: a later run stored another file under its name */
    /* The file as it was when it was read: */
    uint64_t device;
    uint64_t inode;
    int64_t size;
    int64_t modifiedNs;
    int64_t changedNs;
    int64_t readAtNs; /* when it was opened for that read */
    /* What went in, where an edit could have left the file's times unchanged (see movecheck.h). */
    uint64_t dataSize;
    uint32_t dataCrc;
} ZipDllStoredFile;

typedef struct ZipDllReport {
    int32_t kind; /* enum ZipDllReportKind */
    int32_t code; /* messages only */
    int64_t size;
    const char* text;             /* UTF-8, never NULL; valid during the call only */
    const ZipDllStoredFile* file; /* ZIPDLL_REPORT_STORED only; valid during the call only */
} ZipDllReport;

/* Codes of the module's messages. */
#define ZIPDLL_MSG_FILE_SKIPPED 1  /* a file or folder could not be read; the rest go on */
#define ZIPDLL_MSG_BAD_ARCHIVE 2   /* the target exists but cannot be used as a ZIP archive */
#define ZIPDLL_MSG_WRITE_FAILED 3  /* the archive could not be written; it is left as it was */
#define ZIPDLL_MSG_BAD_ARGUMENTS 4 /* a setting the module cannot honour, such as the password */
#define ZIPDLL_MSG_MOVE_FAILED 5   /* an added file could not be deleted after the move */

/* Answer 0 to go on, ZIPDLL_ANSWER_STOP to stop the run at once. */
#define ZIPDLL_ANSWER_STOP (-1)
typedef int (*ZipDllCallback)(const ZipDllReport* report, void* context);

typedef struct ZipDllArgs {
    /* How much of this structure the caller fills: sizeof(ZipDllArgs), or ZIPDLL_ARGS_SIZE_100
     * for a caller that needs nothing after `context`. Anything else is refused, which guards
     * against a mismatched module. */
    uint32_t structSize;
    const char* archiveName;      /* UTF-8 path of the archive; relative to the current folder */
    const char* const* fileSpecs; /* UTF-8 file patterns: a path, or a folder and a pattern */
    int32_t fileSpecCount;
    uint32_t options;                      /* ZIPDLL_OPT_* */
    char password[ZIPDLL_PASSWORD_BUFFER]; /* zero-terminated UTF-8; empty: no password */
    int32_t level;                         /* 0 stores; 1 to 9 deflate; outside clamps to 0 or 9 */
    const char* tempDir;     /* the component's temporary folder; may be NULL or empty */
    ZipDllCallback callback; /* may be NULL */
    void* context;           /* passed back to the call-back */
    /* ZIPDLL_OPT_COMPLETE_MOVES: the files earlier runs on this archive reported, in their order */
    const ZipDllStoredFile* heldFiles;
    int32_t heldFileCount;
} ZipDllArgs;

/* The size of the structure before the held files came in (version 100): a caller that
 * passes it reaches modules of that version too. */
#define ZIPDLL_ARGS_SIZE_100 ((uint32_t)offsetof(ZipDllArgs, heldFiles))

/* Results of ZipDllExec besides a count of files added (0 or more). */
#define ZIPDLL_RESULT_FATAL (-1)    /* an unexpected failure inside the module */
#define ZIPDLL_RESULT_NO_FILES (-2) /* no file pattern matched a file */

typedef int32_t (*GetZipDllVersionFunc)(void);
typedef int32_t (*ZipDllExecFunc)(const ZipDllArgs* args);

int32_t GetZipDllVersion(void);

/* Adds the files named by the file patterns to the archive and returns how many went in, or
 * one of the ZIPDLL_RESULT_* values. The archive is rewritten through a temporary file beside it
 * and renamed into place only when everything succeeded, so a stopped or failed run leaves it
 * exactly as it was. Problems reach the call-back as messages with a code above 0. */
int32_t ZipDllExec(const ZipDllArgs* args);

#ifdef __cplusplus
}
#endif
