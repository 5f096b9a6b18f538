#pragma once
// Loads the program's dictionary file into Dictionary() and brings the open windows up to date.

#include <QString>

class TDictionaryLoader {
public:
    QString RunTimeFileName = QStringLiteral("Quillbox.stm");
    int ActiveLanguage = 1;
    int HelpFileStringId = 998;

    // Given an existing file: loads it, applies ActiveLanguage, retranslates the menus and
    // repaints the windows. Given a name of no existing file: changes nothing.
    void setFileName(const QString& fileName);
    const QString& fileName() const { return RunTimeFileName; }
};
