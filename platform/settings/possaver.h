#pragma once
// Keeps a window's position (Top, Left, Width, Height in pixels) under one key of the store.

#include "exceptions.h"

#include <QString>

class QWidget;

// The position reading stopped at a missing or non-integer value.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TPosSaver {
public:
    TPosSaver(QWidget* window, QString regKey) : m_window(window), m_key(std::move(regKey)) {}

    // Reads Top, Left, Width, Height in this order, applying each at once; the first value that
    // is missing or not an integer raises ERegistryException, the bounds applied so far staying.
    void LoadPosition();
    // LoadPosition, where a position not stored or broken simply leaves the bounds applied so far.
    void RestorePosition();
    // Writes the four values; a write that fails is skipped and the next one tried.
    void SavePosition() const;

private:
    QWidget* m_window;
    QString m_key;
};
