// The entry list: additions by drag and drop through Qt's event path, deletion, marking and
// the command rule.

#include "dirtree.h"
#include "filelistbox.h"
#include "internaldrag.h"
#include "quillboxwindows.h"
#include "quillmain.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Sends a drag enter, a move and a drop to a control, as Qt does during a real drag.
bool dropOnto(QWidget* target, QMimeData* data)
{
    // The centre of the target in its own coordinates.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // Qt delivers no drop after a refused move, so a refusal ends here and returns false.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QMimeData* shellDrop(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    // The paths as plain text too, so a control pasting that text instead of adding entries would
    // change visibly.
    data->setText(paths.join('\n'));
    return data;
}

struct Row {
    QString path;
    int image;
};

// Takes a snapshot of the entry list and checks along the way that the widget rows, LBFiles and
// LBPasswords have the same length and that each caption equals its path. In the cases below,
// state image 0 marks a file and 1 a folder.
std::vector<Row> rows()
{
    std::vector<Row> result;
    for (int i = 0; i < ZipForm->EntryCount(); ++i) {
        EXPECT_EQ(ZipForm->ZipListView->item(i)->text(), ZipForm->LBFiles[i]);
        result.push_back({ZipForm->LBFiles[i], ZipForm->StateImageIndex(i)});
    }
    EXPECT_EQ(ZipForm->LBPasswords.size(), ZipForm->LBFiles.size());
    EXPECT_EQ(ZipForm->ZipListView->count(), ZipForm->EntryCount());
    return result;
}

class EntryListTest : public ::testing::Test {
protected:
    // Three visible files, one dot-file and one subfolder. The windows are made after the files
    // exist, and the tree then points at the data folder, which fills the file list.
    void SetUp() override
    {
        data = env.workFolder() + "/data";
        QDir().mkpath(data + "/sub");
        for (const char* name : {"a.txt", "b.txt", "c.txt", ".hidden"})
            env.writeFile("work/data/" + QString(name), "x");
        windows = std::make_unique<QuillboxWindows>();
        ZipForm->DirTree1->setInitialDirectory(data);
    }
    TestEnv env;
    QString data;
    // Declared after env, so the windows are destroyed before the test environment.
    std::unique_ptr<QuillboxWindows> windows;
};

TEST_F(EntryListTest, FileListFollowsTheTree)
{
    EXPECT_EQ(ZipForm->FileList->count(), 3); // no dot-files, no folders
    // Choosing a folder in the tree also makes it the current directory.
    EXPECT_EQ(QDir::currentPath(), data);
    // A folder removed after it was chosen empties the list without a message.
    QDir().mkpath(data + "/gone");
    ZipForm->DirTree1->setInitialDirectory(data + "/gone");
    QDir(data + "/gone").removeRecursively();
    // The handler is called directly because the tree's selection did not change when the folder
    // vanished.
    ZipForm->DirTree1Change();
    EXPECT_EQ(ZipForm->FileList->count(), 0);
    ZipForm->DirTree1->setInitialDirectory(data);
    EXPECT_EQ(ZipForm->FileList->count(), 3);
}

TEST_F(EntryListTest, DragOfMarkedFilesFromTheFileList)
{
    ZipForm->FileList->item(0)->setSelected(true);
    ZipForm->FileList->item(2)->setSelected(true);
    ZipForm->FileName->setText("report");
    // The drag carries no paths. The two rows expected below are the file list's marked items 0
    // and 2, a.txt and c.txt.
    auto* drag = new InternalDragData(ZipForm->FileList, {});
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag));
    // The payload was made with new, and dropOnto does not take ownership of it.
    delete drag;
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path, data + "/a.txt");
    EXPECT_EQ(r[1].path, data + "/c.txt");
    EXPECT_EQ(r[0].image, 0);
    // The shown target is the typed name plus ".zip" in the folder of the entries.
    EXPECT_EQ(ZipForm->ShownTargetPath(), data + "/report.zip");
    EXPECT_TRUE(ZipForm->ButtonOK->isEnabled());
}

