#pragma once

#include <cstdint>
#include <string>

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

// Undoes ShiftZipOffsets(fileName, delta): the stored offsets count from delta bytes in front of
// the file, and afterwards count from its first byte again. Raises as ShiftZipOffsets does.
void UnshiftZipOffsets(const std::string& fileName, std::int64_t delta);
