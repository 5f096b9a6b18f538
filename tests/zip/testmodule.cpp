// Stand-ins for ZIPDLL.DLL that the component must cope with: one export missing, or a module
// that sends awkward reports and then fails. Built once per variant, each into its own folder.

#include "zipdll.h"

#include <string>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TEST_MODULE_WITHOUT_VERSION
TEST_EXPORT int32_t GetZipDllVersion(void) {
    return ZIPDLL_VERSION;
}
#endif

#ifndef TEST_MODULE_WITHOUT_EXEC
TEST_EXPORT int32_t ZipDllExec(const ZipDllArgs* args) {
    auto report = [&](int32_t kind, int32_t code, int64_t size, const std::string& text) {
        const ZipDllReport r{kind, code, size, text.c_str(), nullptr};
        return args->callback(&r, args->context);
    };
    report(ZIPDLL_REPORT_NEW_FILE, 0, 3LL * 1024 * 1024 * 1024, "huge.bin");
    report(ZIPDLL_REPORT_MESSAGE, 7, 0, "trailing blanks and controls \t\r\n\x01 ");
    report(ZIPDLL_REPORT_MESSAGE, 8, 0, std::string(600, 'm'));
    return ZIPDLL_RESULT_FATAL;
}
#endif
