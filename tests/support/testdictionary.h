#pragma once
// A two-language dictionary whose every text names its id and language ("en-7", "de-7"), so a
// test sees at once which language a control shows.

#include <QFile>
#include <QString>

#include <initializer_list>

inline QString TestText(int id, int language)
{
    return QStringLiteral("%1-%2").arg(language == 2 ? QStringLiteral("de") : QStringLiteral("en"))
        .arg(id);
}

// Writes the dictionary to fileName: ids 1 to 60 as above, 998 the help file "help-en.html" /
// "help-de.html", 999 the language count 2, 1000 and 1001 the language names.
inline void WriteTestDictionary(const QString& fileName)
{
    QString text;
    for (int id = 1; id <= 60; ++id)
        text += QStringLiteral("%1\t%2\t%3\n").arg(id).arg(TestText(id, 1), TestText(id, 2));
    text += QStringLiteral("998\thelp-en.html\thelp-de.html\n");
    text += QStringLiteral("999\t2\t2\n");
    text += QStringLiteral("1000\tEnglish\tEnglisch\n");
    text += QStringLiteral("1001\tGerman\tDeutsch\n");
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}
