// Adding through the ZIP component the way archive creation drives it, every result checked by
// unzip, 7z and Python's zipfile.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <ostream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts with a fresh folder, a scripted message box, a component whose add options
// recurse into folders and take hidden files, and a recorder of that component's events.
class ZipMasterAdd : public ::testing::Test {
protected:
    // The options are ORed onto the component's own defaults; a test that wants hidden files left
    // out assigns the whole set instead.
    void SetUp() override {
        EnsureApplication();
        zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    }
    // The archive each test checks is out/result.zip; target() creates out and points the
    // component at it, while tests needing a file already there set ZipFilename themselves.
    QString archive() const { return folder.path("out/result.zip"); }
    void target() {
        QDir().mkpath(folder.path("out"));
        zip.ZipFilename = archive();
    }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    // Declared after zip, so zip is already constructed when the recorder receives it, and the
    // recorder is destroyed first.
    EventRecorder recorder{zip};
};

// The empty folder adds nothing to the success count, which counts the four files; .hidden goes in
// because SetUp ticked hidden files.
TEST_F(ZipMasterAdd, FolderEntryStoresTheWholeTreeUnderItsName) {
    std::map<QString, QByteArray> expected{
        {"Sub/a.txt", "alpha\n"},
        {"Sub/.hidden", "dot file\n"},
        {"Sub/x/y/z.txt", QByteArray(70000, 'z')},
        {"Sub/x/noext", "no extension"},
    };
    for (const auto& [name, contents] : expected)
        folder.write("src/" + name, contents);
    QDir().mkpath(folder.path("src/Sub/empty"));
    target();

    AddFolderEntry(zip, folder.path("src/Sub"));

    EXPECT_EQ(zip.SuccessCount, 4);
    EXPECT_TRUE(zip.FSpecArgs.isEmpty());
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
    ExpectArchiveHolds(archive(), expected);
}

TEST_F(ZipMasterAdd, HiddenFilesAreLeftOutWithoutTheOption) {
    folder.write("src/Sub/a.txt", "a");
    folder.write("src/Sub/.hidden", "h");
    folder.write("src/Sub/.git/config", "c");
    target();
    // The pattern is relative, so it is resolved against the current folder; with AddDirNames the
    // stored name keeps its "Sub/" part.
    QDir::setCurrent(folder.path("src"));
    // Assignment rather than OR drops the hidden-files option from SetUp, so .hidden and
    // .git/config stay out and the count is 1.
    zip.AddOptions = AddOption::AddDirNames | AddOption::AddRecurseDirs;
    zip.FSpecArgs << "Sub/*.*";
    zip.Add();
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"Sub/a.txt", "a"}});
}

TEST_F(ZipMasterAdd, FileEntryByFullPathStoresTheBareName) {
    const QString file = folder.write("src/deep/er/report.txt", "report contents");
    target();
    // Given a full path, the entry is stored under the file's name alone, its folders dropped.
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"report.txt", "report contents"}});
}

TEST_F(ZipMasterAdd, EncryptedEntryThenPlainEntryIntoOneArchive) {
    const QByteArray secret = "secret contents " + QByteArray(50000, 's');
    const QString first = folder.write("src/secret.txt", secret);
    const QString second = folder.write("src/plain.txt", "plain contents");
    // An old time: the password check byte must follow the entry's stored time, not the clock.
    const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5, 6));
    SetModificationTime(first, stamp);
    target();

    zip.AddOptions |= AddOption::AddEncrypt;
    zip.Password = "pa55 word";
    AddFileEntry(zip, first);
    // Encryption and password are taken off between the two adds, so the second entry goes in
    // plain into the archive the first add made.
    zip.AddOptions &= ~AddOptionSet(AddOption::AddEncrypt);
    zip.Password.clear();
    AddFileEntry(zip, second);

    // The count reflects the latest add only, one file, not the two added in all.
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"secret.txt", secret}, {"plain.txt", "plain contents"}},
                       "pa55 word");
    std::map<QString, ArchiveEntry> entries;
    QString error;
    ASSERT_TRUE(ReadWithPython(archive(), "pa55 word", entries, error));
    // Bit 0 of the general purpose flags marks an encrypted entry; only the first entry has it,
    // and its stored time is the file's, not the time of the add.
    EXPECT_EQ(entries["secret.txt"].flags & 0x1, 0x1);
    EXPECT_EQ(entries["secret.txt"].time, "2001-02-03 04:05:06");
    EXPECT_EQ(entries["plain.txt"].flags & 0x1, 0x0);

    // Each of the three readers must reject the wrong password.
    EXPECT_NE(RunCommand("unzip", {"-t", "-P", "wrong", archive()}).exitCode, 0);
    EXPECT_NE(RunCommand("7z", {"t", "-pwrong", archive()}).exitCode, 0);
    EXPECT_FALSE(ReadWithPython(archive(), "wrong", entries, error));
}

