#pragma once
// The run time speaks the language of the program it is linked into: English in Quillbox,
// German in Lanternfold. Each program's main routine chooses once, before anything else runs.

#include <string>

enum class RuntimeLanguage { English, German };

void SetRuntimeLanguage(RuntimeLanguage language);
RuntimeLanguage CurrentRuntimeLanguage();

// Texts of the run time, as patterns for FormatPattern where they take a file name.
struct RuntimeTexts {
    const char* invalidInteger;   // '%s' is not a valid integer value
    const char* cannotOpenFile;   // Cannot open file %s
    const char* fileInUse;        // Cannot open file %s: another program is writing to it
    const char* cannotCreateFile; // Cannot create file %s
    const char* streamReadError;
    const char* streamWriteError;
    const char* invalidFormat;    // Format '%s' invalid or incompatible with argument
    const char* optionTextTooLong; // Self-extractor option "%s" is longer than 1024 characters
    const char* optionFieldNames[6]; // the six texts of the self-extractor's option block
    const char* inOutError;       // I/O error %s, with the system's error number
    const char* notReadBack;      // The file %s did not read back from the disk as it was written
};

const RuntimeTexts& CurrentRuntimeTexts();
