/*
 * Tests TDropWatch, which watches a control and every control inside it for drops of files from
 * outside the program. File URLs dropped on any child, even a disabled button or a plain label,
 * are accepted as a copy and reported once through FilesDropped. The report carries the paths in
 * order and the drop point mapped into the watched control, and nothing is pasted. Internal drags,
 * non-file URLs, drops beside the watched control and drops while the watcher is disabled are left
 * to the target. Panel builds a small window with a watcher over it; Drag replays enter, move and
 * drop at one point; ShellData builds a payload like a file manager's.
 */
#include "controls_testutil.h"
#include "dropwatch.h"
#include "internaldrag.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A drop target of the program's own, like the entry list: takes every internal drag.
class DropRecorder : public QWidget {
public:
    using QWidget::QWidget;
    // Paths of the last internal drag dropped here; each drop replaces them.
    QStringList dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->accept(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->accept(); }
    void dropEvent(QDropEvent* event) override
    {
        // The tests drag only InternalDragData onto the recorder, so the payload is read as that
        // type.
        dropped = static_cast<const InternalDragData*>(event->mimeData())->paths();
        event->accept();
    }
};

// The right-hand panel in small: heading, list, name edit and buttons, one of them disabled.
struct Panel {
    QWidget panel;
    // The panel is the parent of every child, so it owns and destroys them; the members are plain
    // pointers into it.
    QLabel* heading = new QLabel("Files", &panel);
    QListWidget* list = new QListWidget(&panel);
    DropRecorder* recorder = new DropRecorder(&panel);
    QLineEdit* edit = new QLineEdit("typed", &panel);
    QPushButton* button = new QPushButton("Browse", &panel);
    QPushButton* disabled = new QPushButton("OK", &panel);
    // Declared after the panel, so the watcher is destroyed before the widgets it watches.
    std::unique_ptr<TDropWatch> watch;
    struct Delivery {
        QPoint point;
        QStringList files;
    };
    // One entry per FilesDropped emission, in order, so a double report shows up as two entries.
    QList<Delivery> deliveries;

    Panel()
    {
        auto* layout = new QVBoxLayout(&panel);
        for (QWidget* w : {static_cast<QWidget*>(heading), static_cast<QWidget*>(list),
                           static_cast<QWidget*>(recorder), static_cast<QWidget*>(edit),
                           static_cast<QWidget*>(button), static_cast<QWidget*>(disabled)})
            layout->addWidget(w);
        // An empty QWidget asks for no height, and without this the recorder could get no area in
        // the layout.
        recorder->setMinimumHeight(30);
        disabled->setEnabled(false);
        panel.resize(300, 400);
        panel.show();
        watch = std::make_unique<TDropWatch>(&panel);
        QObject::connect(watch.get(), &TDropWatch::FilesDropped,
                         [this](const QPoint& point, const QStringList& files) {
                             deliveries.append({point, files});
                         });
    }
};

struct Outcome {
    bool entered;
    bool dropped;
    Qt::DropAction action;
};

// Enter, move and drop at one point, as the window system delivers a drag.
Outcome Drag(QWidget* target, const QMimeData* data, const QPoint& at)
{
    // All three actions are offered, so the test sees which one the receiver picks; the first test
    // requires a copy.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Only the acceptance of the enter and of the drop, and the chosen action, are returned; the
    // move's result is not checked.
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

// What a file manager offers: file URLs, and the same as text, which an edit would paste.
std::unique_ptr<QMimeData> ShellData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    QStringList lines;
    for (const QUrl& url : urls)
        lines.append(url.toString());
    // The same URLs as newline-separated text, which an edit handling the drop itself would paste;
    // the first test checks that nothing is pasted.
    data->setText(lines.join('\n'));
    return data;
}

// Unsorted, with a space, a folder and a non-ASCII name, so delivery must keep the order and
// decode each URL back to its path exactly.
const QStringList kPaths = {"/srv/data/b report.txt", "/srv/data/folder", "/srv/data/a.txt",
                            QString::fromUtf8("/srv/data/\u00fcber.txt")};

QList<QUrl> FileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