TEST_F(EntryListTest, DragOfFoldersFromTheTree)
{
    ZipForm->DirTree1->setInitialDirectory(data + "/sub");
    // Again no paths in the drag. Dropped twice with a different tree selection, it adds "sub" and
    // then "/", so the folder is taken from the tree's selection at drop time.
    std::unique_ptr<QMimeData> drag(new InternalDragData(ZipForm->DirTree1, {}));
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag.get()));
    ZipForm->DirTree1->setInitialDirectory("/");
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag.get()));
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path, data + "/sub");
    EXPECT_EQ(r[0].image, 1);
    EXPECT_EQ(r[1].path, "/");
    EXPECT_EQ(r[1].image, 1);
    // The target folder follows the last entry added; for the root it stays "/".
    EXPECT_EQ(ZipForm->TargetFolder, "/");
}

TEST_F(EntryListTest, DragWithNothingMarkedStillMovesTheTargetToTheLastEntry)
{
    ZipForm->AppendEntry("/elsewhere/x.txt", false);
    ZipForm->TargetFolder = data + "/";
    std::unique_ptr<QMimeData> drag(new InternalDragData(ZipForm->FileList, {}));
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag.get()));
    EXPECT_EQ(rows().size(), 1u);
    // Nothing is marked in the file list, so no row is added, yet the target folder still moves to
    // that of the last existing entry.
    EXPECT_EQ(ZipForm->TargetFolder, "/elsewhere/");
}

TEST_F(EntryListTest, ShellDropsOnTheListAndOnTheNameEdit)
{
    ZipForm->FileName->setText("name");
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(),
                         shellDrop({data + "/b.txt", data + "/sub"})));
    // The same path twice gives two rows: duplicates are kept.
    ASSERT_TRUE(dropOnto(ZipForm->FileName, shellDrop({data + "/a.txt", data + "/a.txt"})));
    // A drop on the OK button adds entries too, and a path that does not exist is still added, as
    // a file row.
    ASSERT_TRUE(dropOnto(ZipForm->ButtonOK, shellDrop({"/nothing/here"})));
    const auto r = rows();
    ASSERT_EQ(r.size(), 5u);
    const Row expected[] = {{data + "/b.txt", 0}, {data + "/sub", 1}, {data + "/a.txt", 0},
                            {data + "/a.txt", 0}, {"/nothing/here", 0}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r[i].path, expected[i].path);
        EXPECT_EQ(r[i].image, expected[i].image);
    }
    EXPECT_EQ(ZipForm->FileName->text(), "name"); // nothing pasted
    // The target folder follows the last path added: "/nothing/here" gives "/nothing/".
    EXPECT_EQ(ZipForm->TargetFolder, "/nothing/");
}

TEST_F(EntryListTest, TreeAndFileListTakeNoShellDrops)
{
    EXPECT_FALSE(dropOnto(ZipForm->DirTree1->viewport(), shellDrop({data + "/a.txt"})));
    EXPECT_FALSE(dropOnto(ZipForm->FileList->viewport(), shellDrop({data + "/a.txt"})));
    EXPECT_EQ(ZipForm->EntryCount(), 0);
}

TEST_F(EntryListTest, DeleteMarkedKeepsTheListsAligned)
{
    for (int i = 0; i < 5; ++i)
        ZipForm->AppendEntry(QString("/e%1").arg(i), false);
    // Passwords are kept parallel to LBFiles by index; row 2 has none.
    ZipForm->LBPasswords = {"p0", "p1", "", "p3", "p4"};
    ZipForm->SetMarked(1, true);
    ZipForm->SetMarked(3, true);
    // Rows 1 and 3 go, and their passwords go with them at the same indexes, so the empty password
    // stays with "/e2".
    ZipForm->DeleteMarkedEntries();
    EXPECT_EQ(ZipForm->LBFiles, QStringList({"/e0", "/e2", "/e4"}));
    EXPECT_EQ(ZipForm->LBPasswords, QStringList({"p0", "", "p4"}));
    rows();

    ZipForm->FileName->setText("x");
    ASSERT_TRUE(ZipForm->ButtonOK->isEnabled());
    ZipForm->MarkAllEntries();
    ZipForm->DeleteMarkedEntries();
    EXPECT_EQ(ZipForm->EntryCount(), 0);
    for (QAction* a : {ZipForm->FilePassword, ZipForm->FileDeletePassword, ZipForm->SelectAll,
                       ZipForm->FileDelete})
        EXPECT_FALSE(a->isEnabled());
    for (QToolButton* b : {ZipForm->TbbutPassword, ZipForm->TbbutDelpwd, ZipForm->TbbutMarkall,
                           ZipForm->TbbutDelete})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(ZipForm->ButtonOK->isEnabled()); // until the OK rule next runs
}

