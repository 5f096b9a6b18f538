#pragma once
// The dockable toolbar. It docks only in the top area, can float, and keeps its dock state in
// the settings store under <key>/<objectName>: DockedTo ("Docks1" while docked, empty while
// floating), DockLine and DockPos while docked, Left, Top, Width, Height while floating.

#include <QString>
#include <QToolBar>

class QMainWindow;

class TXToolBar : public QToolBar {
    Q_OBJECT
public:
    TXToolBar(const QString& caption, QMainWindow* window, QString registryKey);
    ~TXToolBar() override;

    bool AutoSavePosition = true;

    // Restores the state the store holds; a missing or broken state leaves it docked on top.
    void RestoreDockState();
    void SaveDockState() const;
    // Floats the toolbar at the given screen rectangle.
    void FloatAt(const QRect& rect);

private:
    QString group() const;
    QMainWindow* m_window;
    QString m_registryKey;
};
