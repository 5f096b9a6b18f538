#pragma once
// The ZIP component: holds the settings of an archive operation and drives the compression
// module ZIPDLL.DLL. Settings only so far; Add and the events come with the component's work.

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>

enum class AddOption {
    AddDirNames = 0x1,
    AddRecurseDirs = 0x2,
    AddMove = 0x4,
    AddHiddenFiles = 0x8,
    AddEncrypt = 0x10,
    AddFreshen = 0x20,
    AddUpdate = 0x40,
    AddZipTime = 0x80,
    AddForceDOS = 0x100,
    AddSeparateDirs = 0x200,
    AddDiskSpan = 0x400,
    AddDiskSpanErase = 0x800,
};
Q_DECLARE_FLAGS(AddOptionSet, AddOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AddOptionSet)

class TZipMaster : public QObject {
    Q_OBJECT
public:
    explicit TZipMaster(QObject* parent = nullptr) : QObject(parent) {}

    QString ZipFilename;
    AddOptionSet AddOptions = AddOption::AddDirNames | AddOption::AddRecurseDirs |
                              AddOption::AddHiddenFiles;
    QString Password;
    QStringList FSpecArgs;
    int AddCompLevel = 9;
    QString TempDir;
    bool Unattended = false;
    QString DLLDirectory;
    bool Verbose = false;
    bool Trace = false;
    int SuccessCount = 0;
    bool CancelRequested = false;
};
