/*
 * Maps keys and value names onto one INI file, opening a fresh QSettings on it for every call.
 * Nothing is cached between calls, and each write is synced before it returns.
 */
#include "settingsstore.h"

#include <QDir>
#include <QSettings>
#include <QVariant>

namespace {

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString fullName(const QString& key, const QString& name)
{
    // QSettings reads "/" as a group separator, so key "Toolbar/XToolBar1" and name "Top" give the
    // value Top of that nested group; an empty key leaves the name at the top level.
    return key.isEmpty() ? name : key + QLatin1Char('/') + name;
}

} // namespace

QString SettingsStore::filePath()
{
    return configHome() + QStringLiteral("/Quillbox/Quillbox.conf");
}

bool SettingsStore::keyExists(const QString& key)
{
    return !valueNames(key).isEmpty();
}

QStringList SettingsStore::valueNames(const QString& key)
{
    QSettings store(filePath(), QSettings::IniFormat);
    if (!key.isEmpty())
        store.beginGroup(key);
    // childKeys lists values only, so a key holding nothing but subkeys has no names, and
    // keyExists reports it absent.
    return store.childKeys();
}

SettingsStore::ValueState SettingsStore::read(const QString& key, const QString& name,
                                              QString* text)
{
    QSettings store(filePath(), QSettings::IniFormat);
    const QVariant value = store.value(fullName(key, name));
    if (!value.isValid())
        return ValueState::Missing;
    if (value.typeId() != QMetaType::QString)
        return ValueState::NotString;
    if (text)
        *text = value.toString();
    return ValueState::String;
}

bool SettingsStore::write(const QString& key, const QString& name, const QString& value)
{
    QSettings store(filePath(), QSettings::IniFormat);
    if (!store.isWritable())
        return false;
    store.setValue(fullName(key, name), value);
    store.sync();
    return store.status() == QSettings::NoError;
}
