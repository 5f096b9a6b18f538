// The command line through the real quillbox program: each run ends on an argument that names
// nothing, so its message box (answered through QB_TEST_MESSAGE_LOG) shows which argument
// stopped it: the ones before it were taken as existing paths.

#include "dictionary.h"
#include "settingsstore.h"
#include "sysutils.h"
#include "testenv.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The path is joined at compile time from QB_PROGRAM_DIR, so the test runs the built program
// itself rather than linking its forms.
const QString kProgram = QStringLiteral(QB_PROGRAM_DIR "/quillbox");

// Every value of the store but the program-folder record, which each start writes.
QMap<QString, QVariant> storeContents()
{
    QSettings store(SettingsStore::filePath(), QSettings::IniFormat);
    QMap<QString, QVariant> values;
    // allKeys gives grouped keys as "Group/name", such as "Settings/n0", which is the form the
    // test looks up after seeding.
    for (const QString& key : store.allKeys())
        if (!key.startsWith(QStringLiteral("AppPath")))
            values.insert(key, store.value(key));
    return values;
}

// The defaults, exit code -1 and CrashExit, are what a run that had to be killed returns, so both
// exit expectations fail for it.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList boxes;
};

// The old log is removed first so that lines from an earlier run can never be read as this run's
// boxes. The offscreen platform lets the program start without a display. The configuration home
// points the child at the test's own store, and the work folder as current folder is what relative
// arguments resolve against.
ProgramRun runQuillbox(const TestEnv& env, const QStringList& arguments)
{
    const QString log = env.root() + QStringLiteral("/boxes.log");
    QFile::remove(log);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configHome());
    environment.insert(QStringLiteral("QB_TEST_MESSAGE_LOG"), log);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(env.workFolder());
    process.start(kProgram, arguments);
    ProgramRun run;
    // A guard against a program that never ends, not a measure of speed.
    if (!process.waitForFinished(60000)) {
        // The process is killed and then waited on again, so the QProcess is not destroyed while
        // the child still runs; the default run goes back to the caller.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "quillbox did not end";
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    QFile file(log);
    // If the program showed no box, the log does not exist after the removal above, so boxes stays
    // empty and the box expectation fails.
    if (file.open(QIODevice::ReadOnly))
        run.boxes = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// The expected text is built apart from the program: the same dictionary file is loaded, the
// case's language is chosen, and string 20 is formatted with the argument as the program received
// it.
QString text20(int language, const QString& argument)
{
    TDictionary dictionary;
    dictionary.loadFromFile(QStringLiteral(QB_PROGRAM_DIR "/Quillbox.stm"));
    dictionary.SetLanguage(static_cast<std::uint16_t>(language));
    return QString::fromStdString(
        FormatPattern(dictionary.GetString(20).toStdString(), {argument.toStdString()}));
}

TEST(CommandLineProcess, TheFirstArgumentNamingNothingEndsTheProgramWithExitCode2)
{
    struct Case {
        const char* name;
        QStringList arguments;  // "%W" is the work folder, the program's current folder
        int stopper;            // the argument that names nothing
        int language;
    };
    // stopper indexes the arguments, for example 2 in the first case picks "%W/docs/missing.txt".
    // In the case with stopper 0, "./nothing/../here" already names nothing, so "docs/a.txt" after
    // it is never reached. The last case stores language 2 to show that the box follows the stored
    // setting.
    const Case cases[] = {
        {"a folder, a file, then nothing",
         {"%W/docs/sub", "%W/docs/a.txt", "%W/docs/missing.txt"}, 2, 1},
        {"a relative name, then a relative name of nothing", {"docs/a.txt", "a.txt"}, 1, 1},
        {"a path through . and .. parts", {"docs/sub/../a.txt", "./docs/./sub/..", "gone"}, 2, 1},
        {"a path with blanks is one argument", {"my folder/a b.txt", "my folder/a"}, 1, 1},
        {"the same path twice", {"docs/a.txt", "docs/a.txt", "x"}, 2, 1},
        {"nothing first: the rest is not examined", {"./nothing/../here", "docs/a.txt"}, 0, 1},
        {"the box in the stored language", {"docs", "fehlt"}, 1, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh environment, so its tree and store hold nothing from the case
        // before.
        TestEnv env;
        env.writeFile(QStringLiteral("work/docs/a.txt"), "a");
        env.writeFile(QStringLiteral("work/docs/sub/c.txt"), "c");
        env.writeFile(QStringLiteral("work/my folder/a b.txt"), "ab");
        const std::pair<const char*, const char*> stored[] = {
            {"Settings", "n0"}, {"Settings", "n1"}, {"Settings", "n2"}, {"", "Top"},
            {"", "Left"},       {"", "Width"},      {"", "Height"},     {"PwdPos", "Top"},
        };
        // Only n0 gets the case's language; every other seeded value is "4".
        for (const auto& [key, name] : stored)
            TestEnv::storeValue(QLatin1String(key), QLatin1String(name),
                                QLatin1String(name) == QLatin1String("n0")
                                    ? QString::number(c.language)
                                    : QStringLiteral("4"));
        // The snapshot is taken after seeding. The assertion confirms the language reached the
        // file the child reads before the run depends on it.
        const QMap<QString, QVariant> before = storeContents();
        ASSERT_EQ(before.value(QStringLiteral("Settings/n0")).toString(),
                  QString::number(c.language));

        QStringList arguments;
        for (const QString& a : c.arguments)
            arguments << QString(a).replace(QStringLiteral("%W"), env.workFolder());
        const ProgramRun run = runQuillbox(env, arguments);

        EXPECT_EQ(run.status, QProcess::NormalExit) << c.name;
        EXPECT_EQ(run.exitCode, 2) << c.name;
        // Exactly one box is expected: its kind, caption and text, separated by tabs, on one log
        // line.
        EXPECT_EQ(run.boxes, QStringList(QStringLiteral("error\tQuillbox\t") +
                                         text20(c.language, arguments[c.stopper])))
            << c.name;
        EXPECT_EQ(storeContents(), before) << c.name << ": nothing is written to the store";
    }
}

} // namespace
