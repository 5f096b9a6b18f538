/*
 * Holds two constant tables of run-time messages, English and German, and a process-wide choice
 * between them that starts as English. CurrentRuntimeTexts returns a reference to the chosen
 * table, so callers get the current language each time they call it. The %s marks are filled in by
 * callers through FormatPattern.
 */
#include "runtimetexts.h"

namespace {

// The entries are positional, in the order of RuntimeTexts' members, so both tables must list them
// in the same order.
constexpr RuntimeTexts kEnglish{
    "'%s' is not a valid integer value",
    "Cannot open file %s",
    "Cannot open file %s: another program is writing to it",
    "Cannot create file %s",
    "Stream read error",
    "Stream write error",
    "Format '%s' invalid or incompatible with argument",
    "Self-extractor option \"%s\" is longer than 1024 characters",
    {"Title", "Message title", "Message text", "Command", "Parameters", "Default folder"},
    "I/O error %s",
    "The file %s did not read back from the disk as it was written",
};

// The German run time writes a trailing blank after the two stream texts.
constexpr RuntimeTexts kGerman{
    "'%s' ist kein gültiger Integerwert",
    "Kann Datei %s nicht öffnen",
    "Kann Datei %s nicht öffnen: ein anderes Programm schreibt gerade hinein",
    "Kann Datei %s nicht erstellen",
    "Stream-Read-Fehler ",
    "Stream-Write-Fehler ",
    "Format '%s' ungültig oder mit Argument unverträglich",
    "Selbstextraktor-Option \"%s\" ist länger als 1024 Zeichen",
    {"Titel", "Meldungstitel", "Meldungstext", "Befehl", "Parameter", "Standardordner"},
    "E/A-Fehler %s",
    "Die Datei %s ließ sich nicht so vom Datenträger zurücklesen, wie sie geschrieben wurde",
};

RuntimeLanguage g_language = RuntimeLanguage::English;

} // namespace

void SetRuntimeLanguage(RuntimeLanguage language) { g_language = language; }

RuntimeLanguage CurrentRuntimeLanguage() { return g_language; }

const RuntimeTexts& CurrentRuntimeTexts()
{
    // Both tables have static storage, so the returned reference stays valid for the whole run.
    return g_language == RuntimeLanguage::German ? kGerman : kEnglish;
}
