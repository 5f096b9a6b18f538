/*
 * Sends each kind of report to the caller's call-back through one path, pass, which packs kind,
 * code, size, text and an optional stored file into a ZipDllReport. Once the caller answers stop,
 * that answer sticks: every later call returns false without calling back.
 */
#include "reporter.h"

bool Reporter::newFile(const std::string& storedName, std::int64_t size) {
    return pass(ZIPDLL_REPORT_NEW_FILE, 0, size, storedName.c_str());
}

bool Reporter::progress(std::int64_t bytes) {
    // Reports with no text pass an empty string, since the call-back's text is never null.
    return pass(ZIPDLL_REPORT_PROGRESS, 0, bytes, "");
}

bool Reporter::endOfBatch() {
    return pass(ZIPDLL_REPORT_END_OF_BATCH, 0, 0, "");
}

bool Reporter::waiting(std::int64_t milliseconds) {
    return pass(ZIPDLL_REPORT_WAITING, 0, milliseconds, "");
}

bool Reporter::moveCheck(std::int64_t milliseconds) {
    return pass(ZIPDLL_REPORT_MOVE_CHECK, 0, milliseconds, "");
}

bool Reporter::message(int code, const std::string& text) {
    return pass(ZIPDLL_REPORT_MESSAGE, code, 0, text.c_str());
}

bool Reporter::stored(const ZipDllStoredFile& file) {
    return pass(ZIPDLL_REPORT_STORED, 0, 0, file.path, &file);
}

bool Reporter::pass(ZipDllReportKind kind, int code, std::int64_t size, const char* text,
                    const ZipDllStoredFile* file) {
    if (m_stopped)
        return false;
    // Without a call-back, every report goes on.
    if (!m_callback)
        return true;
    const ZipDllReport report{kind, code, size, text, file};
    if (m_callback(&report, m_context) == ZIPDLL_ANSWER_STOP)
        m_stopped = true;
    return !m_stopped;
}
