#pragma once
// A check of a ZIP file's central directory, without libzip: the programs reach libzip only
// through the compression module.

#include <QString>

// Empty when the file does not exist or its central directory reads well; otherwise the text
// of what is wrong with it.
QString CheckZipDirectory(const QString& path);
