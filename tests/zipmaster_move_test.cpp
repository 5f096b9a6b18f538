// AddMove: only the files that went into a closed archive are deleted.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>

#include <unistd.h>

namespace {

class ZipMasterMove : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        for (const char* name :
             {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt", "src/keep.txt"})
            folder.write(name, QByteArray(name) + QByteArray(40000, '.'));
        ASSERT_EQ(::symlink("missing", folder.path("src/Sub/broken").toUtf8()), 0);
        QDir().mkpath(folder.path("out"));
        zip.AddOptions |= AddOption::AddMove;
    }
    bool exists(const QString& relative) const {
        return QFileInfo(folder.path(relative)).exists() ||
               QFileInfo(folder.path(relative)).isSymLink();
    }
    void expectSourcesThere() {
        for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt",
                                 "src/keep.txt", "src/Sub/broken"})
            EXPECT_TRUE(exists(name)) << name;
    }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_F(ZipMasterMove, AddedFilesAreGoneAndNothingElseIsTouched) {
    zip.ZipFilename = folder.path("out/moved.zip");
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 3);
    for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt"})
        EXPECT_FALSE(exists(name)) << name;
    for (const char* name : {"src/keep.txt", "src/Sub/broken", "src/Sub/x"})
        EXPECT_TRUE(exists(name)) << name;
    ExpectArchiveHolds(folder.path("out/moved.zip"),
                       {{"Sub/a.txt", "src/Sub/a.txt" + QByteArray(40000, '.')},
                        {"Sub/b.txt", "src/Sub/b.txt" + QByteArray(40000, '.')},
                        {"Sub/x/c.txt", "src/Sub/x/c.txt" + QByteArray(40000, '.')}});
}

TEST_F(ZipMasterMove, CancelledAddDeletesNothing) {
    zip.ZipFilename = folder.path("out/moved.zip");
    zip.OnProgress = [this](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep)
            zip.CancelRequested = true;
    };
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 0);
    expectSourcesThere();
    EXPECT_TRUE(FolderFiles(folder.path("out")).isEmpty());
}

TEST_F(ZipMasterMove, UnwritableTargetDeletesNothing) {
    const QString targets[] = {folder.path("src/keep.txt/moved.zip"),
                               folder.path("missing/folder/moved.zip")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        recorder.events.clear();
        zip.ZipFilename = target;
        AddFolderEntry(zip, folder.path("src/Sub"));
        EXPECT_EQ(zip.SuccessCount, 0);
        expectSourcesThere();
        const auto messages = recorder.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) {
            return m.number > 0 && m.text.contains("moved.zip");
        }));
    }
}

// Cancel while the module checks moved files that an edit could have changed unseen: the files
// not deleted yet stay.
TEST_F(ZipMasterMove, CancelWhileMovedFilesAreCheckedKeepsThem) {
    // Times ahead of the clock: an edit in the moment of the read could leave them as they are,
    // so every file is checked before it goes.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt"})
        SetModificationTime(folder.path(name), ahead);
    zip.ZipFilename = folder.path("out/moved.zip");
    zip.OnProgress = [this](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::MoveCheck)
            zip.CancelRequested = true;
    };
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 3);
    expectSourcesThere();
    ExpectArchiveHolds(folder.path("out/moved.zip"),
                       {{"Sub/a.txt", "src/Sub/a.txt" + QByteArray(40000, '.')},
                        {"Sub/b.txt", "src/Sub/b.txt" + QByteArray(40000, '.')},
                        {"Sub/x/c.txt", "src/Sub/x/c.txt" + QByteArray(40000, '.')}});
}

