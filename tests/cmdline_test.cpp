// The command-line step of start-up, inside the test process: what each argument becomes.

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "messagebox.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "sysutils.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <gtest/gtest.h>

namespace {

class CommandLine : public ::testing::Test {
protected:
    CommandLine()
    {
        env.writeFile(QStringLiteral("work/docs/a.txt"), "a");
        env.writeFile(QStringLiteral("work/docs/b.txt"), "b");
        env.writeFile(QStringLiteral("work/docs/sub/c.txt"), "c");
        env.writeFile(QStringLiteral("work/my folder/a b.txt"), "ab");
        // QFile::link makes a symbolic link to docs. The symbolic-link case checks that the path
        // keeps the "link" name rather than its target.
        QFile::link(work + QStringLiteral("/docs"), work + QStringLiteral("/link"));
        // Files whose names hold wildcard characters, each behind a folder that the name matches
        // as a pattern and that comes first in sorted order.
        env.writeFile(QStringLiteral("work/odd/a?b.txt"), "q");
        env.writeFile(QStringLiteral("work/odd/a*b.txt"), "s");
        // These two are folders. a?b.txt and a*b.txt, read as patterns, both match a(b.txt first,
        // because '(' sorts before '*', '-' and '?'. Expanding them would give image 1 instead of
        // 0.
        QDir(work).mkpath(QStringLiteral("odd/a-b.txt"));
        QDir(work).mkpath(QStringLiteral("odd/a(b.txt"));
    }

    // "%W" stands for the work folder, the current folder of the test.
    QString expand(const QString& text) const
    {
        // A copy is made because replace works in place on a const argument.
        return QString(text).replace(QStringLiteral("%W"), work);
    }

    static QString withoutTrailingSlash(QString path)
    {
        // The size check keeps the root "/" whole; "/tmp/x/" becomes "/tmp/x".
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    }

    TestEnv env;
    // This is declared after env and so initialized after it; the order is needed because it reads
    // env's work folder.
    QString work = env.workFolder();
};

TEST_F(CommandLine, EachArgumentBecomesAnEntryWithItsCleanFullPath)
{
    // images holds 0 for a file and 1 for a folder, row by row. In every case targetFolder is the
    // parent of the first entry: "docs" gives the work folder and "link/a.txt" gives "%W/link",
    // unresolved.
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList entries;
        QList<int> images;
        QString targetFolder;
    };
    const Case cases[] = {
        {"a folder then a file",
         {"%W/docs/sub", "%W/docs/a.txt"},
         {"%W/docs/sub", "%W/docs/a.txt"},
         {1, 0},
         "%W/docs"},
        {"a relative name", {"docs/a.txt"}, {"%W/docs/a.txt"}, {0}, "%W/docs"},
        {"a relative folder", {"docs"}, {"%W/docs"}, {1}, "%W"},
        {"a path through . and .. parts",
         {"docs/sub/../a.txt", "./docs//sub/.", "%W/docs/./sub/../b.txt"},
         {"%W/docs/a.txt", "%W/docs/sub", "%W/docs/b.txt"},
         {0, 1, 0},
         "%W/docs"},
        {"a path with blanks", {"my folder/a b.txt"}, {"%W/my folder/a b.txt"}, {0}, "%W/my folder"},
        {"the same path twice",
         {"docs/a.txt", "%W/docs/a.txt"},
         {"%W/docs/a.txt", "%W/docs/a.txt"},
         {0, 0},
         "%W/docs"},
        {"a symbolic link is kept", {"link/a.txt"}, {"%W/link/a.txt"}, {0}, "%W/link"},
        {"a wildcard takes the first match", {"docs/*.txt"}, {"%W/docs/a.txt"}, {0}, "%W/docs"},
        {"a name with wildcard characters that exists is that file",
         {"odd/a?b.txt", "%W/odd/a*b.txt"},
         {"%W/odd/a?b.txt", "%W/odd/a*b.txt"},
         {0, 0},
         "%W/odd"},
    };
    for (const Case& c : cases) {
        // Each case builds its own windows, as its expected list holds only that case's entries.
        const QuillboxWindows windows;
        QStringList arguments;
        for (const QString& a : c.arguments)
            arguments << expand(a);
        // An exit request from the form arrives here as ExitRequested, and the message script
        // records boxes instead of showing them.
        ExitInterceptor intercept;
        MessageScript script;
        try {
            ZipForm->AddCommandLinePaths(arguments);
        } catch (const ExitRequested& exit) {
            ADD_FAILURE() << c.name << ": ended with exit code " << exit.code;
            // The checks are skipped, since after an early end the list would only add unrelated
            // failures.
            continue;
        }

        QStringList expected;
        for (const QString& e : c.entries)
            expected << expand(e);
        EXPECT_EQ(ZipForm->LBFiles, expected) << c.name;
        ASSERT_EQ(ZipForm->ZipListView->count(), expected.size()) << c.name;
        for (int i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ZipForm->ZipListView->item(i)->text(), expected[i]) << c.name;
            EXPECT_EQ(ZipForm->StateImageIndex(i), c.images[i]) << c.name << ", row " << i;
            EXPECT_EQ(ZipForm->LBPasswords[i], QString()) << c.name;
        }
        EXPECT_EQ(withoutTrailingSlash(ZipForm->TargetFolder), expand(c.targetFolder)) << c.name;
        // FileName is still empty, so OK must stay disabled even with entries added.
        EXPECT_FALSE(ZipForm->ButtonOK->isEnabled()) << c.name << ": no name is typed";
    }
}

