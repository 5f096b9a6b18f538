#pragma once
// One run of ZipDllExec: expand the specifications, add the files to the archive through libzip,
// close it (libzip writes a temporary file beside the archive and renames it into place), then
// delete the moved files.

#include "zipdll.h"

#include <cstdint>

std::int32_t RunAdd(const ZipDllArgs& args);
