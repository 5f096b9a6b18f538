// The progress window and the main window's handlers of the ZIP component's events.

#include "dictionary.h"
#include "forms.h"
#include "messagebox.h"
#include "progresslogic.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"
#include "zip/ziptestsupport.h"
#include "zipMessg.h"
#include "zipmaster.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The bar and label as the window shows them.
ProgressDisplay shown()
{
    ProgressDisplay d;
    d.FileLabel = MsgForm->FileBeingZipped->text();
    d.Bar.Min = MsgForm->ProgressBar1->minimum();
    d.Bar.Max = MsgForm->ProgressBar1->maximum();
    d.Bar.Step = MsgForm->Display().Bar.Step;
    d.Bar.Position = MsgForm->ProgressBar1->value();
    return d;
}

struct NewFileCase {
    const char* name;
    std::int32_t fileSize;
    int max;
    bool immediateStep;
};

class NewFileTest : public ::testing::TestWithParam<NewFileCase> {};

TEST_P(NewFileTest, MaxAndImmediateStep)
{
    const NewFileCase& c = GetParam();
    EXPECT_EQ(ProgressMaxForFileSize(c.fileSize), c.max);

    ProgressDisplay display; // the window's design: 0 to 100 at 0
    EXPECT_EQ(ApplyProgressReport(display, ProgressReport::NewFile, "dir\\a.txt", c.fileSize),
              c.immediateStep);
    // A step on a bar of one place wraps to its Min, so the position is 1 either way.
    EXPECT_EQ(display, (ProgressDisplay{"dir\\a.txt", {1, c.max, 1, 1}}));

    TestEnv env;
    QuillboxWindows windows;
    ZipForm->ZipMaster1Progress(ProgressReport::NewFile, "dir\\a.txt", c.fileSize);
    EXPECT_EQ(shown(), display);
}

const NewFileCase kNewFileCases[] = {
    {"Empty", 0, 1, true},
    {"Below32768", 32767, 1, true},
    {"Exactly32768", 32768, 1, false},
    {"Below65536", 65535, 1, false},
    {"Exactly65536", 65536, 2, false},
    {"OneMillion", 1000000, 30, false},
    {"Largest", std::numeric_limits<std::int32_t>::max(), 65535, false},
    {"MinusOne", -1, 1, true},
    {"MostNegative", std::numeric_limits<std::int32_t>::min(), 1, true},
};