TEST_F(ZipMasterAdd, PasswordLengthLimitIsEightyCharacters) {
    struct Case {
        QString password;
        bool accepted;
    };
    const Case cases[] = {
        {QString(80, 'p'), true},
        {QString(79, 'p') + QString::fromUtf8("ä"), true},
        {QString(81, 'p'), false},
    };
    const QString file = folder.write("src/file.txt", "contents");
    target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.size());
        // Removed each round so the existence check sees only this round; a rejected password
        // leaves no archive and shows the message.
        QFile::remove(archive());
        zip.AddOptions |= AddOption::AddEncrypt;
        zip.Password = c.password;
        AddFileEntry(zip, file);
        EXPECT_EQ(zip.SuccessCount, c.accepted ? 1 : 0);
        EXPECT_EQ(QFile::exists(archive()), c.accepted);
        if (c.accepted) {
            ExpectArchiveHolds(archive(), {{"file.txt", "contents"}}, c.password);
        } else {
            EXPECT_TRUE(boxes.texts().contains("Password is longer than 80 characters!"));
        }
    }
}

class ZipMasterLevel : public ZipMasterAdd, public ::testing::WithParamInterface<int> {};

TEST_P(ZipMasterLevel, LevelChoosesStoreOrDeflate) {
    QByteArray text;
    // Lines are 28 or 29 bytes and repeat every 97, 144480 bytes in all, so deflate shrinks them
    // far; the 40000 noise bytes barely compress.
    for (int i = 0; i < 5000; ++i)
        text += "line " + QByteArray::number(i % 97) + " of compressible text\n";
    folder.write("src/Sub/text.txt", text);
    folder.write("src/Sub/noise.bin", NoiseBytes(40000, 7));
    target();
    zip.AddCompLevel = GetParam();
    AddFolderEntry(zip, folder.path("src/Sub"));
    ExpectArchiveHolds(archive(),
                       {{"Sub/text.txt", text}, {"Sub/noise.bin", NoiseBytes(40000, 7)}});
    std::map<QString, ArchiveEntry> entries;
    QString error;
    ASSERT_TRUE(ReadWithPython(archive(), {}, entries, error));
    // Level 0 stores the text (method 0); levels 1 and 9 deflate it (method 8).
    EXPECT_EQ(entries["Sub/text.txt"].method, GetParam() == 0 ? 0 : 8);
    if (GetParam() > 0) {
        // A quarter of the text plus 41000 for the nearly incompressible noise and the headers:
        // 144480 / 4 + 41000 bounds the archive at 77120 bytes.
        EXPECT_LT(QFileInfo(archive()).size(), text.size() / 4 + 41000);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ZipMasterLevel, ::testing::Values(0, 1, 9));

TEST_F(ZipMasterAdd, AddsToAnArchiveMadeByZip) {
    folder.write("out/old.txt", "made by zip");
    QDir().mkpath(folder.path("out"));
    // The zip tool makes the archive inside out; old.txt is then deleted, so its entry can only
    // come from the existing archive.
    ASSERT_EQ(RunCommand("zip", {"-q", "result.zip", "old.txt"}, folder.path("out")).exitCode, 0);
    QFile::remove(folder.path("out/old.txt"));
    const QString file = folder.write("src/new.txt", "added later");
    // No target(): out already exists, and opening a valid archive must raise no message.
    zip.ZipFilename = archive();
    EXPECT_TRUE(boxes.shown().empty());
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"old.txt", "made by zip"}, {"new.txt", "added later"}});
}

