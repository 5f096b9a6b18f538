/*
 * Saves and restores a widget's geometry as four decimal strings under one store key. Each value
 * is read back through readInteger and applied before the next one is read.
 */
#include "possaver.h"

#include "settingsstore.h"

#include <QWidget>

namespace {

int readInteger(const QString& key, const char* name)
{
    QString text;
    bool ok = false;
    int value = 0;
    if (SettingsStore::read(key, QLatin1String(name), &text) == SettingsStore::ValueState::String)
        value = text.toInt(&ok);
    // ok stays false for a missing or non-string value as well as for bad digits, so all three
    // cases raise.
    if (!ok)
        throw ERegistryException(std::string("Invalid position value ") + name);
    return value;
}

} // namespace

void TPosSaver::LoadPosition()
{
    const int top = readInteger(m_key, "Top");
    // The other coordinate is taken from the window as it stands, so each value is applied on its
    // own.
    m_window->move(m_window->x(), top);
    const int left = readInteger(m_key, "Left");
    m_window->move(left, m_window->y());
    const int width = readInteger(m_key, "Width");
    m_window->resize(width, m_window->height());
    const int height = readInteger(m_key, "Height");
    m_window->resize(m_window->width(), height);
}

void TPosSaver::RestorePosition()
{
    try {
        LoadPosition();
    } catch (const ERegistryException&) {
    }
}

void TPosSaver::SavePosition() const
{
    SettingsStore::write(m_key, QStringLiteral("Top"), QString::number(m_window->y()));
    SettingsStore::write(m_key, QStringLiteral("Left"), QString::number(m_window->x()));
    SettingsStore::write(m_key, QStringLiteral("Width"), QString::number(m_window->width()));
    SettingsStore::write(m_key, QStringLiteral("Height"), QString::number(m_window->height()));
}
