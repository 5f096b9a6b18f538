#pragma once
// A string list kept as the values "n0", "n1", ... of one key of the settings store.

#include <QString>
#include <QStringList>

class TIniListBox {
public:
    TIniListBox(QString regKey, QString regSubKey)
        : m_regKey(std::move(regKey)), m_regSubKey(std::move(regSubKey))
    {
    }

    QStringList Items;

    // Items become the value names of the key, each then replaced by the text of "n" + i when
    // that is a non-empty string. A value that is not a string ends the reading there.
    void LoadItems();
    // Writes item i as "n" + i; other values stay untouched. A failing write ends the writing.
    void SaveItems() const;

private:
    QString key() const;
    QString m_regKey;
    QString m_regSubKey;
};
