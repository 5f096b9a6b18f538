/*
 * Builds the main window: a toolbar, a popup menu for the entry list, a vertical splitter with the
 * folder tree above the file list, and a right-hand panel holding the entry list and the target
 * area. The target area has the ZIP label, file name, move and SFX check boxes, the stub choice,
 * OK and Cancel. The constructor builds the widgets, then connects the command groups. FormCreate
 * reads three stored values (interface language, compression level, stub language) and applies the
 * translations; FormClose writes the same three values back in that order. Window activation and
 * closing reach their handlers through event and closeEvent, and each handler runs inside guarded.
 */
#include "quillmain.h"

#include "application.h"
#include "dictionary.h"
#include "dirlabel.h"
#include "dirtree.h"
#include "dropwatch.h"
#include "filelistbox.h"
#include "glyphs.h"
#include "hideselection.h"
#include "multilingual.h"
#include "settingsstore.h"
#include "sysutils.h"
#include "xtoolbar.h"
#include "zipmaster.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same widget, so creation and naming fit in one expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Each item starts with no text and disabled; its Tag property is the key MenuTranslator1 uses to
// fill in the text.
QAction* menuItem(QMenu* menu, const char* name, int tag)
{
    QAction* action = named(menu->addAction(QString()), name);
    action->setProperty("Tag", tag);
    action->setEnabled(false);
    return action;
}

} // namespace

TZipForm::TZipForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ZipForm"));
    setWindowTitle(QStringLiteral("Quillbox " QB_VERSION));
    setGeometry(193, 107, 636, 531);
    // Parented to the window, so the ZIP component lives exactly as long as the window does.
    ZipMaster1 = named(new TZipMaster(this), "ZipMaster1");
    buildToolbar();
    buildPopupMenu();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildLeftHalf();
    buildRightHalf();
    row->addWidget(SplitterWnd1, 1);
    row->addWidget(Panel2);
    setCentralWidget(central);
    connectEntryListCommands();
    // The tree selects its initial folder while the layout loads; the file list follows it and
    // makes it the current folder, which start-up then takes as the target folder.
    DirTree1->setInitialDirectory(QDir::currentPath());
    RefreshTextsOnShow(this);
    // The toolbar's saved dock state is restored only after the toolbar exists and its texts are
    // refreshed.
    XToolBar1->RestoreDockState();
    connectDialogCommands();
    connectSfxOptionsCommand();
    connectArchiveCommands();
}

TZipForm::~TZipForm() = default;

void TZipForm::buildToolbar()
{
    XToolBar1 = named(new TXToolBar(QStringLiteral("Toolbar"), this,
                                    QStringLiteral("Toolbar")),
                      "XToolBar1");
    XToolBar1->setIconSize(QSize(16, 16));
    struct Button {
        QToolButton** field;
        const char* name;
        const char* hint;
        bool enabled;
        QIcon glyph;
    };
    // Each row names the member that receives the button; only the four entry commands start
    // disabled, and the rest are always usable.
    const Button buttons[] = {
        {&TbbutPassword, "TbbutPassword", "password", false, QIcon(Glyphs::Padlock())},
        {&TbbutDelpwd, "TbbutDelpwd", "remove password", false, QIcon(Glyphs::Key())},
        {&TbbutMarkall, "TbbutMarkall", "mark all", false, QIcon(Glyphs::CheckMark())},
        {&TbbutDelete, "TbbutDelete", "delete", false, QIcon(Glyphs::Cross())},
        {&TbbutSfxOptions, "TbbutSfxOptions", "options for Windows-EXE files", true,
         QIcon(Glyphs::ExeOptions())},
        {&TbbutOptions, "TbbutOptions", "", true, Glyphs::OptionsIcon()},
        {&TbbutInfo, "TbbutInfo", "About Dialog", true, QIcon(Glyphs::Info())},
    };
    for (const Button& b : buttons) {
        auto* button = named(new QToolButton(XToolBar1), b.name);
        button->setAutoRaise(true);
        button->setIcon(b.glyph);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(23, 22);
        // These English hints stand until TranslateHints replaces them in FormCreate; TbbutOptions
        // has none until then.
        button->setToolTip(QLatin1String(b.hint));
        button->setEnabled(b.enabled);
        XToolBar1->addWidget(button);
        *b.field = button;
    }
}

