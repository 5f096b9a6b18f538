#pragma once
// The settings store shared by both programs: an INI file in the user's configuration folder,
// $XDG_CONFIG_HOME/Quillbox/Quillbox.conf (default ~/.config/Quillbox/Quillbox.conf).
// Keys are named as paths below the program's top key: "" is the top level, "Settings" the
// settings list, "Toolbar/XToolBar1" a nested key. A key's default value is the entry "Default".

#include <QString>
#include <QStringList>

class SettingsStore {
public:
    enum class ValueState { Missing, String, NotString };

    static QString filePath();

    // Whether the key holds any value.
    static bool keyExists(const QString& key);
    // The value names of the key, in the store's order.
    static QStringList valueNames(const QString& key);
    // Reads one value; *text is set only for a string value.
    static ValueState read(const QString& key, const QString& name, QString* text);
    // Writes one string value and flushes it to disk; false when the store refused it.
    static bool write(const QString& key, const QString& name, const QString& value);
};

// The INI file keeps top-level values in its [General] section; QSettings maps that itself.
inline const char* const kDefaultValueName = "Default";
