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
