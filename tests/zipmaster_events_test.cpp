// The component's events while the module works, and Cancel from inside an event.

#include "messagebox.h"
#include "zip/ziptestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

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

// New files and steps come faster than a window can paint: within one EventInterval of the last
// display they run no window events, except the Add's first report, which lets a click waiting
// from before reach the flag; a message and the end of the batch always run them.
TEST_F(ZipMasterEvents, NewFilesRunWindowEventsOncePerIntervalAndAtTheFirstReport) {
    for (int i = 0; i < 12; ++i)
        folder.write(QString("src/Many/f%1.txt").arg(i, 2, 10, QChar('0')), "small");
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    zip.EventClock = [&now] { return now; };
    struct Seen {
        ProgressType type;
        bool displayDue;
        bool eventsRan; // between this report and the next one
    };
    std::vector<Seen> seen;
    bool ran = false;
    int newFiles = 0;
    int advanceAt = 0; // the new file after which the clock moves on by one interval
    zip.OnProgress = [&](QObject*, ProgressType type, const QString&, qint32) {
        if (!seen.empty())
            seen.back().eventsRan = ran;
        if (type == ProgressType::NewFile && ++newFiles == advanceAt)
            now += TZipMaster::EventInterval;
        seen.push_back({type, zip.DisplayIsDue(), false});
        ran = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; },
                                  Qt::QueuedConnection);
    };
    const auto add = [&] {
        seen.clear();
        newFiles = 0;
        AddFolderEntry(zip, folder.path("src/Many"));
        ASSERT_EQ(zip.SuccessCount, 12);
        ASSERT_EQ(seen.size(), 13u);
        seen.back().eventsRan = ran;
    };

    ASSERT_NO_FATAL_FAILURE(add()); // the first display of all is due at once
    EXPECT_TRUE(seen[0].displayDue);
    EXPECT_TRUE(seen[0].eventsRan);

    // Within the interval of the last display, the end of the previous batch.
    ASSERT_NO_FATAL_FAILURE(add());
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, ProgressType::NewFile);
        EXPECT_FALSE(seen[i].displayDue);
        EXPECT_EQ(seen[i].eventsRan, i == 0);
    }
    EXPECT_EQ(seen[12].type, ProgressType::EndOfBatch);
    EXPECT_TRUE(seen[12].displayDue);
    EXPECT_TRUE(seen[12].eventsRan);

    // One interval on, the next new file is shown, and the ones after it wait again.
    advanceAt = 6;
    ASSERT_NO_FATAL_FAILURE(add());
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].displayDue, i == 6);
        EXPECT_EQ(seen[i].eventsRan, i == 0 || i == 6);
    }
    EXPECT_TRUE(seen[12].eventsRan);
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