void TZipForm::buildPopupMenu()
{
    FilePopup = named(new QMenu(this), "FilePopup");
    FilePassword = menuItem(FilePopup, "FilePassword", 1);
    FileDeletePassword = menuItem(FilePopup, "FileDeletePassword", 2);
    N1 = named(FilePopup->addSeparator(), "N1");
    SelectAll = menuItem(FilePopup, "SelectAll", 3);
    FileDelete = menuItem(FilePopup, "FileDelete", 4);
    MenuTranslator1 = std::make_unique<TMenuTranslator>(FilePopup);
    // Tags 1 to 4 map to string ids 7 to 10; for example, SelectAll with tag 3 gets text 9.
    for (int tag = 1; tag <= 4; ++tag)
        MenuTranslator1->addTranslation(tag, 6 + tag);
}

void TZipForm::buildLeftHalf()
{
    SplitterWnd1 = named(new QSplitter(Qt::Vertical), "SplitterWnd1");
    SplitterWnd1->setHandleWidth(3);
    Pane1 = named(new QWidget(SplitterWnd1), "Pane1");
    Pane2 = named(new QWidget(SplitterWnd1), "Pane2");
    DirTree1 = named(new TDirTree(Pane1), "DirTree1");
    FileList = named(new TFileListBox(Pane2), "FileList");
    // Each pane gets a layout without margins that holds its one control, so the control fills the
    // pane.
    for (auto [pane, control] : {std::pair<QWidget*, QWidget*>{Pane1, DirTree1}, {Pane2, FileList}}) {
        auto* layout = new QVBoxLayout(pane);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
    }
    SplitterWnd1->addWidget(Pane1);
    SplitterWnd1->addWidget(Pane2);
    // Starting sizes: 123 pixels for the tree and 344 for the file list.
    SplitterWnd1->setSizes({123, 344});
}