INSTANTIATE_TEST_SUITE_P(Progress, NewFileTest, ::testing::ValuesIn(kNewFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Report {
    int type;
    const char* fileName;
    std::int32_t size;
    ProgressDisplay after;
};

struct SequenceCase {
    const char* name;
    std::vector<Report> reports;
};

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Every report goes through the main window's handler to the progress window.
TEST_P(SequenceTest, BarFollowsTheReports)
{
    TestEnv env;
    QuillboxWindows windows;
    EXPECT_EQ(shown(), (ProgressDisplay{"", {0, 100, 10, 0}}));
    int n = 0;
    for (const Report& r : GetParam().reports) {
        SCOPED_TRACE(::testing::Message() << "report " << n++);
        ZipForm->ZipMaster1Progress(r.type, QString::fromUtf8(r.fileName), r.size);
        EXPECT_EQ(shown(), r.after);
    }
}

const SequenceCase kSequenceCases[] = {
    {"StepsUpToMaxAfter65536",
     {{0, "big.bin", 65536, {"big.bin", {1, 2, 1, 1}}},
      {1, "", 32768, {"big.bin", {1, 2, 1, 2}}},
      {1, "", 32768, {"big.bin", {1, 2, 1, 2}}},
      {1, "", 32768, {"big.bin", {1, 2, 1, 2}}}}},
    {"NoStepAfter40000",
     {{0, "mid.bin", 40000, {"mid.bin", {1, 1, 1, 1}}},
      {1, "", 32768, {"mid.bin", {1, 1, 1, 1}}},
      {1, "", 7232, {"mid.bin", {1, 1, 1, 1}}}}},
    {"OneStepPerReportBelowMax",
     {{0, "c.bin", 1000000, {"c.bin", {1, 30, 1, 1}}},
      {1, "", 32768, {"c.bin", {1, 30, 1, 2}}},
      {1, "", 32768, {"c.bin", {1, 30, 1, 3}}},
      {1, "", 32768, {"c.bin", {1, 30, 1, 4}}}}},
    {"EndOfBatchResets",
     {{0, "c.bin", 1000000, {"c.bin", {1, 30, 1, 1}}},
      {1, "", 32768, {"c.bin", {1, 30, 1, 2}}},
      {2, "", 0, {"", {1, 10, 1, 1}}}}},
    {"FurtherKindsChangeNothing",
     {{0, "c.bin", 1000000, {"c.bin", {1, 30, 1, 1}}},
      {3, "", 5, {"c.bin", {1, 30, 1, 1}}},
      {4, "", 5, {"c.bin", {1, 30, 1, 1}}}}},
    {"NextFileStartsOver",
     {{0, "a.bin", 131072, {"a.bin", {1, 4, 1, 1}}},
      {1, "", 32768, {"a.bin", {1, 4, 1, 2}}},
      {0, "b.txt", 10, {"b.txt", {1, 1, 1, 1}}}}},
};

INSTANTIATE_TEST_SUITE_P(Progress, SequenceTest, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
    const char* name;
    int errCode;
    bool shown;
};

class MessageFilterTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageFilterTest, ShownForPositiveCodesExcept100)
{
    const MessageCase& c = GetParam();
    EXPECT_EQ(IsMessageShown(c.errCode), c.shown);

    TestEnv env;
    MessageScript script;
    QuillboxWindows windows;
    ZipForm->ZipMaster1Message(c.errCode, "Cannot read C:\\x.txt");
    if (!c.shown) {
        EXPECT_TRUE(script.shown().empty());
        return;
    }
    ASSERT_EQ(script.shown().size(), 1u);
    const MessageRequest& box = script.shown()[0];
    EXPECT_EQ(box.caption, "Quillbox");
    EXPECT_EQ(box.text, "Cannot read C:\\x.txt");
    EXPECT_EQ(box.kind, MsgKind::Plain);
    EXPECT_EQ(box.buttons, MsgButtons(MsgButton::OK));
}

const MessageCase kMessageCases[] = {
    {"One", 1, true},        {"OneHundredOne", 101, true}, {"Zero", 0, false},
    {"MinusFive", -5, false}, {"OneHundred", 100, false},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessageFilterTest, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindow, CaptionIsText34AtEveryShowing)
{
    TestEnv env;
    QuillboxWindows windows;
    EXPECT_FALSE(MsgForm->isVisible());
    MsgForm->show();
    EXPECT_EQ(MsgForm->windowTitle(), "Progress");
    EXPECT_EQ(MsgForm->WsLabel1->text(), "File:");
    EXPECT_EQ(MsgForm->Button1->text(), "&Cancel");
    MsgForm->hide();
    Dictionary().SetLanguage(2);
    MsgForm->show();
    EXPECT_EQ(MsgForm->windowTitle(), "Fortschritt");
    EXPECT_EQ(MsgForm->WsLabel1->text(), "Datei:");
    EXPECT_EQ(MsgForm->Button1->text(), "&Abbrechen");
}

TEST(ProgressWindow, CancelSetsTheComponentsFlag)
{
    TestEnv env;
    QuillboxWindows windows;
    MsgForm->show();
    EXPECT_FALSE(ZipForm->ZipMaster1->CancelRequested);
    QTest::mouseClick(MsgForm->Button1, Qt::LeftButton);
    EXPECT_TRUE(ZipForm->ZipMaster1->CancelRequested);
}

TEST(ProgressWindow, ProgressHandlerLetsAWaitingCancelClickRun)
{
    TestEnv env;
    QuillboxWindows windows;
    MsgForm->show();
    QMetaObject::invokeMethod(MsgForm->Button1, &QPushButton::click, Qt::QueuedConnection);
    EXPECT_FALSE(ZipForm->ZipMaster1->CancelRequested);
    ZipForm->ZipMaster1Progress(ProgressReport::Progress, QString(), 32768);
    EXPECT_TRUE(ZipForm->ZipMaster1->CancelRequested);
}

// The bar paints when window events run, not at each of the many reports between.
TEST(ProgressWindow, BarPaintsWhenWindowEventsRun)
{
    TestEnv env;
    QuillboxWindows windows;
    MsgForm->show();
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    MsgForm->ProgressBar1->installEventFilter(&counter);
    ZipForm->ZipMaster1Progress(ProgressReport::NewFile, "c.bin", 1000000);
    QCoreApplication::processEvents();
    counter.paints = 0;
    for (int i = 0; i < 20; ++i)
        MsgForm->SetDisplay(ProgressDisplay{"c.bin", {1, 30, 1, 2 + i}});
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(MsgForm->ProgressBar1->value(), 21);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    MsgForm->ProgressBar1->removeEventFilter(&counter);
}

TEST(ProgressWindow, CloseBoxAndEscapeOnlyHide)
{
    TestEnv env;
    QuillboxWindows windows;
    MsgForm->show();
    QTest::keyClick(MsgForm, Qt::Key_Escape);
    EXPECT_TRUE(MsgForm->isVisible()) << "Escape must not close the progress window";
    MsgForm->close();
    EXPECT_FALSE(MsgForm->isVisible());
    EXPECT_FALSE(ZipForm->ZipMaster1->CancelRequested);
    // Hidden, not destroyed: it shows again with what it had.
    ZipForm->ZipMaster1Progress(ProgressReport::NewFile, "x.bin", 100000);
    MsgForm->show();
    EXPECT_EQ(MsgForm->FileBeingZipped->text(), "x.bin");
}

// The component's progress goes to the main window's handler, as the layout binds it.
void SendProgressToWindow(TZipMaster& zip)
{
    zip.OnProgress = [](QObject*, ProgressType type, const QString& name, qint32 size) {
        ZipForm->ZipMaster1Progress(static_cast<int>(type), name, size);
    };
}

// Both events go to the main window's handlers, as the layout binds them.
void SendEventsToWindow(TZipMaster& zip)
{
    SendProgressToWindow(zip);
    zip.OnMessage = [](QObject*, qint32 code, const QString& text) {
        ZipForm->ZipMaster1Message(code, text);
    };
}

} // namespace

