#include "filelistbox.h"

#include "dictionary.h"
#include "exceptions.h"
#include "folderreading.h"
#include "sysutils.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <cerrno>
#include <string>

#include <unistd.h>

namespace {

// The list's order of names in the language of that locale, without regard to case. Qt's
// collator on ICU takes its order from the locale given, never from the process's LC_COLLATE.
QCollator FileListCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Puts names in the order the list shows them: as the collator orders them; names it holds alike
// (they differ only in case, say) by the bytes of their UTF-8 form, so "B.txt" comes before
// "b.txt" whatever order the folder gave. One collator serves every comparison: making one reads
// the language's tables.
void SortFileNames(QStringList& names, const QCollator& collator)
{
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        if (order != 0)
            return order < 0;
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
}

} // namespace

TFileListBox::TFileListBox(QWidget* parent)
    : QListWidget(parent),
      m_collator(FileListCollator(Dictionary().LanguageLocale(Dictionary().ActiveLanguage())))
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    setSortingEnabled(false);
    connect(&Dictionary().watch(), &LanguageWatch::languageChanged, this,
            &TFileListBox::followLanguage);
}

void TFileListBox::followLanguage()
{
    const QLocale locale = Dictionary().LanguageLocale(Dictionary().ActiveLanguage());
    if (locale == m_collator.locale())
        return;
    m_collator = FileListCollator(locale);
    QStringList names;
    QSet<QString> marked;
    for (int i = 0; i < count(); ++i) {
        names.append(itemName(i));
        if (isMarked(i))
            marked.insert(itemName(i));
    }
    const QString current = currentItem() ? currentItem()->text() : QString();
    SortFileNames(names, m_collator);
    fill(names);
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == current)
            setCurrentItem(item(i), QItemSelectionModel::NoUpdate);
        item(i)->setSelected(marked.contains(item(i)->text()));
    }
}

void TFileListBox::setDirectory(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    // Listing first: when it fails, nothing has changed yet.
    const FolderListing listing = ListFolder(path, FolderEntryKind::OrdinaryFile);
    if (listing.error != 0)
        RaiseInOutError(listing.error);
    if (::chdir(QFile::encodeName(path).constData()) != 0)
        RaiseInOutError(errno);

    QStringList names = listing.names;
    SortFileNames(names, m_collator);
    m_directory = path;
    fill(names);
}

void TFileListBox::fill(const QStringList& names)
{
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString& name : names)
        addItem(new QListWidgetItem(icon, name));
}

void TFileListBox::clearList() { clear(); }

QString TFileListBox::itemName(int i) const { return item(i)->text(); }

bool TFileListBox::isMarked(int i) const { return item(i)->isSelected(); }

std::unique_ptr<InternalDragData> TFileListBox::DragData()
{
    const QString folder =
        m_directory.endsWith(QLatin1Char('/')) ? m_directory : m_directory + QLatin1Char('/');
    QStringList paths;
    for (int i = 0; i < count(); ++i) {
        if (isMarked(i))
            paths.append(folder + itemName(i));
    }
    if (paths.isEmpty())
        return nullptr;
    return std::make_unique<InternalDragData>(this, paths);
}

void TFileListBox::startDrag(Qt::DropActions /*supportedActions*/)
{
    std::unique_ptr<InternalDragData> data = DragData();
    if (data == nullptr)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
    drag->exec(Qt::CopyAction);
}