void TZipForm::buildRightHalf()
{
    Panel2 = named(new QWidget, "Panel2");
    Panel2->setMinimumWidth(296);
    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = named(new QWidget(Panel2), "Panel3");
    auto* heading = new QHBoxLayout(Panel3);
    heading->setContentsMargins(4, 2, 4, 2);
    WsLabel1 = named(new QLabel(Panel3), "WsLabel1");
    SetStringId(WsLabel1, 1);
    heading->addWidget(WsLabel1);
    column->addWidget(Panel3);

    Panel1 = named(new QWidget(Panel2), "Panel1");
    auto* listBox = new QVBoxLayout(Panel1);
    listBox->setContentsMargins(0, 0, 0, 0);
    ZipListView = named(new QListWidget(Panel1), "ZipListView");
    ZipListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ZipListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ZipListView->setEditTriggers(QAbstractItemView::SelectedClicked);
    ZipListView->setAcceptDrops(true);
    // A list view receives drops on its viewport, so the viewport must accept them as well as the
    // widget.
    ZipListView->viewport()->setAcceptDrops(true);
    ZipListView->setIconSize(QSize(16, 16));
    SetHideSelection(ZipListView, true);
    // The state images are appended in the order the glyph function returns them, so a state image
    // index is a position in this list.
    for (const QPixmap& image : Glyphs::EntryStateImages())
        ImageList1.append(QIcon(image));
    connect(ZipListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FilePopup->popup(ZipListView->mapToGlobal(at)); });
    connect(ZipListView, &QListWidget::itemSelectionChanged, this,
            [this] { guarded([this] { ZIPListViewChange(); }); });
    listBox->addWidget(ZipListView);
    column->addWidget(Panel1, 1);

    Panel4 = named(new QWidget(Panel2), "Panel4");
    auto* grid = new QGridLayout(Panel4);
    grid->setContentsMargins(5, 6, 5, 6);
    grid->setVerticalSpacing(4);
    Label3 = named(new QLabel(QStringLiteral("ZIP:"), Panel4), "Label3");
    LblZipFile = named(new TDirLabel(Panel4), "LblZipFile");
    LblZipFile->setMinimumWidth(50);
    // The Ignored horizontal policy stops a long archive path from widening the right-hand panel;
    // 50 pixels is the floor.
    LblZipFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    WsLabel2 = named(new QLabel(Panel4), "WsLabel2");
    SetStringId(WsLabel2, 2);
    FileName = named(new QLineEdit(Panel4), "FileName");
    Button1 = named(new QPushButton(Panel4), "Button1");
    SetStringId(Button1, 5);
    cbMoveFiles = named(new QCheckBox(Panel4), "cbMoveFiles");
    SetStringId(cbMoveFiles, 52);
    ChkSFX = named(new QCheckBox(Panel4), "ChkSFX");
    SetStringId(ChkSFX, 3);
    RBWinExe = named(new QRadioButton(QStringLiteral("Windows-EXE (32-Bit)"), Panel4), "RBWinExe");
    RBWinExe->setChecked(true);
    // The Windows stub is the fixed choice; the DOS choice stays hidden until FormCreate finds
    // unzipsfx.exe.
    RBWinExe->setEnabled(false);
    RBDosExe = named(new QRadioButton(QStringLiteral("DOS-EXE"), Panel4), "RBDosExe");
    RBDosExe->setEnabled(false);
    RBDosExe->setVisible(false);
    ButtonOK = named(new QPushButton(Panel4), "ButtonOK");
    SetStringId(ButtonOK, 54);
    // OK starts disabled and is marked default, which keyPressEvent honours only while it is
    // enabled.
    ButtonOK->setEnabled(false);
    ButtonOK->setDefault(true);
    Button2 = named(new QPushButton(Panel4), "Button2");
    SetStringId(Button2, 4);

    auto* zipRow = new QHBoxLayout;
    zipRow->setSpacing(6);
    zipRow->addWidget(Label3);
    zipRow->addWidget(LblZipFile, 1);
    grid->addLayout(zipRow, 0, 0, 1, 3);
    grid->addWidget(WsLabel2, 1, 0);
    grid->addWidget(FileName, 1, 1);
    grid->addWidget(Button1, 1, 2);
    grid->addWidget(cbMoveFiles, 2, 0, 1, 3);
    grid->addWidget(ChkSFX, 3, 0, 1, 3);
    auto* stubChoice = new QVBoxLayout;
    stubChoice->setContentsMargins(19, 0, 0, 0);
    stubChoice->setSpacing(0);
    stubChoice->addWidget(RBWinExe);
    stubChoice->addWidget(RBDosExe);
    grid->addLayout(stubChoice, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonOK);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    // The empty row 5, at least 6 pixels high, separates the stub choice from the buttons.
    grid->setRowMinimumHeight(5, 6);
    grid->addLayout(buttons, 6, 0, 1, 3);
    // Only the column of the file name stretches, so the edit takes the spare width.
    grid->setColumnStretch(1, 1);
    column->addWidget(Panel4);

    // The target commands are connected here because the widgets they refer to exist only from
    // this point.
    connectTargetCommands();
    setTabOrder(FileName, Button1);
    setTabOrder(Button1, cbMoveFiles);
    setTabOrder(cbMoveFiles, ChkSFX);
    setTabOrder(ChkSFX, RBWinExe);
    setTabOrder(RBWinExe, RBDosExe);
    setTabOrder(RBDosExe, Button2);
    setTabOrder(Button2, ButtonOK);
}