namespace {

// The handlers bound to the real component, as the main window's layout binds them, during an
// Add of a file of several progress steps.
TEST(ProgressWindow, FollowsARealAdd)
{
    TestEnv env;
    MessageScript script;
    QuillboxWindows windows;
    TZipMaster& zip = *ZipForm->ZipMaster1;
    SendEventsToWindow(zip);
    std::vector<ProgressDisplay> seen;
    int steps = 0;
    const TProgressEvent shown = zip.OnProgress;
    zip.OnProgress = [&](QObject* sender, ProgressType type, const QString& name, qint32 size) {
        shown(sender, type, name, size);
        if (type == ProgressType::ProgressStep && ++steps == 40) {
            seen.push_back(MsgForm->Display());
            const QString folder = qEnvironmentVariable("QB_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                MsgForm->grab().save(folder + QStringLiteral("/progress-during-add.png"));
        }
    };
    QByteArray data(5 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    const QString file = env.writeFile(QStringLiteral("work/big.bin"), data);
    zip.ZipFilename = env.workFolder() + QStringLiteral("/out.zip");
    zip.AddOptions = {};
    zip.FSpecArgs = QStringList{file};
    MsgForm->show();
    zip.Add();
    EXPECT_EQ(zip.SuccessCount, 1);
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
    ASSERT_EQ(seen.size(), 1u);
    // 5 MiB gives 160 places; 40 steps in, the bar stands at 41.
    EXPECT_EQ(seen[0].FileLabel, "big.bin");
    EXPECT_EQ(seen[0].Bar, (ProgressBarState{1, 160, 1, 41}));
    // The end of the batch left the window reset.
    EXPECT_EQ(MsgForm->Display(), (ProgressDisplay{"", {1, 10, 1, 1}}));
}

// Steps between two event runs leave the widgets alone, but every paint during an Add shows
// the file and the bar exactly where the work stands.
TEST(ProgressWindow, EveryPaintDuringAnAddShowsTheCurrentState)
{
    TestEnv env;
    MessageScript script;
    QuillboxWindows windows;
    TZipMaster& zip = *ZipForm->ZipMaster1;
    int steps = 0;
    zip.OnProgress = [&](QObject*, ProgressType type, const QString& name, qint32 size) {
        // Slow enough that window events run between steps, not only at the new file.
        if (type == ProgressType::ProgressStep && ++steps % 8 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ZipForm->ZipMaster1Progress(static_cast<int>(type), name, size);
    };
    struct PaintCheck : QObject {
        std::vector<int> positions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                const ProgressDisplay display = MsgForm->Display();
                EXPECT_EQ(MsgForm->ProgressBar1->value(), display.Bar.Position);
                EXPECT_EQ(MsgForm->ProgressBar1->maximum(), display.Bar.Max);
                EXPECT_EQ(MsgForm->FileBeingZipped->text(), display.FileLabel);
                positions.push_back(MsgForm->ProgressBar1->value());
            }
            return false;
        }
    } check;
    const QByteArray data = NoiseBytes(4 * 1024 * 1024, 7);
    const QString file = env.writeFile(QStringLiteral("work/big.bin"), data);
    const QString archive = env.workFolder() + QStringLiteral("/out.zip");
    zip.ZipFilename = archive;
    zip.AddOptions = {};
    zip.FSpecArgs = QStringList{file};
    MsgForm->show();
    QCoreApplication::processEvents();
    MsgForm->ProgressBar1->installEventFilter(&check);
    zip.Add();
    MsgForm->ProgressBar1->removeEventFilter(&check);
    EXPECT_EQ(zip.SuccessCount, 1);
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
    // Painted part-way through the file, not only at its start.
    EXPECT_TRUE(std::any_of(check.positions.begin(), check.positions.end(),
                            [](int position) { return position > 8; }));
    EXPECT_EQ(MsgForm->ProgressBar1->value(), 1);
    ExpectArchiveHolds(archive, {{QStringLiteral("big.bin"), data}});
}

// A click on Cancel still waiting when an Add starts stops that Add, also for a file that gets
// no progress step before the archive is written.
TEST(ProgressWindow, ACancelClickWaitingWhenAnAddStartsStopsIt)
{
    for (const int size : {100, 1 << 20}) {
        SCOPED_TRACE(size);
        TestEnv env;
        MessageScript script;
        QuillboxWindows windows;
        TZipMaster& zip = *ZipForm->ZipMaster1;
        SendProgressToWindow(zip);
        const QString file = env.writeFile(QStringLiteral("work/f.bin"), QByteArray(size, 'x'));
        const QString archive = env.workFolder() + QStringLiteral("/out.zip");
        zip.ZipFilename = archive;
        zip.AddOptions = {};
        zip.FSpecArgs = QStringList{file};
        MsgForm->show();
        QMetaObject::invokeMethod(MsgForm->Button1, &QPushButton::click, Qt::QueuedConnection);
        zip.Add();
        EXPECT_EQ(zip.SuccessCount, 0);
        EXPECT_FALSE(zip.CancelRequested);
        EXPECT_FALSE(QFileInfo::exists(archive));
        EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
    }
}

// While the Add waits for another's lock on its archive the window shows nothing new: no name,
// the bar where it stood. Cancel answers during the wait and ends the Add without a message,
// while the other still holds the lock.
TEST(ProgressWindow, StaysAsItWasWhileTheAddWaitsForTheLockAndCancelEndsTheWait)
{
    TestEnv env;
    MessageScript script;
    QuillboxWindows windows;
    TZipMaster& zip = *ZipForm->ZipMaster1;
    SendEventsToWindow(zip);
    const TProgressEvent toWindow = zip.OnProgress;
    int waits = 0;
    zip.OnProgress = [&](QObject* sender, ProgressType type, const QString& name, qint32 size) {
        waits += type == ProgressType::WaitingForLock;
        toWindow(sender, type, name, size);
    };
    const QString file = env.writeFile(QStringLiteral("work/f.bin"), QByteArray(100000, 'x'));
    const QString archive = env.workFolder() + QStringLiteral("/out.zip");
    // A new archive is locked through its folder.
    HeldLock other(env.workFolder());
    ASSERT_TRUE(other.taken());
    zip.ZipFilename = archive;
    zip.AddOptions = {};
    zip.FSpecArgs = QStringList{file};
    MsgForm->show();
    const ProgressDisplay before = shown();
    std::vector<ProgressDisplay> atClick;
    QTimer::singleShot(300, MsgForm, [&] {
        atClick.push_back(shown());
        QTest::mouseClick(MsgForm->Button1, Qt::LeftButton);
    });
    zip.Add();
    EXPECT_FALSE(other.watchdogFired()) << "Cancel did not end the wait";
    EXPECT_GT(waits, 0);
    ASSERT_EQ(atClick.size(), 1u);
    EXPECT_EQ(atClick[0], before);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
}

} // namespace

namespace {

// The window's handlers on the real component, on a clock the test moves: the display is due
// only when the test says so.
class ProgressOnOwnClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        zip.EventClock = [this] { return now; };
        zip.OnProgress = [this](QObject*, ProgressType type, const QString& name, qint32 size) {
            if (type == ProgressType::NewFile)
                ++newFiles;
            if (beforeWindow)
                beforeWindow(type);
            ZipForm->ZipMaster1Progress(static_cast<int>(type), name, size);
        };
        zip.OnMessage = [](QObject*, qint32 code, const QString& text) {
            ZipForm->ZipMaster1Message(code, text);
        };
        for (int i = 0; i < kFiles; ++i)
            files << env.writeFile(QStringLiteral("work/") + storedName(i), "small");
        zip.ZipFilename = env.workFolder() + QStringLiteral("/out.zip");
        MsgForm->show();
        QCoreApplication::processEvents();
    }

