#pragma once
// Passes the module's reports to the caller's call-back. Once the caller has answered stop, no
// further report is passed and every call answers stop, so the run winds down at once.

#include "zipdll.h"

#include <cstdint>
#include <string>

class Reporter {
public:
    Reporter(ZipDllCallback callback, void* context) : m_callback(callback), m_context(context) {}

    // Each returns false when the run must stop.
    bool newFile(const std::string& storedName, std::int64_t size);
    bool progress(std::int64_t bytes);
    bool endOfBatch();
    bool waiting(std::int64_t milliseconds);
    bool moveCheck(std::int64_t milliseconds);
    bool message(int code, const std::string& text);
    bool stored(const ZipDllStoredFile& file);

    bool stopped() const { return m_stopped; }

private:
    bool pass(ZipDllReportKind kind, int code, std::int64_t size, const char* text,
              const ZipDllStoredFile* file = nullptr);

    ZipDllCallback m_callback;
    void* m_context;
    bool m_stopped = false;
};