void TZipForm::FormCreate()
{
    // The target folder is the working folder as it stands at creation.
    TargetFolder = QDir::currentPath();
    UpdateTargetLabel();
    ProgramFolder = QString::fromStdString(
        FolderPart(Application::programFile().toStdString()));
    SettingsStore::write(QStringLiteral("AppPath"), QLatin1String(kDefaultValueName),
                         ProgramFolder);
    // The dictionary file name is placed in the program folder.
    DictionaryLoad.setFileName(ProgramFolder + QLatin1Char('/') + DictionaryLoad.fileName());
    InterfaceLanguage = 1;
    StubLanguage = 1;
    RegListBox.LoadItems();
    const QStringList& items = RegListBox.Items;
    // Missing stored items keep the defaults of 1; for example, items "2" and "9" give language 2
    // and compression level 9, while the stub language stays 1.
    if (items.size() >= 1)
        InterfaceLanguage = StrToInt(items[0].toStdString());
    if (items.size() >= 2)
        ZipMaster1->AddCompLevel = StrToInt(items[1].toStdString());
    if (items.size() >= 3)
        StubLanguage = StrToInt(items[2].toStdString());
    // Only the low 16 bits are used: 65538 selects language 2.
    Dictionary().SetLanguage(static_cast<std::uint16_t>(InterfaceLanguage & 0xFFFF));
    TranslateHints();
    ZipListView->setToolTip(Txt(13));
    ShellBrowser1.Prompt = Txt(35);
    Application::instance().setHelpFile(ProgramFolder + QLatin1Char('/') +
                                        Dictionary().GetHelpFileName());
    MenuTranslator1->TranslateMenu();
    // The DOS choice is shown only when unzipsfx.exe lies next to the program.
    if (QFileInfo::exists(ProgramFolder + QStringLiteral("/unzipsfx.exe")))
        RBDosExe->setVisible(true);
    PosSaver.RestorePosition();
    // Command-line paths are added last, after the language, the texts and the window position are
    // in place.
    AddCommandLinePaths();
}

void TZipForm::TranslateHints()
{
    const std::pair<QToolButton*, int> hints[] = {
        {TbbutPassword, 6}, {TbbutDelpwd, 8},      {TbbutMarkall, 9}, {TbbutDelete, 10},
        {TbbutSfxOptions, 11}, {TbbutOptions, 51}, {TbbutInfo, 12},
    };
    for (const auto& [button, id] : hints)
        button->setToolTip(Txt(id));
}

void TZipForm::FormActivate() { FileName->setFocus(); }

void TZipForm::FormClose()
{
    PosSaver.SavePosition();
    // Written in the same order FormCreate reads them: interface language, compression level, stub
    // language.
    RegListBox.Items = {QString::number(Dictionary().ActiveLanguage()),
                        QString::number(ZipMaster1->AddCompLevel), QString::number(StubLanguage)};
    RegListBox.SaveItems();
}

void TZipForm::keyPressEvent(QKeyEvent* event)
{
    // A main window has no default button of its own: Enter that no control took presses the
    // focused push button, or else OK while it is enabled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused, enabled push button wins over OK, so Enter on Cancel cancels.
        if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        // isVisibleTo(this) checks OK against this window rather than the screen.
        if (ButtonOK->isEnabled() && ButtonOK->isVisibleTo(this)) {
            ButtonOK->click();
            return;
        }
    }
    // Other keys, and an Enter that neither button took, go to the default handling.
    QMainWindow::keyPressEvent(event);
}

bool TZipForm::event(QEvent* event)
{
    // FormActivate runs on every activation, so the file name edit gets the focus each time the
    // window comes to the front.
    if (event->type() == QEvent::WindowActivate)
        guarded([this] { FormActivate(); });
    return QMainWindow::event(event);
}

void TZipForm::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    event->accept();
    // The application hears of the closing only when this window is its main form.
    if (Application::instance().mainForm() == this)
        Application::instance().mainFormClosed();
}

