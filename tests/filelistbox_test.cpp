/*
 * Tests for the file list: it shows only the plain files of a folder, sorts them by the
 * dictionary's active language whatever the process locale says, sorts again when the language
 * changes, and makes the folder it enters the process's current folder. A folder it cannot enter
 * raises EInOutError and leaves the list, its folder and the current folder unchanged. Drag data
 * carries the marked files in the shown order. ScratchFolder gives each test its own folder.
 * DictionaryLanguages fills the global dictionary for one test and clears it afterwards, so it
 * must exist before SetLanguage is called.
 */
#include "controls_testutil.h"
#include "dictionary.h"
#include "exceptions.h"
#include "filelistbox.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the names row by row, so comparing them checks the order as well as which names are shown.
QStringList Names(const TFileListBox& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names.append(list.itemName(i));
    return names;
}

// Folder with files of every kind the list must tell apart.
void FillMixedFolder(const ScratchFolder& scratch)
{
    // "B.txt" beside "b.txt" checks how names alike but for case are ordered. A dot name and a
    // file inside a subfolder must not show.
    for (const char* file : {"b.txt", "a.txt", "B.txt", ".hidden", "sub/inner.txt", "zz"})
        scratch.makeFile(file);
    scratch.makeFolder("folder");
    // A link to a plain file counts as a file. The dangling link, the link to a folder and the
    // pipe must all be left out.
    ASSERT_TRUE(QFile::link(scratch.at("a.txt"), scratch.at("link-to-a")));
    ASSERT_TRUE(QFile::link(scratch.at("missing"), scratch.at("dangling")));
    ASSERT_TRUE(QFile::link(scratch.at("folder"), scratch.at("link-to-folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(scratch.at("pipe")).constData(), 0600), 0);
}

TEST(FileListBox, ShowsOrdinaryFilesWithoutDotNamesSortedByName)
{
    ScratchFolder scratch;
    // Made before FillMixedFolder, so that "sub/inner.txt" has a folder to go into.
    scratch.makeFolder("sub");
    FillMixedFolder(scratch);
    TFileListBox list;
    list.setDirectory(scratch.path());
    // Case is ignored first and bytes break ties, so "B.txt" (0x42) comes before "b.txt" (0x62).
    // The folders, the dot name, the dangling link and the pipe are absent.
    EXPECT_EQ(Names(list), QStringList({"a.txt", "B.txt", "b.txt", "link-to-a", "zz"}));
    EXPECT_EQ(list.Directory(), scratch.path());
}

// The interface languages of a dictionary, by the names it gives them (texts 1000 onward), in
// the global dictionary for the life of the object.
class DictionaryLanguages {
public:
    // The first line holds "1" and then one "one" per language. Row 1000+i repeats names[i] in
    // every language column, so a language reads the same name whichever language is active. For
    // {"English","Deutsch"} the text is
    // "1\tone\tone\n1000\tEnglish\tEnglish\n1001\tDeutsch\tDeutsch\n".
    explicit DictionaryLanguages(const QStringList& names)
    {
        QString text = QStringLiteral("1");
        for (int i = 0; i < names.size(); ++i)
            text += QStringLiteral("\tone");
        text += QLatin1Char('\n');
        for (int i = 0; i < names.size(); ++i)
            text += QStringLiteral("%1\t%2\n").arg(1000 + i).arg(
                QStringList(names.size(), names[i]).join(QLatin1Char('\t')));
        Dictionary().loadFromText(text);
    }
    // Clears the global dictionary, so later tests do not inherit these languages.
    ~DictionaryLanguages() { Dictionary().clear(); }
    // Not copyable: a copy would clear the shared dictionary a second time.
    DictionaryLanguages(const DictionaryLanguages&) = delete;
    DictionaryLanguages& operator=(const DictionaryLanguages&) = delete;
};

// Names in the order the list must show them, created in another order.
struct SortCase {
    const char* what;
    QStringList shown;
};

// As English and German order names, whatever order the process's own locale (LC_COLLATE) would
// give: accented letters beside the plain ones, case ignored.
class FileListBoxInALanguage : public ::testing::TestWithParam<int> {};

TEST_P(FileListBoxInALanguage, SortsNamesAsTheLanguageDoesWithoutRegardToCase)
{
    const DictionaryLanguages languages({"English", "Deutsch"});
    // Parameter 1 or 2 is the language number, in the order the names were given above.
    Dictionary().SetLanguage(static_cast<std::uint16_t>(GetParam()));
    ASSERT_EQ(Dictionary().ActiveLanguage(), GetParam());
    // The caller's collation is saved so it can be restored at the end. Under "C", a list that
    // used the process locale would put "Zebra.txt" before "ä.txt", whose UTF-8 lead byte is 0xC3,
    // so only the list's own collation can pass.
    const std::string collation = ::setlocale(LC_COLLATE, nullptr);
    ::setlocale(LC_COLLATE, "C"); // byte order, were the process's locale asked

    // Each list is the expected shown order. In the same-case row, "README" < "Readme" < "readme"
    // follows the bytes 'E' (0x45) < 'e' (0x65).
    const SortCase cases[] = {
        {"accented letters beside the plain ones",
         {"ä.txt", "Äpfel.txt", "u.txt", "ü.txt", "Zebra.txt"}},
        {"é beside e, ß as ss", {"cafe.txt", "café.txt", "Cafe2.txt", "cafeteria.txt",
                                 "élan.txt", "epsilon.txt", "Strasbourg.txt", "Strasse.txt",
                                 "Straße.txt", "Strast.txt"}},
        {"letters of both cases", {"a.txt", "B.txt", "c.txt"}},
        {"names alike but for case, by their bytes", {"README", "Readme", "readme"}},
        {"accented names alike but for case", {"ÖL", "Öl", "öl"}},
        {"a prefix first", {"data", "Data.bak", "data.txt", "DATA2"}},
        {"signs, digits, then letters", {"_x", "10.txt", "9.txt", "a1", "A10", "a2", "b"}},
        {"Latin, Greek, Cyrillic", {"alpha", "Αλφα", "βήτα", "Γάμμα", "БУКВА", "буква2", "Вода"}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // Files are created last to first, so the shown order cannot simply come from the creation
        // order.
        for (auto name = c.shown.crbegin(); name != c.shown.crend(); ++name)
            scratch.makeFile(*name);
        // A new list for each case, reading its own scratch folder.
        TFileListBox list;
        list.setDirectory(scratch.path());
        EXPECT_EQ(Names(list), c.shown);
    }
    ::setlocale(LC_COLLATE, collation.c_str());
}

// Test names read "English" for 1 and "German" for 2.
INSTANTIATE_TEST_SUITE_P(FileListBox, FileListBoxInALanguage, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return std::string(info.param == 1 ? "English" : "German");
                         });

// Each language sorts as the language Qt knows by the name the dictionary gives it, in English or
// in its own tongue; a name Qt does not know sorts as English does.
TEST(FileListBox, TakesTheOrderOfTheLanguageTheDictionaryNames)
{
    // Rows 1 to 4 name English, Swedish in its own tongue, Swedish in English, and a name Qt knows
    // no language by.
    const DictionaryLanguages languages({"English", "svenska", "Swedish", "Klingon"});
    const QStringList english = {"ä.txt", "Äpfel.txt", "Öl.txt", "oz.txt", "Zebra.txt"};
    // In Swedish, ä and Ö sort after z. In English they sit beside a and o.
    const QStringList swedish = {"oz.txt", "Zebra.txt", "ä.txt", "Äpfel.txt", "Öl.txt"};
    // Both names for Swedish give the Swedish order. The unknown name falls back to English.
    const QStringList shownIn[] = {english, swedish, swedish, english};
    ScratchFolder scratch;
    for (const QString& name : english)
        scratch.makeFile(name);
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        Dictionary().SetLanguage(static_cast<std::uint16_t>(language));
        // A fresh list for each language, built after the language is set.
        TFileListBox list;
        list.setDirectory(scratch.path());
        EXPECT_EQ(Names(list), shownIn[language - 1]);
    }
}

// A switch of the language while the list shows sorts it anew, the marks staying on their
// files; the folder is not read again.
TEST(FileListBox, SortsAnewWhenTheLanguageChanges)
{
    const DictionaryLanguages languages({"English", "Swedish"});
    ScratchFolder scratch;
    for (const char* file : {"b.txt", "ä.txt", "z.txt", "a.txt"})
        scratch.makeFile(file);
    TFileListBox list;
    list.setDirectory(scratch.path());
    ASSERT_EQ(Names(list), QStringList({"a.txt", "ä.txt", "b.txt", "z.txt"}));
    // Marks ä.txt (row 1) and z.txt (row 3) and makes z.txt current, so the test can check that
    // they follow their files.
    list.item(1)->setSelected(true);
    list.item(3)->setSelected(true);
    list.setCurrentRow(3);
    // With b.txt gone from disk, a list that read the folder again would lose it. The expected
    // names still hold it.
    ASSERT_TRUE(QFile::remove(scratch.at("b.txt")));

    Dictionary().SetLanguage(2);
    // Swedish moves ä.txt behind z.txt.
    EXPECT_EQ(Names(list), QStringList({"a.txt", "b.txt", "z.txt", "ä.txt"}));
    std::vector<bool> marked;
    for (int i = 0; i < list.count(); ++i)
        marked.push_back(list.isMarked(i));
    // The marks have moved with their files: z.txt is now at row 2 and ä.txt at row 3. The current
    // row follows z.txt to row 2.
    EXPECT_EQ(marked, std::vector<bool>({false, false, true, true}));
    EXPECT_EQ(list.currentRow(), 2);

    // Switching back restores the English order without reading the folder.
    Dictionary().SetLanguage(1);
    EXPECT_EQ(Names(list), QStringList({"a.txt", "ä.txt", "b.txt", "z.txt"}));
}

TEST(FileListBox, EnteredFolderBecomesCurrentFolder)
{
    ScratchFolder scratch;
    scratch.makeFolder("one/two");
    scratch.makeFile("one/two/f");
    // A relative path only has meaning once the current folder is set.
    ASSERT_TRUE(QDir::setCurrent(scratch.path()));
    TFileListBox list;
    list.setDirectory("one/two/"); // relative to the current folder
    // setDirectory changes the process's current folder. Directory() then gives the absolute path
    // without the trailing slash.
    EXPECT_EQ(QDir::currentPath(), scratch.at("one/two"));
    EXPECT_EQ(list.Directory(), scratch.at("one/two"));
    EXPECT_EQ(Names(list), QStringList({"f"}));
}

struct FailureCase {
    const char* what;
    QString (*folder)(const ScratchFolder&);
};

TEST(FileListBox, FolderThatCannotBeEnteredRaisesAndChangesNothing)
{
    // Covers a missing path, a plain file, the text "?", and a path that runs through a file.
    const FailureCase cases[] = {
        {"a missing folder", [](const ScratchFolder& s) { return s.at("missing"); }},
        {"a file", [](const ScratchFolder& s) { return s.at("start/file"); }},
        {"the tree's nothing-selected text", [](const ScratchFolder&) { return QString("?"); }},
        {"a folder below a file", [](const ScratchFolder& s) { return s.at("start/file/x"); }},
    };
    for (const FailureCase& c : cases) {
        ScratchFolder scratch;
        scratch.makeFolder("start");
        scratch.makeFile("start/file");
        TFileListBox list;
        list.setDirectory(scratch.at("start"));
        // Each case first enters "start", so the checks below show that the failed call left that
        // state as it was.
        EXPECT_THROW(list.setDirectory(c.folder(scratch)), EInOutError) << c.what;
        EXPECT_EQ(QDir::currentPath(), scratch.at("start")) << c.what;
        EXPECT_EQ(Names(list), QStringList({"file"})) << c.what;
        EXPECT_EQ(list.Directory(), scratch.at("start")) << c.what;
    }
}

TEST(FileListBox, FolderWithoutPermissionRaisesAndChangesNothing)
{
    // Permission bits do not stop root, so these cases could not fail there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, every folder can be read and entered";
    struct Case {
        const char* what;
        mode_t mode;
    };
    // 0300 can be entered but not listed, 0600 can be listed but not entered, and 0000 allows
    // neither.
    const Case cases[] = {
        {"cannot be read", 0300},
        {"cannot be entered", 0600},
        {"neither", 0000},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        scratch.makeFile("f");
        scratch.makeFolder("locked");
        scratch.makeFile("locked/inside");
        // The mode is set back to 0700 at the end of each case, so the folder's contents can be
        // removed afterwards.
        ASSERT_EQ(::chmod(QFile::encodeName(scratch.at("locked")).constData(), c.mode), 0);
        TFileListBox list;
        list.setDirectory(scratch.path());
        // The list stays on the scratch folder, still showing only "f", and the current folder is
        // unchanged.
        EXPECT_THROW(list.setDirectory(scratch.at("locked")), EInOutError) << c.what;
        EXPECT_EQ(QDir::currentPath(), scratch.path()) << c.what;
        EXPECT_EQ(Names(list), QStringList({"f"})) << c.what;
        ::chmod(QFile::encodeName(scratch.at("locked")).constData(), 0700);
    }
}

TEST(FileListBox, ClearListEmptiesOnly)
{
    ScratchFolder scratch;
    scratch.makeFile("f");
    TFileListBox list;
    list.setDirectory(scratch.path());
    // clearList empties the rows but leaves the current folder where setDirectory put it.
    list.clearList();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(QDir::currentPath(), scratch.path());
}

TEST(FileListBox, DragCarriesTheShownOrder)
{
    ScratchFolder scratch;
    for (const char* file : {"B.txt", "a.txt", "c.txt", "D.txt"})
        scratch.makeFile(file);
    TFileListBox list;
    list.setDirectory(scratch.path());
    // Selects the first three shown rows: a.txt, B.txt and c.txt, not the order the files were
    // created in.
    for (int i : {0, 1, 2})
        list.item(i)->setSelected(true);
    const std::unique_ptr<InternalDragData> data = list.DragData();
    ASSERT_NE(data, nullptr);
    // Paths are full paths, in the sorted order of the rows.
    EXPECT_EQ(data->paths(),
              QStringList({scratch.at("a.txt"), scratch.at("B.txt"), scratch.at("c.txt")}));
}

TEST(FileListBox, DragCarriesMarkedFilesInListOrderAndPressKeepsMarking)
{
    ScratchFolder scratch;
    for (const char* file : {"a", "b", "c", "d"})
        scratch.makeFile(file);
    TFileListBox list;
    // The list is sized and shown, so visualItemRect gives a real rectangle to press in.
    list.resize(300, 300);
    list.show();
    list.setDirectory(scratch.path());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    // With no marks, DragData gives nullptr rather than empty drag data.
    EXPECT_EQ(list.DragData(), nullptr) << "nothing marked, nothing to drag";

    // Marked from the bottom up, to show below that the drag follows row order, not marking order.
    list.item(3)->setSelected(true);
    list.item(1)->setSelected(true);
    EXPECT_TRUE(list.isMarked(1));
    EXPECT_FALSE(list.isMarked(2));

    // Pressing on a marked file, as a drag starts, keeps the other marks.
    const QPoint at = list.visualItemRect(list.item(3)).center();
    // A plain left press at the centre of row 3, in viewport coordinates, with no modifier keys.
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    EXPECT_TRUE(list.isMarked(1));
    EXPECT_TRUE(list.isMarked(3));

    const std::unique_ptr<InternalDragData> data = list.DragData();
    ASSERT_NE(data, nullptr);
    // The drag data names this list as its source.
    EXPECT_EQ(InternalDragSource(data.get()), &list);
    EXPECT_EQ(data->paths(), QStringList({scratch.at("b"), scratch.at("d")}));
    // The list starts drags but takes none.
    EXPECT_FALSE(list.acceptDrops());
}

} // namespace
