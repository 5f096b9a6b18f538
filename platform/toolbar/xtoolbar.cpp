/*
 * Records under <key>/<objectName> whether the toolbar is docked or floating. The destructor saves
 * that record while AutoSavePosition is set, and RestoreDockState floats the toolbar again only
 * from a complete floating record.
 */
#include "xtoolbar.h"

#include "settingsstore.h"

#include <QMainWindow>

namespace {
const QString kDockName = QStringLiteral("Docks1");
}

TXToolBar::TXToolBar(const QString& caption, QMainWindow* window, QString registryKey)
    : QToolBar(caption, window), m_window(window), m_registryKey(std::move(registryKey))
{
    setAllowedAreas(Qt::TopToolBarArea);
    setFloatable(true);
    setMovable(true);
    window->addToolBar(Qt::TopToolBarArea, this);
}

TXToolBar::~TXToolBar()
{
    if (AutoSavePosition)
        SaveDockState();
}

QString TXToolBar::group() const
{
    // With no object name set, the group becomes the registry key followed by "/".
    return m_registryKey + QLatin1Char('/') + objectName();
}

void TXToolBar::SaveDockState() const
{
    const QString key = group();
    // Saving one state leaves the other state's values in place; only DockedTo tells which set is
    // current.
    if (isFloating()) {
        SettingsStore::write(key, QStringLiteral("DockedTo"), QString());
        SettingsStore::write(key, QStringLiteral("Left"), QString::number(x()));
        SettingsStore::write(key, QStringLiteral("Top"), QString::number(y()));
        SettingsStore::write(key, QStringLiteral("Width"), QString::number(width()));
        SettingsStore::write(key, QStringLiteral("Height"), QString::number(height()));
    } else {
        SettingsStore::write(key, QStringLiteral("DockedTo"), kDockName);
        SettingsStore::write(key, QStringLiteral("DockLine"), QStringLiteral("0"));
        SettingsStore::write(key, QStringLiteral("DockPos"), QString::number(x()));
    }
}

void TXToolBar::RestoreDockState()
{
    const QString key = group();
    QString dockedTo;
    // Only a DockedTo stored as an empty string means floating; a missing, non-string or non-empty
    // one keeps the toolbar docked.
    if (SettingsStore::read(key, QStringLiteral("DockedTo"), &dockedTo) !=
            SettingsStore::ValueState::String ||
        !dockedTo.isEmpty())
        return; // docked on top, where the layout puts it
    int values[4];
    const char* names[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        QString text;
        bool ok = false;
        if (SettingsStore::read(key, QLatin1String(names[i]), &text) ==
            SettingsStore::ValueState::String)
            values[i] = text.toInt(&ok);
        // If any of the four values is missing or not an integer, the toolbar stays docked and
        // nothing partial is applied.
        if (!ok)
            return;
    }
    FloatAt(QRect(values[0], values[1], values[2], values[3]));
}

void TXToolBar::FloatAt(const QRect& rect)
{
    // QToolBar has no public call to float; a floating toolbar is the same widget made a tool
    // window, which is what isFloating() tests.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setGeometry(rect);
    // Changing the window flags hides the widget, so it has to be shown again.
    show();
}