// Held moves: the files of every Add stay until CompleteMoves, and go only where no later Add
// stored another file under their names; one edited meanwhile stays too.
TEST_F(ZipMasterMove, HeldMovesGoOnlyWhereTheArchiveStillHoldsThem) {
    const QByteArray body(40000, '.');
    const QString edited = folder.write("more/edited.txt", "before");
    folder.write("later/Sub/a.txt", "a later a.txt");
    zip.DeferMoves = true;
    zip.ZipFilename = folder.path("out/moved.zip");
    AddFolderEntry(zip, folder.path("src/Sub")); // Sub/a.txt, Sub/b.txt, Sub/x/c.txt
    AddFileEntry(zip, folder.path("src/keep.txt"));
    AddFileEntry(zip, edited);
    expectSourcesThere();
    EXPECT_TRUE(exists("more/edited.txt"));

    // Saved over after it went in: not the file the archive holds.
    WriteFile(edited + ".new", "after");
    ASSERT_EQ(::rename((edited + ".new").toUtf8(), edited.toUtf8()), 0);
    // Not moved itself, but it replaces the entry of Sub/a.txt.
    zip.AddOptions &= ~AddOptionSet(AddOption::AddMove);
    AddFolderEntry(zip, folder.path("later/Sub"));
    ASSERT_EQ(zip.SuccessCount, 1);
    recorder.events.clear();

    zip.CompleteMoves();
    EXPECT_TRUE(exists("src/Sub/a.txt"));
    EXPECT_EQ(ReadAll(edited), "after");
    for (const char* name : {"src/Sub/b.txt", "src/Sub/x/c.txt", "src/keep.txt"})
        EXPECT_FALSE(exists(name)) << name;
    ExpectArchiveHolds(folder.path("out/moved.zip"),
                       {{"Sub/a.txt", "a later a.txt"},
                        {"Sub/b.txt", "src/Sub/b.txt" + body},
                        {"Sub/x/c.txt", "src/Sub/x/c.txt" + body},
                        {"keep.txt", "src/keep.txt" + body},
                        {"edited.txt", "before"}});
    QStringList texts;
    for (const auto& message : recorder.messages())
        texts << message.text;
    ASSERT_EQ(texts.size(), 2) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.filter("not been moved").join("").contains(folder.path("src/Sub/a.txt")));
    EXPECT_TRUE(texts.filter("changed").join("").contains(edited));

    // Nothing is held any more.
    zip.CompleteMoves();
    EXPECT_TRUE(exists("src/Sub/a.txt"));
}

// Another program changes the archive before the held moves go: a file goes only where the
// archive still holds what went in under its name.
TEST_F(ZipMasterMove, HeldMovesKeptWhereAnotherProgramChangedTheArchive) {
    folder.write("other/Sub/b.txt", "another program's b.txt");
    zip.DeferMoves = true;
    zip.ZipFilename = folder.path("out/moved.zip");
    AddFolderEntry(zip, folder.path("src/Sub"));
    ASSERT_EQ(zip.SuccessCount, 3);
    {
        TZipMaster other;
        other.ZipFilename = folder.path("out/moved.zip");
        AddFolderEntry(other, folder.path("other/Sub"));
        ASSERT_EQ(other.SuccessCount, 1);
    }
    recorder.events.clear();
    zip.CompleteMoves();
    EXPECT_TRUE(exists("src/Sub/b.txt"));
    EXPECT_FALSE(exists("src/Sub/a.txt"));
    EXPECT_FALSE(exists("src/Sub/x/c.txt"));
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(folder.path("src/Sub/b.txt")) &&
                messages[0].text.contains("does not hold"))
        << messages[0].text.toStdString();

    // Gone altogether: every held file stays.
    AddFileEntry(zip, folder.path("src/keep.txt"));
    ASSERT_EQ(zip.SuccessCount, 1);
    ASSERT_TRUE(QFile::remove(folder.path("out/moved.zip")));
    zip.CompleteMoves();
    EXPECT_TRUE(exists("src/keep.txt"));
}

// Cancel while the held moves are checked keeps the files not deleted yet; so does an end
// without CompleteMoves.
TEST_F(ZipMasterMove, HeldMovesKeptOnCancelAndWithoutCompletion) {
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    for (const char* name : {"src/Sub/a.txt", "src/Sub/b.txt", "src/Sub/x/c.txt"})
        SetModificationTime(folder.path(name), ahead);
    {
        TZipMaster held;
        held.DeferMoves = true;
        held.AddOptions |= AddOption::AddMove;
        held.ZipFilename = folder.path("out/unfinished.zip");
        AddFolderEntry(held, folder.path("src/Sub"));
        ASSERT_EQ(held.SuccessCount, 3);
    }
    expectSourcesThere();

    zip.DeferMoves = true;
    zip.ZipFilename = folder.path("out/moved.zip");
    AddFolderEntry(zip, folder.path("src/Sub"));
    ASSERT_EQ(zip.SuccessCount, 3);
    bool checked = false;
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::MoveCheck) {
            checked = true;
            zip.CancelRequested = true;
        }
    };
    zip.CompleteMoves();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(zip.CancelRequested);
    expectSourcesThere();
}