TEST_F(ZipMasterAdd, SameNameReplacesTheEntry) {
    const QString file = folder.write("src/same.txt", "first");
    target();
    AddFileEntry(zip, file);
    // Same bare name with new contents: the second add replaces the entry instead of adding a
    // second one.
    WriteFile(file, "second");
    AddFileEntry(zip, file);
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"same.txt", "second"}});
}

TEST_F(ZipMasterAdd, TargetThatIsNoZipIsNeverTouched) {
    // A text file and an empty file, neither of them a ZIP archive.
    const QByteArray contents[] = {"this is a letter, not an archive\n", QByteArray()};
    const QString file = folder.write("src/file.txt", "contents");
    for (const QByteArray& original : contents) {
        SCOPED_TRACE(original.size());
        folder.write("out/result.zip", original);
        MessageScript script;
        // Assigning ZipFilename alone already raises the message, before any add is tried.
        zip.ZipFilename = archive();
        EXPECT_EQ(script.texts(), QStringList{"This archive is not a valid Zip archive"});
        // Cleared so the messages checked below come from the add alone.
        recorder.events.clear();
        AddFileEntry(zip, file);
        EXPECT_EQ(zip.SuccessCount, 0);
        // The file must be unchanged byte for byte, with no other file left beside it in out.
        EXPECT_EQ(ReadAll(archive()), original);
        EXPECT_EQ(FolderFiles(folder.path("out")), QStringList{"result.zip"});
        const auto messages = recorder.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_GT(messages.front().number, 0);
        EXPECT_TRUE(messages.front().text.contains("not a valid Zip archive"));
    }
}

TEST_F(ZipMasterAdd, SpecificationMatchingNothing) {
    folder.write("src/other.dat", "x");
    target();
    zip.FSpecArgs << folder.path("src/nothing*.txt");
    zip.Add();
    EXPECT_EQ(zip.SuccessCount, 0);
    // Nothing matched, so there is one message, numbered 0, shown in a box, and no archive is
    // made.
    EXPECT_EQ(boxes.texts(), QStringList{"Error - no files to zip!"});
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().number, 0);
    EXPECT_EQ(messages.front().text, "Error - no files to zip!");
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ZipMasterAdd, UnreadableFilesAreSkippedWithAMessage) {
    folder.write("src/Sub/a.txt", "a");
    folder.write("src/Sub/c.txt", "c");
    QStringList unreadable{"broken-link", "pipe"};
    // A dangling link and a named pipe cannot be read as files, so neither gets into the archive.
    ASSERT_EQ(::symlink("missing-target", folder.path("src/Sub/broken-link").toUtf8()), 0);
    ASSERT_EQ(::mkfifo(folder.path("src/Sub/pipe").toUtf8(), 0644), 0);
    if (::geteuid() != 0) { // the superuser reads every file whatever its mode
        folder.write("src/Sub/locked.txt", "l");
        ::chmod(folder.path("src/Sub/locked.txt").toUtf8(), 0);
        unreadable << "locked.txt";
    }
    target();
    AddFolderEntry(zip, folder.path("src/Sub"));
    // Only a.txt and c.txt count; each unreadable one must be reported with a nonzero message
    // number that names it.
    EXPECT_EQ(zip.SuccessCount, 2);
    EXPECT_TRUE(boxes.shown().empty()) << "the component never shows the module's messages";
    const auto messages = recorder.messages();
    for (const QString& name : unreadable) {
        const bool reported = std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
            return m.number > 0 && m.text.contains(name);
        });
        EXPECT_TRUE(reported) << name.toStdString();
    }
    ExpectArchiveHolds(archive(), {{"Sub/a.txt", "a"}, {"Sub/c.txt", "c"}});
}

// One scenario for the vanishing-file test; PrintTo below gives it a readable name.
struct VanishCase {
    bool move;
    bool encrypt;
    bool archiveHoldsIt; // the archive already has an entry of the vanishing file's name
    bool comesBack;      // a new file of that name appears while the archive is written again
};

