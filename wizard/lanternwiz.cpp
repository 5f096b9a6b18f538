/*
 * Builds the wizard window and fills it before it is shown. The constructor sets up the generated
 * form, copies its control pointers into the public fields and keeps the command line without the
 * program path. FormCreate then reads the interface and stub languages from the settings list,
 * loads the texts, fills the stub language list and takes the ZIP from the command line or the
 * open dialog. A cancelled dialog sets QuitRequested and returns early. Previous and Next move
 * through the stacked pages, and ShowPageState then sets the buttons and the focus.
 */
#include "lanternwiz.h"

#include "ui_lanternwiz.h"

#include "application.h"
#include "dictionary.h"
#include "filedialogs.h"
#include "longpath.h"
#include "memolimit.h"
#include "multilingual.h"
#include "optionblock.h"
#include "sysutils.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLayout>

#include <limits>

// Filled by main's createForm and deleted there after the message loop.
TZipForm* ZipForm = nullptr;

namespace {

// The window's size in the layout; the platform font may need more, never less.
constexpr int kClientWidth = 470;
constexpr int kClientHeight = 317;
// The memo's limit, a line break counting as CR LF.
constexpr int kMessageMaxLength = 255;

} // namespace

// FileName is overwritten even on cancel, so a cancelled browse clears any earlier choice and
// returns false.
bool TOpenDialog::Execute(QWidget* owner)
{
    // No title of its own: the system's default title.
    FileName = BrowseForOpenFile(owner, QString(), Filter);
    return !FileName.isEmpty();
}

TZipForm::TZipForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_ui(std::make_unique<Ui::TZipForm>())
{
    // The picture and glyphs are compiled into this library; a static library needs them named.
    Q_INIT_RESOURCE(lanternwiz);
    m_ui->setupUi(this);
    bindControls();
    // Lifts the line edits' default length cap, so lengths are checked only at Finish, against the
    // option block.
    for (QLineEdit* edit : {edtTitle, edtMsgTitle, edtDefaultFolder, edtCommand, edtParameter})
        edit->setMaxLength(std::numeric_limits<int>::max());
    LimitMemoLength(memMsg, kMessageMaxLength);
    QFont larger = lblZipMsg->font();
    larger.setPointSizeF(larger.pointSizeF() + 1);
    lblZipMsg->setFont(larger);
    Notebook1->setCurrentIndex(0);
    // Page 0 has no control of its own: the focus starts on Finish, so Enter finishes rather than
    // pressing Cancel, the first button.
    ButtonOK->setFocus();
    // Only the starting size: fitToTexts may grow it once the dictionary texts are in place.
    setFixedSize(kClientWidth, kClientHeight);
    RefreshTextsOnShow(this);
    connectHandlers();
    const QStringList arguments = QCoreApplication::arguments();
    // Drops the program path; FormCreate uses only the first remaining argument, as the ZIP.
    CommandLine = arguments.mid(1);
}

TZipForm::~TZipForm() = default;

// Must run right after setupUi: every later step and handler reaches the controls through these
// fields.
void TZipForm::bindControls()
{
    Ui::TZipForm& ui = *m_ui;
    Wizard1 = ui.Wizard1;
    Panel1 = ui.Panel1;
    Panel2 = ui.Panel2;
    Panel3 = ui.Panel3;
    Panel4 = ui.Panel4;
    Bevel1 = ui.Bevel1;
    Button2 = ui.Button2;
    butPrevious = ui.butPrevious;
    butNext = ui.butNext;
    ButtonOK = ui.ButtonOK;
    Notebook1 = ui.Notebook1;
    lblZipMsg = ui.lblZipMsg;
    WsLabel3 = ui.WsLabel3;
    WsLabel2 = ui.WsLabel2;
    CBSFXLanguage = ui.CBSFXLanguage;
    WsLabel1 = ui.WsLabel1;
    edtTitle = ui.edtTitle;
    WsLabel4 = ui.WsLabel4;
    WsLabel5 = ui.WsLabel5;
    edtMsgTitle = ui.edtMsgTitle;
    WsLabel6 = ui.WsLabel6;
    memMsg = ui.memMsg;
    WsLabel7 = ui.WsLabel7;
    edtDefaultFolder = ui.edtDefaultFolder;
    WsLabel8 = ui.WsLabel8;
    CBNoInteraction = ui.CBNoInteraction;
    WsLabel9 = ui.WsLabel9;
    edtCommand = ui.edtCommand;
    WsLabel10 = ui.WsLabel10;
    edtParameter = ui.edtParameter;
}

