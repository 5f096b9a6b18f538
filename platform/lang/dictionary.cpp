/*
 * Keeps numbered texts with one entry per language, in a hash keyed by id, behind a single
 * process-wide instance from Dictionary(). loadFromFile decodes the file as UTF-8 and passes it to
 * loadFromText, which calls reset first, so each load replaces the old texts instead of merging
 * with them. GetString chooses the active language's entry. Every load, clear and language switch
 * emits languageChanged on the watch object so listeners can read their texts again. FormatText
 * passes QStrings to FormatPattern, which works on UTF-8.
 */
#include "dictionary.h"

#include "sysutils.h"

#include <QFile>
#include <QLocale>

#include <string>
#include <vector>

#include <cstdio>

namespace {

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that is the last character is kept as an ordinary character.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[++i];
        if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else {
            out += c;
            out += n;
        }
    }
    return out;
}

} // namespace

// A function-local static, built on the first call and shared by every caller.
TDictionary& Dictionary()
{
    static TDictionary dictionary;
    return dictionary;
}

// Returns false only when the file cannot be opened; bad lines do not fail the load.
bool TDictionary::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    loadFromText(QString::fromUtf8(file.readAll()), fileName);
    return true;
}

// Emits nothing, so that loadFromText signals only once, after parsing. The active language goes
// back to 1.
void TDictionary::reset()
{
    m_texts.clear();
    m_languageCount = 0;
    m_active = 1;
}

void TDictionary::clear()
{
    reset();
    emit m_watch->languageChanged();
}

void TDictionary::loadFromText(const QString& text, const QString& sourceName)
{
    reset();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int lineNo = 0; lineNo < lines.size(); ++lineNo) {
        QStringView line = lines[lineNo];
        // Accepts files with CRLF line ends.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A tab at position 0 means an empty id, and the line is rejected.
        bool ok = tab > 0;
        int id = 0;
        if (ok) {
            // Accepts ASCII digits only, because isDigit also accepts digits of other scripts.
            // "-3" fails on the sign, and an id too large for int fails in toInt. For example,
            // "12\tOpen\tÖffnen" gives id 12 with texts {"Open", "Öffnen"}.
            for (QChar c : line.left(tab))
                ok = ok && c.isDigit() && c.unicode() < 128;
            if (ok)
                id = line.left(tab).toInt(&ok);
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%d: dictionary line does not start with an id and a tab\n",
                         qUtf8Printable(sourceName.isEmpty() ? QStringLiteral("dictionary")
                                                             : sourceName),
                         lineNo + 1);
            continue;
        }
        QStringList texts;
        // Empty parts are kept, so "5\ta\t\tc" has three texts and the middle one is empty.
        for (QStringView part : line.mid(tab + 1).split(QLatin1Char('\t')))
            texts << unescape(part);
        // The language count comes from the first line that parses. Later lines may hold more or
        // fewer texts, and GetString checks each entry's length.
        if (m_texts.isEmpty())
            m_languageCount = static_cast<int>(texts.size());
        // A repeated id replaces the earlier entry, so the last one wins.
        m_texts.insert(id, texts);
    }
    // Emitted even when no line parsed.
    emit m_watch->languageChanged();
}

QString TDictionary::GetString(int id) const
{
    if (id == 0)
        return {};
    const auto it = m_texts.constFind(id);
    // An entry with fewer texts than the active language number gives an empty text; there is no
    // fallback to another language.
    if (it == m_texts.constEnd() || m_active < 1 || m_active > it->size())
        return {};
    return it->at(m_active - 1);
}

void TDictionary::SetLanguage(std::uint16_t language)
{
    // Before any load the count is 0, so every request is ignored.
    if (language == 0 || language == m_active || language > m_languageCount)
        return;
    m_active = language;
    emit m_watch->languageChanged();
}

QLocale TDictionary::LanguageLocale(int language) const
{
    // Language names are texts 1000 onward: the name of language 1 is text 1000.
    const auto names = m_texts.constFind(999 + language);
    // Tries every language Qt lists and compares each of the entry's names, ignoring case, with
    // its English and native names. For example, language 2 whose text 1001 holds "Deutsch"
    // matches German.
    if (language >= 1 && names != m_texts.constEnd()) {
        for (int known = QLocale::AnyLanguage + 1; known <= QLocale::LastLanguage; ++known) {
            const auto candidate = static_cast<QLocale::Language>(known);
            const QLocale locale(candidate);
            if (locale.language() != candidate)
                continue; // Qt has no data for it
            const QString english = QLocale::languageToString(candidate);
            const QString native = locale.nativeLanguageName();
            for (const QString& name : *names) {
                const QString trimmed = name.trimmed();
                if (!trimmed.isEmpty() && (trimmed.compare(english, Qt::CaseInsensitive) == 0 ||
                                           trimmed.compare(native, Qt::CaseInsensitive) == 0))
                    return locale;
            }
        }
    }
    // English orders names as Unicode's common table does.
    return QLocale(QLocale::English);
}

QString FormatText(const QString& pattern, const QStringList& args)
{
    std::vector<std::string> utf8;
    for (const QString& a : args)
        utf8.push_back(a.toStdString());
    // The views are built only after utf8 is complete, because push_back can reallocate and move
    // the strings they point into.
    const std::vector<std::string_view> views(utf8.begin(), utf8.end());
    return QString::fromStdString(FormatPattern(pattern.toStdString(), views));
}
