#pragma once
// The self-extracting image: the stub's bytes, the option block when one is due, and the ZIP
// archive with its offsets shifted by the length of everything in front of it.

#include "optionblock.h"

#include <string>

class FileStream;

// Writes the image to exe at its position: copies the stub, writes the option block (only when
// blockWanted and a block is due), and appends the ZIP's bytes behind them with its offsets
// shifted by stub size plus block length (AppendShiftedZip), each byte of exe written once, in
// order. The ZIP itself is only read: it stays byte for byte as it was, also on every failure, so
// a failure leaves only exe to throw away. A text too long for the block is refused before
// anything is written. exe must have been empty; it stays open and stands at the end of the
// image. Failures travel as the run time's exceptions (EFOpenError, EReadError, EWriteError, and
// those of ShiftZipOffsets, raised before the archive's bytes go into exe).
void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, FileStream& zip);

// The same with the ZIP opened by its path, exclusively, for the composition alone; EFOpenError
// when it cannot be opened or another holds it.
void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, const std::string& zipPath);

// Reads the written image back as the disk holds it, before it is put in place or anything is
// deleted for it: flushes exe to the disk and checks the archive's end record, central directory
// and local headers (ArchiveReadsBack), each page dropped from the cache before it is read, so
// the reads reach the file system rather than what this process wrote (exe reads so from then
// on). Raises EWriteError when the flush fails, and EWriteError with the run time's "did not read
// back" text naming exePath when the file does not read back as written. exe stays open; its
// position is left at its end.
void CheckImageOnDisk(FileStream& exe, const std::string& exePath);
