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
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Sends a drag enter, a move and a drop to a control, as Qt does during a real drag.
bool dropOnto(QWidget* target, QMimeData* data)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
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
    data->setText(paths.join('\n'));
    return data;
}

struct Row {
    QString path;
    int image;
};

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
    std::unique_ptr<QuillboxWindows> windows;
};

TEST_F(EntryListTest, FileListFollowsTheTree)
{
    EXPECT_EQ(ZipForm->FileList->count(), 3); // no dot-files, no folders
    EXPECT_EQ(QDir::currentPath(), data);
    // A folder removed after it was chosen empties the list without a message.
    QDir().mkpath(data + "/gone");
    ZipForm->DirTree1->setInitialDirectory(data + "/gone");
    QDir(data + "/gone").removeRecursively();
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
    auto* drag = new InternalDragData(ZipForm->FileList, {});
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag));
    delete drag;
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path, data + "/a.txt");
    EXPECT_EQ(r[1].path, data + "/c.txt");
    EXPECT_EQ(r[0].image, 0);
    EXPECT_EQ(ZipForm->ShownTargetPath(), data + "/report.zip");
    EXPECT_TRUE(ZipForm->ButtonOK->isEnabled());
}

TEST_F(EntryListTest, DragOfFoldersFromTheTree)
{
    ZipForm->DirTree1->setInitialDirectory(data + "/sub");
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
    EXPECT_EQ(ZipForm->TargetFolder, "/");
}

TEST_F(EntryListTest, DragWithNothingMarkedStillMovesTheTargetToTheLastEntry)
{
    ZipForm->AppendEntry("/elsewhere/x.txt", false);
    ZipForm->TargetFolder = data + "/";
    std::unique_ptr<QMimeData> drag(new InternalDragData(ZipForm->FileList, {}));
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(), drag.get()));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(ZipForm->TargetFolder, "/elsewhere/");
}

TEST_F(EntryListTest, ShellDropsOnTheListAndOnTheNameEdit)
{
    ZipForm->FileName->setText("name");
    ASSERT_TRUE(dropOnto(ZipForm->ZipListView->viewport(),
                         shellDrop({data + "/b.txt", data + "/sub"})));
    ASSERT_TRUE(dropOnto(ZipForm->FileName, shellDrop({data + "/a.txt", data + "/a.txt"})));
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
    ZipForm->LBPasswords = {"p0", "p1", "", "p3", "p4"};
    ZipForm->SetMarked(1, true);
    ZipForm->SetMarked(3, true);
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
    const Case cases[] = {
        {"OneRowNothingMarked", 1, {""}, {}, true, false, true, false},
        {"OneRowMarked", 1, {""}, {0}, true, false, true, true},
        {"PasswordOnUnmarkedRow", 3, {"", "", "secret"}, {0}, true, true, true, true},
        {"PasswordsAllEmpty", 2, {"", ""}, {}, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipForm->MarkAllEntries();
        ZipForm->DeleteMarkedEntries();
        for (int i = 0; i < c.rows; ++i)
            ZipForm->AppendEntry(QString("/e%1").arg(i), false);
        ZipForm->LBPasswords = c.passwords;
        for (int i : c.marked)
            ZipForm->SetMarked(i, true);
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

TEST_F(EntryListTest, EditingACaptionKeepsThePath)
{
    ZipForm->AppendEntry(data + "/a.txt", false);
    ZipForm->ZipListView->item(0)->setText("renamed");
    EXPECT_EQ(ZipForm->LBFiles[0], data + "/a.txt");
}

} // namespace
