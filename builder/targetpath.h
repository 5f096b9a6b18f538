#pragma once
// The target archive's path rules, free of widgets so tests call them directly.

#include <QString>

struct ShownTarget {
    QString targetFolder; // completed with its trailing "/"
    QString shownPath;
};

// The shown target path from the target folder, the typed name and the self-extracting box.
// An empty target folder is taken from the folder part of the path shown before.
ShownTarget ComputeShownTarget(const QString& targetFolder, const QString& typedName,
                               bool selfExtracting, const QString& shownBefore);

// Resolves the folder part typed in the name: absolute as typed, relative against base.
// Empty when the name has no folder part.
QString TypedFolder(const QString& typedName, const QString& base);
