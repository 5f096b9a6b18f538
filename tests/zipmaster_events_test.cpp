// The component's events while the module works, and Cancel from inside an event.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace {

class ZipMasterEvents : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        QDir().mkpath(folder.path("out"));
        zip.ZipFilename = archive();
    }
    QString archive() const { return folder.path("out/events.zip"); }

    ZipTestFolder folder;
    MessageScript boxes;
    TZipMaster zip;
    EventRecorder recorder{zip};
};

TEST_F(ZipMasterEvents, NewFileThenOneStepPer32KiBThenEndOfBatch) {
    const qsizetype sizes[] = {0, 100, 32767, 32768, 100000, 65536 * 3 + 1};
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QString name = QString("file%1.bin").arg(size);
        const QString file = folder.write("src/" + name, NoiseBytes(size, 3));
        recorder.events.clear();
        AddFileEntry(zip, file);
        ASSERT_EQ(zip.SuccessCount, 1);

        std::vector<RecordedEvent> expected{{true, ProgressType::NewFile, name, qint32(size)}};
        for (qsizetype done = 32768; done <= size; done += 32768)
            expected.push_back({true, ProgressType::ProgressStep, QString(), 32768});
        expected.push_back({true, ProgressType::EndOfBatch, QString(), 0});
        ASSERT_EQ(recorder.events.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(recorder.events[i].progress) << i;
            EXPECT_EQ(recorder.events[i].type, expected[i].type) << i;
            EXPECT_EQ(recorder.events[i].text, expected[i].text) << i;
            EXPECT_EQ(recorder.events[i].number, expected[i].number) << i;
        }
    }
}

// Which report the handler answers with Cancel.
enum class CancelAt { NewFile, Step, Message };

class ZipMasterCancel : public ZipMasterEvents, public ::testing::WithParamInterface<CancelAt> {};

TEST_P(ZipMasterCancel, FlagSetInAnEventStopsInThatCallBackAndLeavesTheArchive) {
    AddFileEntry(zip, folder.write("src/first.txt", "first"));
    ASSERT_EQ(zip.SuccessCount, 1);
    const QByteArray before = ReadAll(archive());

    folder.write("src/Sub/big.bin", NoiseBytes(300000, 5));
    ASSERT_EQ(::symlink("nowhere", folder.path("src/Sub/a-broken").toUtf8()), 0);
    std::size_t cancelledAt = 0;
    auto cancelIf = [&](bool match) {
        if (match && !zip.CancelRequested) {
            zip.CancelRequested = true;
            cancelledAt = recorder.events.size();
        }
    };
    zip.OnProgress = [&](QObject*, ProgressType type, const QString& name, qint32 size) {
        recorder.events.push_back({true, type, name, size});
        cancelIf((GetParam() == CancelAt::NewFile && type == ProgressType::NewFile) ||
                 (GetParam() == CancelAt::Step && type == ProgressType::ProgressStep));
    };
    zip.OnMessage = [&](QObject*, qint32 code, const QString& text) {
        recorder.events.push_back({false, ProgressType::NewFile, text, code});
        cancelIf(GetParam() == CancelAt::Message && code > 0);
    };
    recorder.events.clear();
    AddFolderEntry(zip, folder.path("src/Sub"));

    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_FALSE(zip.CancelRequested);
    ASSERT_GT(cancelledAt, 0u);
    EXPECT_EQ(recorder.events.size(), cancelledAt) << "events after the cancelling one";
    EXPECT_EQ(ReadAll(archive()), before);
    EXPECT_EQ(FolderFiles(folder.path("out")), QStringList{"events.zip"}) << "temporary file left";

    zip.OnProgress = nullptr;
    zip.OnMessage = nullptr;
    AddFolderEntry(zip, folder.path("src/Sub"));
    EXPECT_EQ(zip.SuccessCount, 1);
    ExpectArchiveHolds(archive(), {{"first.txt", "first"}, {"Sub/big.bin", NoiseBytes(300000, 5)}});
}

INSTANTIATE_TEST_SUITE_P(Reports, ZipMasterCancel,
                         ::testing::Values(CancelAt::NewFile, CancelAt::Step, CancelAt::Message));

// Window events run once per call-back at most: where the progress handler lets them run, the
// component does not run them again before it answers; where it does not, the component does,
// at least at every new file.
TEST_F(ZipMasterEvents, WindowEventsRunOncePerCallBack) {
    const QString file = folder.write("src/big.bin", NoiseBytes(200000, 9));
    for (const bool handlerRunsThem : {true, false}) {
        SCOPED_TRACE(handlerRunsThem ? "the handler runs them" : "the handler does not");
        bool posted = false;
        bool ran = false;
        std::optional<bool> ranBeforeNextReport;
        const auto post = [](bool& flag) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&flag] { flag = true; },
                                      Qt::QueuedConnection);
        };
        zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
            if (type == ProgressType::NewFile && !posted) {
                if (handlerRunsThem) {
                    bool before = false;
                    post(before);
                    zip.ProcessEventsIfDue();
                    EXPECT_TRUE(before);
                }
                post(ran);
                posted = true;
            } else if (posted && !ranBeforeNextReport) {
                ranBeforeNextReport = ran;
            }
        };
        AddFileEntry(zip, file);
        EXPECT_EQ(zip.SuccessCount, 1);
        ASSERT_TRUE(ranBeforeNextReport.has_value());
        EXPECT_EQ(*ranBeforeNextReport, !handlerRunsThem);
        QCoreApplication::processEvents();
    }
}

TEST_F(ZipMasterEvents, AddClearsAFlagLeftFromBefore) {
    zip.CancelRequested = true;
    AddFileEntry(zip, folder.write("src/one.txt", "one"));
    EXPECT_EQ(zip.SuccessCount, 1);
    EXPECT_FALSE(zip.CancelRequested);
}

TEST_F(ZipMasterEvents, HandlerFailureStopsTheModuleAndLeavesAdd) {
    AddFileEntry(zip, folder.write("src/first.txt", "first"));
    const QByteArray before = ReadAll(archive());
    zip.OnProgress = [](QObject*, ProgressType type, const QString&, qint32) {
        if (type == ProgressType::ProgressStep)
            throw std::runtime_error("handler failed");
    };
    folder.write("src/big.bin", NoiseBytes(100000, 1));
    EXPECT_THROW(AddFileEntry(zip, folder.path("src/big.bin")), std::runtime_error);
    EXPECT_EQ(ReadAll(archive()), before);
    EXPECT_EQ(FolderFiles(folder.path("out")), QStringList{"events.zip"});
}

} // namespace
