#pragma once
// The language dictionary: numbered texts with one text per language, read from Quillbox.stm.
// One dictionary serves the whole program (Dictionary()).

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Tells the controls whose look follows the interface language that it may have changed.
class LanguageWatch : public QObject {
    Q_OBJECT
signals:
    // After every load of the texts, every clearing and every switch of the active language.
    void languageChanged();
};

class TDictionary {
public:
    // Parses the dictionary file. Malformed lines are reported on standard error with their line
    // number and skipped; the rest loads. Returns false when the file cannot be read.
    bool loadFromFile(const QString& fileName);
    void loadFromText(const QString& text, const QString& sourceName = QString());
    void clear();

    // The text of id in the active language; empty for id 0, a missing id or a missing language.
    QString GetString(int id) const;
    // Ignores 0, the active language and a number above LanguageCount().
    void SetLanguage(std::uint16_t language);
    int ActiveLanguage() const { return m_active; }
    // The number of texts of the file's first entry.
    int LanguageCount() const { return m_languageCount; }

    void setHelpFileStringId(int id) { m_helpFileId = id; }
    QString GetHelpFileName() const { return GetString(m_helpFileId); }

    // The locale whose order of names interface language `language` follows: the language Qt
    // knows by one of the names the dictionary gives it (text 999 + language, in any of its
    // languages), in English or in its own tongue; English where no name matches.
    QLocale LanguageLocale(int language) const;

    LanguageWatch& watch() const { return *m_watch; }

private:
    void reset();

    QHash<int, QStringList> m_texts;
    int m_languageCount = 0;
    int m_active = 1;
    int m_helpFileId = 0;
    std::unique_ptr<LanguageWatch> m_watch = std::make_unique<LanguageWatch>();
};

TDictionary& Dictionary();

// Shorthand for the active language's text.
inline QString Txt(int id) { return Dictionary().GetString(id); }

// Formats a dictionary pattern with its arguments through the run time's safe formatter.
QString FormatText(const QString& pattern, const QStringList& args);
