#include "inilistbox.h"

#include "settingsstore.h"

namespace {
QString itemName(int i) { return QStringLiteral("n%1").arg(i); }
} // namespace

QString TIniListBox::key() const
{
    // The store's top level is the program's own key, so only the subkey names a group.
    return m_regSubKey;
}

void TIniListBox::LoadItems()
{
    Items.clear();
    Items = SettingsStore::valueNames(key());
    for (int i = 0; i < Items.size(); ++i) {
        QString text;
        const auto state = SettingsStore::read(key(), itemName(i), &text);
        if (state == SettingsStore::ValueState::NotString)
            return;
        if (state == SettingsStore::ValueState::String && !text.isEmpty())
            Items[i] = text;
    }
}

void TIniListBox::SaveItems() const
{
    for (int i = 0; i < Items.size(); ++i)
        if (!SettingsStore::write(key(), itemName(i), Items[i]))
            return;
}
