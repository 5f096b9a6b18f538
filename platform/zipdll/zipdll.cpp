// The module's two exported functions. Nothing may leave them as a C++ exception: the caller is
// C code behind dlopen.

#include "zipdll.h"
#include "addrun.h"

#include <dlfcn.h>
#include <zip.h>
#include <zlib.h>

#include <cstring>

#define ZIPDLL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Keeps the library that defines `symbol` (and with it the libraries it needs) loaded for the
// rest of the process: this module is loaded and released at every Add, and loading libzip and
// its crypto library again each time would cost more than a small Add itself.
void KeepLoaded(const void* symbol) {
    Dl_info info{};
    if (::dladdr(symbol, &info) != 0 && info.dli_fname)
        (void)::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

ZIPDLL_EXPORT int32_t GetZipDllVersion(void) {
    return ZIPDLL_VERSION;
}

ZIPDLL_EXPORT int32_t ZipDllExec(const ZipDllArgs* given) {
    if (!given || (given->structSize != sizeof(ZipDllArgs) &&
                   given->structSize != ZIPDLL_ARGS_SIZE_100))
        return ZIPDLL_RESULT_FATAL;
    // What the caller leaves out counts as zero. The copy of the password goes with the run.
    ZipDllArgs args;
    std::memset(&args, 0, sizeof args);
    std::memcpy(&args, given, given->structSize);
    std::int32_t result = ZIPDLL_RESULT_FATAL;
    if (args.archiveName && (args.fileSpecCount <= 0 || args.fileSpecs) &&
        (args.heldFileCount <= 0 || args.heldFiles)) {
        KeepLoaded(reinterpret_cast<const void*>(&zip_open));
        KeepLoaded(reinterpret_cast<const void*>(&zlibVersion));
        try {
            result = RunAdd(args);
        } catch (...) {
            result = ZIPDLL_RESULT_FATAL;
        }
    }
    ::explicit_bzero(args.password, sizeof args.password);
    return result;
}
