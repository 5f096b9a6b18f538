// The module's two exported functions. Nothing may leave them as a C++ exception: the caller is
// C code behind dlopen.

#include "zipdll.h"
#include "addrun.h"

#define ZIPDLL_EXPORT extern "C" __attribute__((visibility("default")))

ZIPDLL_EXPORT int32_t GetZipDllVersion(void) {
    return ZIPDLL_VERSION;
}

ZIPDLL_EXPORT int32_t ZipDllExec(const ZipDllArgs* args) {
    if (!args || args->structSize != sizeof(ZipDllArgs) || !args->archiveName ||
        (args->fileSpecCount > 0 && !args->fileSpecs))
        return ZIPDLL_RESULT_FATAL;
    try {
        return RunAdd(*args);
    } catch (...) {
        return ZIPDLL_RESULT_FATAL;
    }
}
