/*
 * Gives each test its own folders under a temporary root. The constructor saves the current folder
 * and XDG_CONFIG_HOME, then points XDG_CONFIG_HOME at the config folder. It can copy the
 * dictionary, makes the application take the program folder as its own, and enters the work
 * folder. The destructor restores the saved state.
 */
#include "testenv.h"

#include "application.h"
#include "dictionary.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestEnv::TestEnv(bool withDictionary)
    : m_previousCwd(QDir::currentPath()), m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    QDir().mkpath(programFolder());
    QDir().mkpath(workFolder());
    QDir().mkpath(configHome());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    if (withDictionary)
        QFile::copy(QStringLiteral(QB_SOURCE_DIR "/resources/Quillbox.stm"),
                    programFolder() + QStringLiteral("/Quillbox.stm"));
    Application::overrideProgramFile(programFolder() + QStringLiteral("/quillbox"));
    Dictionary().clear();
    QDir::setCurrent(workFolder());
}

TestEnv::~TestEnv()
{
    QDir::setCurrent(m_previousCwd);
    qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    Application::overrideProgramFile(QString());
}

QString TestEnv::writeFile(const QString& path, const QByteArray& content) const
{
    // A relative path resolves under root(), and an absolute one stays as it is.
    const QString full = QDir(root()).absoluteFilePath(path);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return full;
}

void TestEnv::storeValue(const QString& key, const QString& name, const QString& value)
{
    SettingsStore::write(key, name, value);
}