// A file edited after it was read into the archive, while the Add goes on with a large file,
// stays where it is with its edit: the archive holds it as it was read.
enum class Edit {
    Appended,
    SavedOver, // written aside and renamed over it, as editors save
    // Written through a shared mapping whose page was written before: the kernel stamps no new
    // times, as no edit in the moment of the read would either. The file's times lie ahead of
    // the clock, so the module reads it again before it deletes it.
    ThroughMapping,
};

struct EditCase {
    const char* name;
    int level;
    Edit edit;
};

// A file mapped for writing, its page written once already.
class WrittenMapping {
public:
    explicit WrittenMapping(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadWrite))
            return;
        m_bytes = m_file.map(0, m_file.size());
        if (m_bytes)
            *static_cast<volatile uchar*>(m_bytes) = m_bytes[0];
    }
    ~WrittenMapping() {
        if (m_bytes)
            m_file.unmap(m_bytes);
    }
    WrittenMapping(const WrittenMapping&) = delete;
    WrittenMapping& operator=(const WrittenMapping&) = delete;
    uchar* bytes() const { return m_bytes; }

private:
    QFile m_file;
    uchar* m_bytes = nullptr;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ZipMasterMoveEdited : public ZipMasterMove, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ZipMasterMoveEdited, FileChangedAfterItWasReadIsKept) {
    const QByteArray original = "original content";
    const QByteArray large = NoiseBytes(3 * 1024 * 1024, 7);
    const QString small = folder.write("drop/Box/a_small.txt", original);
    folder.write("drop/Box/z_large.bin", large);
    zip.ZipFilename = folder.path("out/moved.zip");
    zip.AddCompLevel = GetParam().level;
    const Edit edit = GetParam().edit;
    const QByteArray edited =
        edit == Edit::ThroughMapping ? "EDITED" + original.mid(6) : original + "EDITED";
    std::unique_ptr<WrittenMapping> mapping;
    if (edit == Edit::ThroughMapping) {
        mapping = std::make_unique<WrittenMapping>(small);
        ASSERT_TRUE(mapping->bytes());
        SetModificationTime(small, QDateTime::currentDateTime().addSecs(3600));
    }
    zip.OnProgress = [&](QObject*, ProgressType type, const QString& name, qint32) {
        if (type != ProgressType::NewFile || !name.endsWith("z_large.bin"))
            return;
        if (edit == Edit::SavedOver) {
            WriteFile(small + ".new", edited);
            ASSERT_EQ(::rename((small + ".new").toUtf8(), small.toUtf8()), 0);
        } else if (edit == Edit::ThroughMapping) {
            std::memcpy(mapping->bytes(), "EDITED", 6);
        } else {
            QFile file(small);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("EDITED");
        }
    };

    ASSERT_NO_FATAL_FAILURE(AddFolderEntry(zip, folder.path("drop/Box")));

    EXPECT_EQ(zip.SuccessCount, 2);
    EXPECT_EQ(ReadAll(small), edited);
    EXPECT_FALSE(exists("drop/Box/z_large.bin"));
    ExpectArchiveHolds(folder.path("out/moved.zip"),
                       {{"Box/a_small.txt", original}, {"Box/z_large.bin", large}});
    const auto messages = recorder.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) {
        return m.number > 0 && m.text.contains("a_small.txt") && m.text.contains("changed");
    })) << "no message says the file was kept";
}

INSTANTIATE_TEST_SUITE_P(
    LevelsAndEdits, ZipMasterMoveEdited,
    ::testing::Values(EditCase{"StoredAppended", 0, Edit::Appended},
                      EditCase{"StoredSavedOver", 0, Edit::SavedOver},
                      EditCase{"StoredThroughMapping", 0, Edit::ThroughMapping},
                      EditCase{"DeflatedAppended", 6, Edit::Appended},
                      EditCase{"DeflatedSavedOver", 6, Edit::SavedOver},
                      EditCase{"DeflatedThroughMapping", 6, Edit::ThroughMapping}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
