#pragma once
// One run of ZipDllExec: expand the file patterns, add the files to the archive through libzip,
// close it (the new archive is written into a temporary file in its folder and renamed into
// place), then delete the moved files.

#include "zipdll.h"

#include <cstdint>

std::int32_t RunAdd(const ZipDllArgs& args);