// gtest calls this to print a parameter, so a failure names its case, for example "move,
// encrypted, archive holds it, comes back".
void PrintTo(const VanishCase& c, std::ostream* os) {
    *os << (c.move ? "move" : "add") << (c.encrypt ? ", encrypted" : "")
        << (c.archiveHoldsIt ? ", archive holds it" : "") << (c.comesBack ? ", comes back" : "");
}

class ZipMasterVanish : public ZipMasterAdd, public ::testing::WithParamInterface<VanishCase> {};

// A file deleted after the file patterns were expanded, while libzip writes the archive.
TEST_P(ZipMasterVanish, FileThatVanishesWhileWritingIsSkippedAndTheOthersGoIn) {
    const VanishCase& c = GetParam();
    const QString password = c.encrypt ? "pa55" : "";
    std::map<QString, QByteArray> expected;
    target();
    // The first add stores an older c.txt; that entry is expected to survive when the newer c.txt
    // vanishes.
    if (c.archiveHoldsIt) {
        folder.write("src/Sub/c.txt", "old c");
        AddFolderEntry(zip, folder.path("src/Sub"));
        ASSERT_EQ(zip.SuccessCount, 1);
        expected.emplace("Sub/c.txt", "old c");
    }
    const QByteArray a = NoiseBytes(100000, 1), b = NoiseBytes(70000, 2);
    folder.write("src/Sub/a.txt", a);
    folder.write("src/Sub/b.txt", b);
    const QString vanishing = folder.write("src/Sub/c.txt", NoiseBytes(50000, 3));
    folder.write("src/keep.txt", "not named");
    expected.emplace("Sub/a.txt", a);
    expected.emplace("Sub/b.txt", b);

    int newFiles = 0;
    // The handler pushes each event into the recorder itself, so the message and step checks below
    // still see every event.
    zip.OnProgress = [&](QObject*, ProgressType type, const QString& name, qint32 size) {
        recorder.events.push_back({true, type, name, size});
        if (type != ProgressType::NewFile)
            return;
        // The first new-file report comes after the patterns were expanded, so c.txt is already
        // listed when it is removed; a failed ASSERT_TRUE only leaves the handler, and
        // ASSERT_NO_FATAL_FAILURE below turns it into the test's failure.
        if (++newFiles == 1) {
            ASSERT_TRUE(QFile::remove(vanishing));
        } else if (c.comesBack && name == "Sub/a.txt") {
            WriteFile(vanishing, "written again"); // while the archive is written again
        }
    };
    // Cleared so the events of the first add, when the archive already holds c.txt, play no part
    // in the checks.
    recorder.events.clear();
    if (c.move)
        zip.AddOptions |= AddOption::AddMove;
    if (c.encrypt) {
        zip.AddOptions |= AddOption::AddEncrypt;
        zip.Password = password;
    }
    ASSERT_NO_FATAL_FAILURE(AddFolderEntry(zip, folder.path("src/Sub")));

    // Only a and b count; c.txt gets the one message, with a nonzero number and its name.
    EXPECT_EQ(zip.SuccessCount, 2);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GT(messages.front().number, 0);
    EXPECT_TRUE(messages.front().text.contains("c.txt")) << messages.front().text.toStdString();
    ExpectArchiveHolds(archive(), expected, password);

    // With move, a and b, which went in, are deleted; keep.txt lies outside Sub and stays.
    EXPECT_EQ(QFile::exists(folder.path("src/Sub/a.txt")), !c.move);
    EXPECT_EQ(QFile::exists(folder.path("src/Sub/b.txt")), !c.move);
    EXPECT_EQ(ReadAll(folder.path("src/keep.txt")), "not named");
    if (c.comesBack) {
        EXPECT_EQ(ReadAll(vanishing), "written again") << "a file that did not go in was moved";
    }

    // Every new-file report starts the bar over: the steps after it stay within the file's
    // size, and the end of the batch comes last.
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back().type, ProgressType::EndOfBatch);
    qint64 stepsLeft = 0;
    for (const RecordedEvent& event : recorder.events) {
        if (!event.progress)
            continue;
        if (event.type == ProgressType::NewFile) {
            // A new-file event carries the file's size, allowing one step per whole 32768 bytes:
            // a.txt, 100000 bytes, allows 3 steps, and a fourth fails the check.
            stepsLeft = event.number / 32768;
        } else if (event.type == ProgressType::ProgressStep) {
            EXPECT_GE(--stepsLeft, 0) << "more steps than the file has";
        }
    }
}