TEST_F(EntryListTest, MarkAllMarksEveryRowAndFocusesTheList)
{
    ZipForm->show();
    // The focus check below needs the window shown and active.
    QApplication::setActiveWindow(ZipForm);
    for (int i = 0; i < 3; ++i)
        ZipForm->AppendEntry(QString("/e%1").arg(i), false);
    ZipForm->SetMarked(1, true);
    ZipForm->MarkAllEntries();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ZipForm->IsMarked(i));
    EXPECT_EQ(QApplication::focusWidget(), ZipForm->ZipListView);
    ZipForm->hide();
}

TEST_F(EntryListTest, CommandRule)
{
    struct Case {
        const char* name;
        int rows;
        QStringList passwords;
        QList<int> marked;
        bool setPwd, removePwd, selectAll, del;
    };
    // Columns: set password, remove password, mark all, delete. In these cases the first and third
    // follow from there being rows, delete needs a marked row, and remove needs a non-empty
    // password on any row, marked or not.
    const Case cases[] = {
        {"OneRowNothingMarked", 1, {""}, {}, true, false, true, false},
        {"OneRowMarked", 1, {""}, {0}, true, false, true, true},
        {"PasswordOnUnmarkedRow", 3, {"", "", "secret"}, {0}, true, true, true, true},
        {"PasswordsAllEmpty", 2, {"", ""}, {}, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rows left by the previous case.
        ZipForm->MarkAllEntries();
        ZipForm->DeleteMarkedEntries();
        for (int i = 0; i < c.rows; ++i)
            ZipForm->AppendEntry(QString("/e%1").arg(i), false);
        ZipForm->LBPasswords = c.passwords;
        for (int i : c.marked)
            ZipForm->SetMarked(i, true);
        // The rule is run by calling the change handler directly.
        ZipForm->ZIPListViewChange();
        EXPECT_EQ(ZipForm->FilePassword->isEnabled(), c.setPwd);
        EXPECT_EQ(ZipForm->TbbutPassword->isEnabled(), c.setPwd);
        EXPECT_EQ(ZipForm->FileDeletePassword->isEnabled(), c.removePwd);
        EXPECT_EQ(ZipForm->TbbutDelpwd->isEnabled(), c.removePwd);
        EXPECT_EQ(ZipForm->SelectAll->isEnabled(), c.selectAll);
        EXPECT_EQ(ZipForm->TbbutMarkall->isEnabled(), c.selectAll);
        EXPECT_EQ(ZipForm->FileDelete->isEnabled(), c.del);
        EXPECT_EQ(ZipForm->TbbutDelete->isEnabled(), c.del);
    }
}

// How a view paints its marked row: the pixels of the row in the highlight colour or near it (a
// style may shade it).
int highlightedPixels(QAbstractItemView* view, const QRect& row)
{
    const QImage image = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    // Allows up to 32 per channel, so for the red channel of highlight (190, 20, 60) any value
    // from 158 to 222 counts.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 32; };
    int count = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += near(pixel.red(), highlight.red()) && near(pixel.green(), highlight.green()) &&
                             near(pixel.blue(), highlight.blue())
                         ? 1
                         : 0;
        }
    }
    return count;
}

// The application's palette for one test, with colours no style uses.
class ApplicationPalette {
public:
    // Saves the application's palette and installs colours no style uses, so pixels matched later
    // can only come from the highlight. The destructor puts the saved palette back.
    ApplicationPalette() : m_before(QApplication::palette())
    {
        QPalette colours = m_before;
        colours.setColor(QPalette::Highlight, QColor(190, 20, 60));
        colours.setColor(QPalette::HighlightedText, QColor(255, 255, 200));
        colours.setColor(QPalette::Base, QColor(230, 250, 230));
        colours.setColor(QPalette::Text, QColor(20, 20, 120));
        QApplication::setPalette(colours);
    }
    ~ApplicationPalette() { QApplication::setPalette(m_before); }
    // Not copyable, so the saved palette is restored exactly once.
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

private:
    QPalette m_before;
};