TEST(DropWatch, ShellDropOnAnyControlDeliversPathsInOrder)
{
    struct Case {
        const char* what;
        // Captureless lambdas convert to this function pointer, and each one picks its target from
        // the fresh Panel of its case.
        QWidget* (*target)(Panel&);
    };
    const Case cases[] = {
        {"name edit", [](Panel& p) -> QWidget* { return p.edit; }},
        {"button", [](Panel& p) -> QWidget* { return p.button; }},
        {"disabled button", [](Panel& p) -> QWidget* { return p.disabled; }},
        {"list viewport", [](Panel& p) -> QWidget* { return p.list->viewport(); }},
        {"heading", [](Panel& p) -> QWidget* { return p.heading; }},
        {"panel", [](Panel& p) -> QWidget* { return &p.panel; }},
    };
    for (const Case& c : cases) {
        Panel p;
        QWidget* target = c.target(p);
        // The point is in the target's coordinates. The delivery is expected mapped into the
        // panel: an edit at (10, 200) in the panel gives (13, 204).
        const QPoint at(3, 4);
        const auto data = ShellData(FileUrls(kPaths));
        const Outcome outcome = Drag(target, data.get(), at);
        EXPECT_TRUE(outcome.entered) << c.what;
        EXPECT_TRUE(outcome.dropped) << c.what;
        EXPECT_EQ(outcome.action, Qt::CopyAction) << c.what << ": a move would delete the files";
        // Exactly one delivery: a drop on a child must not be reported both for the child and
        // again for the panel.
        ASSERT_EQ(p.deliveries.size(), 1) << c.what;
        EXPECT_EQ(p.deliveries.first().files, kPaths) << c.what;
        EXPECT_EQ(p.deliveries.first().point, target->mapTo(&p.panel, at)) << c.what;
        EXPECT_EQ(p.edit->text(), "typed") << c.what << ": nothing may be pasted";
    }
}

TEST(DropWatch, OnlyFileUrlsAreDelivered)
{
    Panel p;
    QList<QUrl> urls = FileUrls({"/a"});
    // The web URL between two local files is dropped, and the two local paths keep their order.
    urls.append(QUrl("https://example.org/b"));
    urls.append(QUrl::fromLocalFile("/c"));
    const auto data = ShellData(urls);
    Drag(p.edit, data.get(), QPoint(2, 2));
    ASSERT_EQ(p.deliveries.size(), 1);
    EXPECT_EQ(p.deliveries.first().files, QStringList({"/a", "/c"}));
}

TEST(DropWatch, DropsOfOtherKindsAreLeftToTheControl)
{
    Panel p;
    const auto web = ShellData({QUrl("https://example.org/page")});
    Drag(p.button, web.get(), QPoint(2, 2));
    EXPECT_TRUE(p.deliveries.isEmpty()) << "no file URL";

    // A drag of the program's own goes to the target's handling, even with URLs in it.
    InternalDragData internal(p.list, {"/srv/data/"});
    internal.setUrls(FileUrls({"/srv/data"}));
    // The recorder accepts this drop and receives the paths, which shows the watcher passed the
    // event on.
    const Outcome outcome = Drag(p.recorder, &internal, QPoint(2, 2));
    EXPECT_TRUE(outcome.dropped);
    EXPECT_TRUE(p.deliveries.isEmpty());
    EXPECT_EQ(p.recorder->dropped, QStringList({"/srv/data/"}));
}

TEST(DropWatch, DisabledWatcherTakesNothing)
{
    Panel p;
    p.watch->setEnabled(false);
    const auto data = ShellData(FileUrls(kPaths));
    const Outcome outcome = Drag(p.button, data.get(), QPoint(2, 2));
    // With the watcher off, nothing accepts the file drop on the button.
    EXPECT_FALSE(outcome.dropped);
    EXPECT_TRUE(p.deliveries.isEmpty());

    // Switching the same watcher back on is enough for it to deliver again, with the same payload.
    p.watch->setEnabled(true);
    Drag(p.button, data.get(), QPoint(2, 2));
    EXPECT_EQ(p.deliveries.size(), 1);
}

TEST(DropWatch, ControlsOutsideTheWatchedOneAreNotTouched)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* watched = new QWidget(&window);
    auto* outside = new QLineEdit(&window);
    layout->addWidget(watched);
    layout->addWidget(outside);
    // Only "watched" is covered, while "outside" sits in the same window next to it.
    TDropWatch watch(watched);
    EXPECT_EQ(watch.WatchControl(), watched);
    int delivered = 0;
    QObject::connect(&watch, &TDropWatch::FilesDropped, [&] { ++delivered; });
    const auto data = ShellData(FileUrls({"/x"}));
    Drag(outside, data.get(), QPoint(1, 1));
    EXPECT_EQ(delivered, 0);
}

} // namespace