    // Stored names sort as the module takes the files.
    static QString storedName(int i)
    {
        return QStringLiteral("Many/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    }

    // One Add of the folder, as archive creation makes it.
    void addFolder()
    {
        newFiles = 0;
        AddFolderEntry(zip, env.workFolder() + QStringLiteral("/Many"));
    }

    // The clock moves on by one interval: the next report's display is due.
    void nextInterval() { now += TZipMaster::EventInterval; }

    static constexpr int kFiles = 30;
    TestEnv env;
    QStringList files;
    MessageScript script;
    QuillboxWindows windows;
    TZipMaster& zip = *ZipForm->ZipMaster1;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    int newFiles = 0;
    // Runs at each progress report before the window's handler.
    std::function<void(ProgressType)> beforeWindow;
};

// Records what each paint of the file label shows, beside where the work stands then.
struct LabelPaints : QObject {
    LabelPaints() { MsgForm->FileBeingZipped->installEventFilter(this); }
    ~LabelPaints() override { MsgForm->FileBeingZipped->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            texts.push_back(MsgForm->FileBeingZipped->text());
            EXPECT_EQ(shown(), MsgForm->Display()) << "paint " << texts.size();
        }
        return false;
    }
    QStringList texts;
};

// A burst of new files within one interval paints nothing until the display is due; that paint
// shows the latest name, and the end of the batch is painted at once.
TEST_F(ProgressOnOwnClock, NewFilesWithinAnIntervalPaintOnceWithTheLatestName)
{
    addFolder(); // the display is due at its first report; the next Add comes within the interval
    ASSERT_EQ(zip.SuccessCount, kFiles);
    LabelPaints paints;
    beforeWindow = [this](ProgressType type) {
        if (type == ProgressType::NewFile && newFiles == 12)
            nextInterval();
    };
    addFolder();
    ASSERT_EQ(zip.SuccessCount, kFiles);
    // The 13th file came when the display was next due.
    EXPECT_EQ(paints.texts, (QStringList{storedName(12), QString()}));
    EXPECT_EQ(shown(), (ProgressDisplay{"", {1, 10, 1, 1}}));
}

// A click on Cancel while new files keep their place is seen when the display is next due, and
// the window stays where that Add stopped.
TEST_F(ProgressOnOwnClock, CancelDuringKeptNewFilesStopsTheAddAtTheNextDisplay)
{
    addFolder();
    const QByteArray before = ReadAll(zip.ZipFilename);
    for (const QString& file : files)
        WriteFile(file, "changed");
    beforeWindow = [this](ProgressType type) {
        if (type != ProgressType::NewFile)
            return;
        if (newFiles == 5)
            QMetaObject::invokeMethod(MsgForm->Button1, &QPushButton::click,
                                      Qt::QueuedConnection);
        if (newFiles == 9)
            nextInterval();
    };
    addFolder();
    EXPECT_EQ(zip.SuccessCount, 0);
    EXPECT_FALSE(zip.CancelRequested);
    EXPECT_EQ(newFiles, 10) << "reports after the one that saw the click";
    EXPECT_EQ(ReadAll(zip.ZipFilename), before);
    EXPECT_EQ(shown(), (ProgressDisplay{storedName(9), {1, 1, 1, 1}}));
    EXPECT_TRUE(script.shown().empty()) << script.texts().join('|').toStdString();
}

// A message of the module is shown in a box only once the window shows where the work stands.
TEST_F(ProgressOnOwnClock, AMessageBoxFindsTheWindowUpToDate)
{
    addFolder();
    beforeWindow = [this](ProgressType type) {
        // A file further on vanishes: the module reports it skipped when it gets there.
        if (type == ProgressType::NewFile && newFiles == 3)
            QFile::remove(files[20]);
    };
    int newFilesBeforeBox = 0;
    script.onShow([&](const MessageRequest& box) {
        EXPECT_TRUE(box.text.contains(QStringLiteral("f20.txt"))) << box.text.toStdString();
        EXPECT_EQ(shown(), MsgForm->Display());
        newFilesBeforeBox = newFiles;
    });
    addFolder();
    ASSERT_EQ(script.shown().size(), 1u) << script.texts().join('|').toStdString();
    // Every one of them kept its place: the display was not due since the last Add ended.
    EXPECT_GT(newFilesBeforeBox, 3);
    EXPECT_EQ(zip.SuccessCount, kFiles - 1);
}

// A box that opens over the window, the component's own among them, finds it up to date too.
TEST(ProgressWindow, AModalWindowOpeningOverItBringsItUpToDate)
{
    TestEnv env;
    QuillboxWindows windows;
    MsgForm->show();
    QCoreApplication::processEvents();
    const ProgressDisplay kept{"b.bin", {1, 4, 1, 3}};
    MsgForm->KeepDisplay(kept);
    EXPECT_EQ(MsgForm->FileBeingZipped->text(), "");
    EXPECT_EQ(MsgForm->ProgressBar1->value(), 0);
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    EXPECT_EQ(shown(), kept);
    box.hide();
}

} // namespace