TEST_F(CommandLine, OkIsEnabledWhenANameIsTyped)
{
    const QuillboxWindows windows;
    {
        // The blocker keeps the text change from reaching the form's handlers, so the enabled
        // state can only come from AddCommandLinePaths.
        const QSignalBlocker quiet(ZipForm->FileName);
        ZipForm->FileName->setText(QStringLiteral("report"));
    }
    ZipForm->AddCommandLinePaths({QStringLiteral("docs/a.txt")});
    EXPECT_TRUE(ZipForm->ButtonOK->isEnabled());
}

TEST_F(CommandLine, NoArgumentsLeaveTheListEmptyAndTheTargetFolderAsStartUpTookIt)
{
    const QuillboxWindows windows;
    const QString before = ZipForm->TargetFolder;
    ZipForm->AddCommandLinePaths(QStringList());
    EXPECT_EQ(ZipForm->EntryCount(), 0);
    EXPECT_EQ(ZipForm->TargetFolder, before);
    // Start-up takes the current folder, which is the work folder, as the target.
    EXPECT_EQ(withoutTrailingSlash(before), work);
}

TEST_F(CommandLine, AnArgumentNamingNothingShowsItAsTypedAndEndsWithExitCode2)
{
    // The stopper is always the last argument: a missing file after two good ones, a cleaned path
    // that names nothing, a pattern with no match, and a trailing slash after a file.
    const QStringList cases[] = {
        {"docs/sub", "docs/a.txt", "docs/missing.txt"},
        {"./docs/../nothing here"},
        {"docs/*.none"},
        {"%W/docs/a.txt/"},
    };
    for (const QStringList& typed : cases) {
        const QuillboxWindows windows;
        QStringList arguments;
        for (const QString& a : typed)
            arguments << expand(a);
        ExitInterceptor intercept;
        MessageScript script;
        int code = -1;
        try {
            ZipForm->AddCommandLinePaths(arguments);
        } catch (const ExitRequested& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(script.shown().size(), 1u);
        const MessageRequest& box = script.shown()[0];
        EXPECT_EQ(box.kind, MsgKind::Error);
        EXPECT_EQ(box.buttons, MsgButtons(MsgButton::OK));
        EXPECT_EQ(box.caption, QStringLiteral("Quillbox"));
        EXPECT_EQ(box.text, QString::fromStdString(FormatPattern(
                                Txt(20).toStdString(), {arguments.last().toStdString()})));
        EXPECT_EQ(ZipForm->MessageFormat, Txt(20));
        // Every argument before the failing one stays in the list, so the count is one less than
        // the argument count.
        EXPECT_EQ(ZipForm->EntryCount(), arguments.size() - 1)
            << "the arguments before it were appended";
    }
}

} // namespace
