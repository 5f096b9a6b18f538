#pragma once
// The path operations of archive creation.

#include <QString>

// Creates the missing folders of the folder part of path (the part up to its last "/"); the
// name behind the last "/" is never created. A folder that cannot be made is not reported: the
// walk gives up there. The current folder is the same afterwards as before.
void ForceFolderPath(const QString& path);

// The path up to and including its last "/": "/data/sub" gives "/data/", "/" gives "/".
QString PathOnly(const QString& path);
