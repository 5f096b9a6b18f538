/*
 * Tests TDirTree, the folder tree. SelectedPath reports the selected folder with a trailing slash,
 * or "?" when nothing is selected. A start folder that is missing or is a file falls back to the
 * current folder. Change is emitted on every selection change, and folders are listed in byte
 * order while files and dangling links are left out. A branch is read from disk only when it is
 * opened and is read again when reopened. Each test builds its folders in a fresh ScratchFolder,
 * so the disk contents it checks against are known.
 */
#include "controls_testutil.h"
#include "dirtree.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Returns the column-0 captions of the item's direct children in display order, and an empty list
// for a branch that has not been read.
QStringList ChildNames(const QTreeWidgetItem* item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names.append(item->child(i)->text(0));
    return names;
}

TEST(DirTree, SelectedPathEndsWithSlashAndIsQuestionMarkWithoutSelection)
{
    ScratchFolder scratch;
    scratch.makeFolder("Data/deeper");
    struct Case {
        QString select;
        QString expected;
    };
    // Covers the root, a missing slash being added, an existing slash being kept, and "." and ".."
    // being resolved: "Data/./deeper/.." gives "Data/".
    const Case cases[] = {
        {"/", "/"},
        {scratch.at("Data"), scratch.at("Data/")},
        {scratch.at("Data/deeper/"), scratch.at("Data/deeper/")},
        {scratch.at("Data/./deeper/.."), scratch.at("Data/")},
    };
    for (const Case& c : cases) {
        // A fresh tree in each case, so the "?" check before the first selection holds every time.
        TDirTree tree;
        EXPECT_EQ(tree.SelectedPath(), "?") << "nothing selected before the first selection";
        tree.setInitialDirectory(c.select);
        EXPECT_EQ(tree.SelectedPath(), c.expected) << c.select.toStdString();
        tree.clearSelection();
        EXPECT_EQ(tree.SelectedPath(), "?");
    }
}

TEST(DirTree, MissingInitialDirectoryFallsBackToCurrentFolder)
{
    ScratchFolder scratch;
    scratch.makeFolder("here");
    scratch.makeFile("plain.txt");
    ASSERT_TRUE(QDir::setCurrent(scratch.at("here")));
    // A name that was never created, a regular file, and a drive-letter path: each must end up on
    // the current folder.
    const QString missingFolders[] = {scratch.at("nothing"), scratch.at("plain.txt"), "c:\\"};
    for (const QString& missing : missingFolders) {
        TDirTree tree;
        tree.setInitialDirectory(missing);
        EXPECT_EQ(tree.SelectedPath(), scratch.at("here/")) << missing.toStdString();
    }
}

TEST(DirTree, ChangeIsRaisedForEverySelectionChange)
{
    ScratchFolder scratch;
    scratch.makeFolder("a");
    scratch.makeFolder("b");
    TDirTree tree;
    QStringList seen;
    // The lambda reads SelectedPath while the signal runs, so each list entry is the state that
    // emission saw.
    QObject::connect(&tree, &TDirTree::Change, [&] { seen.append(tree.SelectedPath()); });
    tree.setInitialDirectory(scratch.at("a"));
    tree.setInitialDirectory(scratch.at("b"));
    tree.clearSelection();
    // Exactly three emissions, in order: the two selections and the clearing.
    EXPECT_EQ(seen, QStringList({scratch.at("a/"), scratch.at("b/"), "?"}));
}

TEST(DirTree, ListsEveryFolderNoFilesInByteOrder)
{
    ScratchFolder scratch;
    // Upper and lower case, a space and a leading dot, to pin the sort order and show that hidden
    // folders are listed.
    for (const char* folder : {"top/b", "top/B", "top/.hidden", "top/a b", "target"})
        scratch.makeFolder(folder);
    scratch.makeFile("top/file.txt");
    scratch.makeFile("top/.dotfile");
    ASSERT_TRUE(QFile::link(scratch.at("target"), scratch.at("top/link")));
    // "gone" is never created, so this link dangles and must not be listed.
    ASSERT_TRUE(QFile::link(scratch.at("gone"), scratch.at("top/dangling")));

    TDirTree tree;
    tree.setInitialDirectory(scratch.at("top"));
    QTreeWidgetItem* top = tree.currentItem();
    ASSERT_NE(top, nullptr);
    tree.expandItem(top);
    // Byte order puts "." before upper case and upper case before lower case, and "a b" before
    // "b". The link to a folder is listed; the files and the dangling link are not.
    EXPECT_EQ(ChildNames(top), QStringList({".hidden", "B", "a b", "b", "link"}));
}

