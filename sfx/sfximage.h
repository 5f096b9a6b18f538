#pragma once
// The self-extracting image: the stub's bytes, the option block when one is due, and the ZIP
// archive with its offsets shifted by the length of everything in front of it.

#include "optionblock.h"

#include <cstdint>
#include <string>

class FileStream;

// Writes the image to exe at its position: copies the stub, writes the option block (only when
// blockWanted and a block is due), shifts the ZIP file in place by stub size plus block length
// and appends it. The ZIP must not be held open by anyone, since the shifter opens it
// exclusively. A text too long for the block is refused before anything is written; a failure
// while the stub is copied leaves the ZIP untouched. The stub and the ZIP are closed in every
// case; exe stays open. Failures travel as the run time's exceptions (EFOpenError, EReadError,
// EWriteError, and those of ShiftZipOffsets). shiftedBy, when given, holds how far the ZIP file
// on disk has been shifted, also when a later step fails, so the caller can undo it.
void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, const std::string& zipPath,
                          std::int64_t* shiftedBy = nullptr);