// The entry list shows its marking only while it has the focus; the directory tree keeps its
// highlight. Neither changes what is marked, and both hold after the palette changes.
struct MarkingCase {
    const char* name;
    bool entryList; // else the directory tree
    bool shownWithoutFocus;
    bool paletteChanged;
};

class MarkingShown : public EntryListTest, public ::testing::WithParamInterface<MarkingCase> {};

TEST_P(MarkingShown, WithTheFocusAndWithout)
{
    const MarkingCase& c = GetParam();
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->AppendEntry(data + "/b.txt", false);
    ZipForm->SetMarked(1, true);
    // The palette is changed only in the cases that ask for it; the destructor restores it when
    // the test ends.
    std::optional<ApplicationPalette> palette;
    if (c.paletteChanged)
        palette.emplace();
    ZipForm->show();
    QApplication::setActiveWindow(ZipForm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(ZipForm));
    QAbstractItemView* view = c.entryList ? static_cast<QAbstractItemView*>(ZipForm->ZipListView)
                                          : ZipForm->DirTree1;
    // Clipped to the viewport, so the pixel loops never read outside the grabbed image.
    const QRect row =
        (c.entryList ? ZipForm->ZipListView->visualItemRect(ZipForm->ZipListView->item(1))
                     : ZipForm->DirTree1->visualItemRect(ZipForm->DirTree1->currentItem()))
            .intersected(view->viewport()->rect());
    ASSERT_FALSE(row.isEmpty());
    // More than a quarter of the row's pixels in the highlight colour counts as painted marked: a
    // 200 by 20 row needs over 1000.
    const int quarter = row.width() * row.height() / 4;
    const QString folder = ZipForm->DirTree1->SelectedPath();
    ASSERT_EQ(folder, data + "/");

    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_GT(highlightedPixels(view, row), quarter);

    ZipForm->FileName->setFocus();
    ASSERT_TRUE(ZipForm->FileName->hasFocus());
    // The directory tree keeps its highlight without the focus, while the entry list shows none.
    if (c.shownWithoutFocus) {
        EXPECT_GT(highlightedPixels(view, row), quarter);
    } else {
        EXPECT_EQ(highlightedPixels(view, row), 0);
        // Painted exactly as when it is not marked: background, text and icon.
        const QImage marked = view->viewport()->grab().toImage();
        ZipForm->SetMarked(1, false);
        // Unmarking must leave every pixel unchanged, so no trace of the marking is painted
        // without the focus.
        EXPECT_EQ(view->viewport()->grab().toImage(), marked);
        ZipForm->SetMarked(1, true);
        // Changing the marking does not take the focus away from the name edit.
        EXPECT_TRUE(ZipForm->FileName->hasFocus());
    }
    EXPECT_FALSE(ZipForm->IsMarked(0));
    EXPECT_TRUE(ZipForm->IsMarked(1));
    EXPECT_TRUE(ZipForm->FileDelete->isEnabled());
    EXPECT_EQ(ZipForm->DirTree1->SelectedPath(), folder);
    ZipForm->hide();
}

// googletest prints parameters through this function, so a failure names its case.
void PrintTo(const MarkingCase& c, std::ostream* os) { *os << c.name; }

const MarkingCase kMarkingCases[] = {
    {"EntryList", true, false, false},
    {"EntryListAfterPaletteChange", true, false, true},
    {"DirectoryTree", false, true, false},
    {"DirectoryTreeAfterPaletteChange", false, true, true},
};

// The case name becomes the test name suffix, for example
// "EntryList/MarkingShown.WithTheFocusAndWithout/DirectoryTree".
INSTANTIATE_TEST_SUITE_P(EntryList, MarkingShown, ::testing::ValuesIn(kMarkingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryListTest, EditingACaptionKeepsThePath)
{
    ZipForm->AppendEntry(data + "/a.txt", false);
    // Changing a row's caption leaves the stored path in LBFiles untouched.
    ZipForm->ZipListView->item(0)->setText("renamed");
    EXPECT_EQ(ZipForm->LBFiles[0], data + "/a.txt");
}

} // namespace
