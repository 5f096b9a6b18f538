// Runs one Add through the ZIP component and kills its own process with SIGKILL at the given
// progress report, while the module is writing the new archive. A process that reaches the end
// of the Add exits with 3, so the test tells "not killed" apart.
//
//   killedadd ARCHIVE FILE STEP

#include "zipmaster.h"

#include <QApplication>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int killAt = std::atoi(argv[3]);
    int steps = 0;
    TZipMaster zip;
    zip.Unattended = true;
    zip.AddOptions = {};
    zip.ZipFilename = QString::fromLocal8Bit(argv[1]);
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep && ++steps == killAt)
            std::raise(SIGKILL);
    };
    zip.FSpecArgs << QString::fromLocal8Bit(argv[2]);
    zip.Add();
    return 3;
}
