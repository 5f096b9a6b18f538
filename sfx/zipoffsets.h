#pragma once

#include <cstdint>
#include <string>

class FileStream;

// Adds delta to the local-header offset of every central file header and to the directory offset
// of the end record, in place, so that the archive can stand behind delta other bytes. The file
// is opened exclusively and closed again before the call returns.
//
// Raises EFOpenError when the file cannot be opened, EStreamError "Fehler beim Lesen der
// ZIP-Datei" on a short read or write, and EInvalidOperation "Ungültiges ZIP-Dateiformat!" for a
// file that is no plain ZIP archive: no end record, no central header at the directory offset,
// ZIP64 records, or offsets that would leave 0..0xFFFFFFFF once shifted. Every failure but one
// of the writing back itself is raised before anything is written, so the file is then
// unchanged. An end record naming two different disks leaves the file unchanged without a
// failure.
void ShiftZipOffsets(const std::string& fileName, std::int64_t delta);

// The same for an archive that stands in an open file from archiveAt to the file's end, its
// stored offsets counting from archiveAt (as they do in the ZIP file it was copied from): delta
// is added to them, so archiveAt as delta makes them count from the file's first byte. Raises
// as above but for the opening; the file stays open and its position is left anywhere.
void ShiftZipOffsets(FileStream& file, std::int64_t archiveAt, std::int64_t delta);

// Appends the archive that fills `zip` (its offsets counting from its first byte) to `out` at
// out's position, with delta added to its stored offsets, as ShiftZipOffsets would on a copy. The
// directory is checked and every failure raised (as there) before anything is written, and every
// byte of `out` is then written once, in order: the entries as they are, the directory and the
// end record shifted. Some file systems (FAT through FUSE) lose a write into bytes of a file
// written before, so the shifted offsets never go back into what was copied. A split archive is
// appended as it is. `zip`'s position is left anywhere; `out` stands behind the archive.
void AppendShiftedZip(FileStream& zip, FileStream& out, std::int64_t delta);

// Whether the archive that ends the open file reads back whole, its offsets counting from the
// file's first byte (as in a self-extractor): an end record, the central directory where and as
// long as it says, with as many headers as it counts, and a local header's signature wherever a
// header says. Reads the directory and a word per entry, never the entries' data, so it costs
// little for a large file. An end record naming two disks, whose offsets the shifter leaves as
// they are, is taken as it reads. The file's position is left anywhere.
bool ArchiveReadsBack(FileStream& file);