TEST(DirTree, BranchesAreReadWhenOpenedAndReadAgainWhenReopened)
{
    ScratchFolder scratch;
    scratch.makeFolder("parent/first/below");
    TDirTree tree;
    tree.setInitialDirectory(scratch.at("parent"));
    QTreeWidgetItem* parent = tree.currentItem();
    ASSERT_NE(parent, nullptr);
    // Selecting a folder does not read its children, but the expand indicator is still shown so
    // the user can open it.
    EXPECT_EQ(parent->childCount(), 0) << "an unopened branch is not read";
    EXPECT_EQ(parent->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    tree.expandItem(parent);
    EXPECT_EQ(ChildNames(parent), QStringList({"first"}));

    scratch.makeFolder("parent/second");
    ASSERT_TRUE(QDir(scratch.at("parent/first/below")).removeRecursively());
    ASSERT_TRUE(QDir(scratch.at("parent/first")).removeRecursively());
    // Collapsing and expanding again must read the disk anew: "first" has gone and "second" has
    // appeared.
    tree.collapseItem(parent);
    tree.expandItem(parent);
    EXPECT_EQ(ChildNames(parent), QStringList({"second"}));
}

TEST(DirTree, FolderCreatedAfterItsBranchWasReadCanBeSelected)
{
    ScratchFolder scratch;
    scratch.makeFolder("parent/old");
    TDirTree tree;
    tree.setInitialDirectory(scratch.at("parent/old"));
    scratch.makeFolder("parent/new");
    // The parent branch was read while "new" did not exist yet. Selecting "new" must still find
    // it, and the branch then holds both folders in order.
    tree.setInitialDirectory(scratch.at("parent/new"));
    EXPECT_EQ(tree.SelectedPath(), scratch.at("parent/new/"));
    EXPECT_EQ(ChildNames(tree.currentItem()->parent()), QStringList({"new", "old"}));
}

TEST(DirTree, IsReadOnlyAndTakesNoDrops)
{
    TDirTree tree;
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(tree.acceptDrops());
    // Drags out of the tree are allowed while drops into it are refused.
    EXPECT_TRUE(tree.dragEnabled());
    const QPalette colours = tree.palette();
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight),
              colours.color(QPalette::Active, QPalette::Highlight))
        << "the selection stays highlighted without the focus";
}

TEST(DirTree, DragCarriesTheFolderPressedOn)
{
    ScratchFolder scratch;
    scratch.makeFolder("one");
    scratch.makeFolder("two");
    TDirTree tree;
    tree.resize(400, 600);
    tree.show();
    tree.setInitialDirectory(scratch.at("one"));
    // child(1) is "two" only because byte order puts "one" first under the scratch root; the
    // ASSERT guards that assumption.
    QTreeWidgetItem* two = tree.currentItem()->parent()->child(1);
    ASSERT_EQ(two->text(0), "two");
    // Scrolling first ensures the item's rectangle lies inside the viewport, so the press lands on
    // it.
    tree.scrollToItem(two);
    const QPoint at = tree.visualItemRect(two).center();
    // A press alone, with no move or release, is enough to change the selection.
    QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &press);
    EXPECT_EQ(tree.SelectedPath(), scratch.at("two/"));

    const std::unique_ptr<InternalDragData> data = tree.DragData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(InternalDragSource(data.get()), &tree);
    EXPECT_TRUE(IsInternalDrag(data.get()));
    EXPECT_EQ(data->paths(), QStringList({scratch.at("two/")}));
    EXPECT_EQ(QString::fromUtf8(data->data(kInternalDragFormat)), scratch.at("two/"));
    // The drag carries its paths only in the program's own format and as paths(), so a file-drop
    // handler does not treat it as a drop from outside.
    EXPECT_FALSE(data->hasUrls()) << "an internal drag must not look like a shell drop";

    tree.clearSelection();
    // With nothing selected there is nothing to drag, and DragData returns null.
    EXPECT_EQ(tree.DragData(), nullptr);
}

} // namespace