// Six cases: a plain add, a move, a move whose file comes back, an encrypted add, an archive
// already holding c.txt, and all four flags at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipMasterVanish,
    ::testing::Values(VanishCase{false, false, false, false}, VanishCase{true, false, false, false},
                      VanishCase{true, false, false, true}, VanishCase{false, true, false, false},
                      VanishCase{false, false, true, false}, VanishCase{true, true, true, true}));

TEST_F(ZipMasterAdd, VanishedFileGivesItsNameBackToTheEarlierFileOfThatName) {
    const QString first = folder.write("src/one/same.txt", "first of the name");
    const QString second = folder.write("src/two/same.txt", "second of the name");
    target();
    // The second file is removed at the first new-file report, after both names were listed.
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::NewFile)
            QFile::remove(second);
    };
    // Without folder names, both files map to the same entry name, same.txt.
    zip.AddOptions &= ~AddOptionSet(AddOption::AddDirNames);
    zip.FSpecArgs << first << second;
    zip.Add();
    // One success, one message naming two/same.txt, and same.txt holds the first file's contents.
    EXPECT_EQ(zip.SuccessCount, 1);
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().text.contains("two/same.txt"));
    ExpectArchiveHolds(archive(), {{"same.txt", "first of the name"}});
}

TEST_F(ZipMasterAdd, SymbolicLinkLoopsEndTheWalk) {
    folder.write("src/Sub/a.txt", "a");
    folder.write("src/Other/b.txt", "b");
    // up points to src, self to Sub itself, and Other/back to Sub again.
    ASSERT_EQ(::symlink("..", folder.path("src/Sub/up").toUtf8()), 0);
    ASSERT_EQ(::symlink(".", folder.path("src/Sub/self").toUtf8()), 0);
    ASSERT_EQ(::symlink("../../Sub", folder.path("src/Other/back").toUtf8()), 0);
    target();
    AddFolderEntry(zip, folder.path("src/Sub"));
    // up -> src holds Other, whose link back to Sub is the loop that is cut.
    ExpectArchiveHolds(archive(), {{"Sub/a.txt", "a"}, {"Sub/up/Other/b.txt", "b"}});
}

TEST_F(ZipMasterAdd, NonAsciiNamesAreStoredAsUtf8) {
    const QString name = QString::fromUtf8("Grüße/Ünïcødé 名前.txt");
    folder.write("src/" + name, "unicode");
    target();
    AddFolderEntry(zip, folder.path(QString::fromUtf8("src/Grüße")));
    ExpectArchiveHolds(archive(), {{name, "unicode"}});
    std::map<QString, ArchiveEntry> entries;
    QString error;
    ASSERT_TRUE(ReadWithPython(archive(), {}, entries, error));
    // The 0x800 flag marks the stored name as UTF-8; the first recorded event reports the name in
    // the same form.
    EXPECT_EQ(entries[name].flags & 0x800, 0x800);
    EXPECT_EQ(recorder.events.front().text, name);
}

// Entries whose names hold the characters of a pattern, "move" ticked or not. A name that exists
// is that file or folder as it stands: whatever it would match as a pattern, in its folder or
// below, is neither stored nor deleted.
class ZipMasterPatternNames : public ZipMasterAdd, public ::testing::WithParamInterface<bool> {
protected:
    // When the parameter is true, move is ticked, so each case also checks what gets deleted.
    void SetUp() override {
        ZipMasterAdd::SetUp();
        // out is made here because the cases name their own archives under it without calling
        // target().
        QDir().mkpath(folder.path("out"));
        if (GetParam())
            zip.AddOptions |= AddOption::AddMove;
    }
    // Contents holding the name, so a decoy stored or deleted in place of the chosen file shows
    // up.
    static QByteArray contentsOf(const QString& name) { return "contents of " + name.toUtf8(); }
    // Writes every name below `dir` with contents telling it apart.
    void writeAll(const QString& dir, const QStringList& names) {
        for (const QString& name : names)
            folder.write(dir + name, contentsOf(name));
    }
    void expectOnDisk(const QString& dir, const QStringList& names, bool there) {
        for (const QString& name : names) {
            if (there) {
                EXPECT_EQ(ReadAll(folder.path(dir + name)), contentsOf(name)) << name.toStdString();
            } else {
                EXPECT_FALSE(QFileInfo::exists(folder.path(dir + name))) << name.toStdString();
            }
        }
    }
};