void TZipForm::connectHandlers()
{
    // Both buttons share one handler, which tells them apart by the pointer it is passed.
    for (QPushButton* button : {butPrevious, butNext})
        connect(button, &QPushButton::clicked, this,
                [this, button] { guarded([this, button] { butNextClick(button); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(ButtonOK, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonOKClick(); }); });
}

void TZipForm::FormCreate()
{
    ProgramFolder =
        QString::fromStdString(FolderPart(Application::programFile().toStdString()));
    DictionaryLoad.setFileName(ProgramFolder + QLatin1Char('/') + DictionaryLoad.fileName());
    // Both default to 1 when the settings list is empty. Item 0 holds the interface language and
    // item 2 the stub language; item 1 is skipped. For example, {"3","x","2"} gives interface 3
    // and stub 2.
    InterfaceLanguage = 1;
    StubLanguage = 1;
    RegListBox.LoadItems();
    const QStringList& items = RegListBox.Items;
    if (items.size() >= 1) {
        InterfaceLanguage = StrToInt(items[0].toStdString());
        if (items.size() > 2)
            StubLanguage = StrToInt(items[2].toStdString());
    }
    // Only the low 16 bits reach the dictionary.
    Dictionary().SetLanguage(static_cast<std::uint16_t>(InterfaceLanguage & 0xFFFF));
    RefreshFormTexts(this);
    setWindowTitle(Txt(55));
    fitToTexts();
    CBSFXLanguage->clear();
    // Text 999 holds the number of languages, and texts 1000 to 999+count hold their names, in
    // list order.
    const int count = StrToInt(Txt(999).toStdString());
    for (int k = 1; k <= count; ++k)
        CBSFXLanguage->addItem(Txt(999 + k));
    const int index = StubLanguage - 1;
    // Stub language 1 selects item 0. A value outside the list selects none (-1), which Finish
    // reports.
    CBSFXLanguage->setCurrentIndex(index >= 0 && index < CBSFXLanguage->count() ? index : -1);

    QString fileName;
    // A cancel returns before ArchivePath or the message is set; main then skips the message loop.
    if (CommandLine.isEmpty()) {
        if (!OpenDialog.Execute(this)) {
            QuitRequested = true;
            return;
        }
        fileName = OpenDialog.FileName;
    } else {
        fileName = CommandLine.first();
    }
    // A relative name is resolved against the current folder, and "." and ".." parts are removed.
    // A non-empty long form then replaces the path.
    ArchivePath = QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
    const std::string longPath = LongPathOf(ArchivePath.toStdString());
    if (!longPath.empty())
        ArchivePath = QString::fromStdString(longPath);
    MessageFormat = Txt(56);
    lblZipMsg->setText(
        FormatText(MessageFormat, {QString::fromStdString(FileNamePart(ArchivePath.toStdString()))}));
    // The message now holds the file name, which can widen or heighten the layout.
    fitToTexts();
}

void TZipForm::fitToTexts()
{
    // The platform's font is wider than the layout's: the window grows where a text needs it.
    layout()->activate();
    // The window never gets smaller than the layout size. With a wrapping label, the height is
    // computed for that width, otherwise the minimum height is used.
    const int width = std::max(kClientWidth, layout()->minimumSize().width());
    const int height =
        std::max(kClientHeight, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                              : layout()->minimumSize().height());
    setFixedSize(width, height);
}

void TZipForm::butNextClick(QObject* Sender)
{
    int page = Notebook1->currentIndex();
    if (Sender == butNext)
        ++page;
    else if (Sender == butPrevious)
        --page;
    // A move past either end is ignored, but the buttons and focus are still refreshed.
    if (page >= 0 && page < Notebook1->count())
        Notebook1->setCurrentIndex(page);
    ShowPageState();
}

void TZipForm::ShowPageState()
{
    const int page = Notebook1->currentIndex();
    butPrevious->setEnabled(page > 0);
    butNext->setEnabled(page < Notebook1->count() - 1);
    // One entry per page, by index. Page 0's null entry leaves the focus where it is, and pages
    // past the sixth get no focus change.
    QWidget* const focusTargets[] = {nullptr,     CBSFXLanguage,    edtTitle,
                                     edtMsgTitle, edtDefaultFolder, edtCommand};
    if (page >= 0 && page < 6 && focusTargets[page])
        focusTargets[page]->setFocus();
}

void TZipForm::Button2Click() { close(); }

void TZipForm::keyPressEvent(QKeyEvent* event)
{
    // No button answers Escape; Enter presses the focused button, else Finish (QDialog's default).
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZipForm::closeEvent(QCloseEvent* event)
{
    // Closing writes nothing: the settings list is only read here.
    event->accept();
    // Only the main form tells the application that it closed.
    if (Application::instance().mainForm() == this)
        Application::instance().mainFormClosed();
}
