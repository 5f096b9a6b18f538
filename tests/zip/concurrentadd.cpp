// One folder Add through the ZIP component, for the tests of two processes adding to one
// archive at once. With a hold file it stops at its first new-file report (while it writes the
// new archive), creates the hold file and waits for the go file before it goes on. With a number
// of waits it cancels at that report of a wait for another Add's lock.
//
//   concurrentadd ARCHIVE FOLDER MOVE(0|1) HOLD-FILE|- GO-FILE|- [CANCEL-AFTER-WAITS]
//
// Runs in the folder's parent, adds "FOLDER/*.*" with folder names; exits 0 when files went in.
// Prints each message as "message CODE TEXT" and, at the end, "waits N".

#include "zipmaster.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7)
        return 2;
    QCoreApplication application(argc, argv);
    const QString hold = QString::fromLocal8Bit(argv[4]);
    const QString go = QString::fromLocal8Bit(argv[5]);
    const int cancelAfterWaits = argc == 7 ? std::atoi(argv[6]) : 0;
    bool held = hold == "-";
    int waits = 0;
    TZipMaster zip;
    zip.Unattended = true;
    zip.AddOptions = AddOption::AddDirNames | AddOption::AddRecurseDirs;
    if (std::strcmp(argv[3], "1") == 0)
        zip.AddOptions |= AddOption::AddMove;
    zip.ZipFilename = QString::fromLocal8Bit(argv[1]);
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::WaitingForLock && ++waits == cancelAfterWaits)
            zip.CancelRequested = true;
        if (held || type != ProgressType::NewFile)
            return;
        held = true;
        QFile(hold).open(QIODevice::WriteOnly);
        for (int waited = 0; waited < 3000 && !QFile::exists(go); ++waited)
            QThread::msleep(10);
    };
    zip.OnMessage = [](QObject*, qint32 code, const QString& text) {
        std::printf("message %d %s\n", code, text.toLocal8Bit().constData());
    };
    zip.FSpecArgs << QString::fromLocal8Bit(argv[2]) + "/*.*";
    zip.Add();
    std::printf("waits %d\n", waits);
    return zip.SuccessCount > 0 ? 0 : 1;
}