TEST_P(ZipMasterPatternNames, FileEntryIsThatFileAlone) {
    struct Case {
        const char* name;
        QString chosen;
        QStringList decoys; // what the name matches as a pattern, here and in a subfolder
    };
    const Case cases[] = {
        {"brackets", "Report [final].txt",
         {"Report f.txt", "Report l.txt", "sub/Report f.txt", "sub/Report [final].txt"}},
        {"star", "a*b.txt", {"axb.txt", "ab.txt", "sub/a-long-b.txt", "sub/a*b.txt"}},
        {"question mark", "what?.txt", {"whatx.txt", "sub/what1.txt", "sub/what?.txt"}},
        {"opening bracket alone", "open[.txt", {"sub/open[.txt"}},
        {"closing bracket alone", "close].txt", {"sub/close].txt"}},
        {"in a folder whose name holds them too", "in [1]*?/x*.txt",
         {"in [1]*?/xy.txt", "in [1]*?/sub/x*.txt", "in 1ab/x*.txt"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case has its own t<i>/ folder and its own archive, so the files of one case never
        // meet another case's patterns.
        const QString dir = QString("t%1/").arg(i);
        writeAll(dir, QStringList(c.chosen) + c.decoys);
        zip.ZipFilename = folder.path(QString("out/%1.zip").arg(i));

        AddFileEntry(zip, folder.path(dir + c.chosen));

        EXPECT_EQ(zip.SuccessCount, 1) << recorder.messageTexts().toStdString();
        // Stored under the file's name alone: for "in [1]*?/x*.txt" that is "x*.txt".
        ExpectArchiveHolds(zip.ZipFilename,
                           {{QFileInfo(c.chosen).fileName(), contentsOf(c.chosen)}});
        // With move only the chosen file is gone; every decoy stays where it was.
        expectOnDisk(dir, {c.chosen}, !GetParam());
        expectOnDisk(dir, c.decoys, true);
    }
}

// Folder names are never patterns. A folder holding a file literally named "*.*" is the one case
// the rule decides for a folder entry: its file pattern "Sub/*.*" names that file, which is all
// the entry adds; the folder's other files stay where they are.
TEST_P(ZipMasterPatternNames, FolderEntryIsThatFolder) {
    struct Case {
        const char* name;
        QString entry;
        // Paths below the entry's parent folder, which are also the entry names expected in the
        // archive.
        QStringList stored;   // below the entry's parent
        QStringList untouched;
    };
    const Case cases[] = {
        {"folder name with every pattern character", "we[ir]d*?]",
         {"we[ir]d*?]/a.txt", "we[ir]d*?]/[x].txt", "we[ir]d*?]/x/b*.txt"},
         {"weid1]/c.txt", "werd-x]/d.txt"}},
        {"a file named *.* in the folder", "Sub", {"Sub/*.*"}, {"Sub/a.txt", "Sub/x/b.txt"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString dir = QString("t%1/").arg(i);
        writeAll(dir, c.stored + c.untouched);
        zip.ZipFilename = folder.path(QString("out/%1.zip").arg(i));

        AddFolderEntry(zip, folder.path(dir + c.entry));

        // The count equals the number of stored files: three for the odd folder, one for the file
        // named *.*.
        EXPECT_EQ(zip.SuccessCount, c.stored.size()) << recorder.messageTexts().toStdString();
        std::map<QString, QByteArray> expected;
        for (const QString& name : c.stored)
            expected[name] = contentsOf(name);
        ExpectArchiveHolds(zip.ZipFilename, expected);
        expectOnDisk(dir, c.stored, !GetParam());
        expectOnDisk(dir, c.untouched, true);
    }
}

// Names the two instances Move and Keep instead of 1 and 0.
INSTANTIATE_TEST_SUITE_P(MoveOrNot, ZipMasterPatternNames, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Move" : "Keep";
                         });

} // namespace
