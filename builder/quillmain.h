#pragma once
// Quillbox's main window: the entry list, the target archive and the commands around them.

#include "dictionaryloader.h"
#include "inilistbox.h"
#include "menutranslator.h"
#include "possaver.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolButton;
class TDirLabel;
class TDirTree;
class TDropWatch;
class TFileListBox;
class TXToolBar;
class TZipMaster;

// The folder browser's settings; Button1Click runs the dialog with them.
struct TShellBrowser {
    QString Prompt = QStringLiteral("Choose the folder where you want to store the ZIP file:");
    QString InitialPath;
};

class TZipForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TZipForm(QWidget* parent = nullptr);
    ~TZipForm() override;

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();

    // Operations.
    void TranslateHints();
    void UpdateTargetLabel();
    void FileNameChange();
    void Button1Click();
    void ChkSFXClick();
    void Button2Click();
    // The last step of start-up: the paths named on the command line (cmdline.cpp). The list
    // form takes the arguments without the program's own path.
    void AddCommandLinePaths();
    void AddCommandLinePaths(const QStringList& arguments);

    // Commands that show the dialogs modally (quillmain_dialogs.cpp).
    void FilePasswordClick();
    void TbbutPasswordClick();
    void FileDeletePasswordClick();
    void TbbutDelpwdClick();
    void TbbutOptionsClick();
    void TbbutInfoClick();

    // The entry list.
    void AppendEntry(const QString& path, bool isFolder);
    void DeleteMarkedEntries();
    void MarkAllEntries();
    void ZIPListViewChange();
    // After every drop: the target follows the last entry, the OK rule runs, the name is focused.
    void AfterAddition();
    void DirTree1Change();
    void DropWatch1FilesDropped(const QStringList& files);
    // The entry list accepts every drag.
    bool ZipListViewDragOver(QWidget* source);
    void ZipListViewDragDrop(QWidget* source);
    void FileDeleteClick() { DeleteMarkedEntries(); }
    void TbbutDeleteClick() { DeleteMarkedEntries(); }
    void SelectAllClick() { MarkAllEntries(); }
    void TbbutMarkallClick() { MarkAllEntries(); }
    int EntryCount() const { return static_cast<int>(LBFiles.size()); }
    bool IsMarked(int row) const;
    void SetMarked(int row, bool marked);
    // 0 file, 1 folder, plus 2 while the entry has a password.
    int StateImageIndex(int row) const;
    void SetStateImageIndex(int row, int index);

    // The shown target path (the path label's DirName).
    QString ShownTargetPath() const;

    // Self-extractor options (quillmain_sfxoptions.cpp) and the ZIP component's events
    // (quillmain_progress.cpp). ProgrType: 0 new file, 1 progress step, 2 end of batch, 3 and 4
    // further kinds; FileSize is the low 32 bits of the size, so it may arrive negative.
    void TbbutSfxOptionsClick();
    void ZipMaster1Progress(int ProgrType, const QString& Filename, qint32 FileSize);
    void ZipMaster1Message(int ErrCode, const QString& Message);
    void connectSfxOptionsCommand();

    // Archive creation (quillmain_archive.cpp): the whole road of OK, which ends the program.
    void ButtonOKClick();
    // Turns the ZIP into a self-extracting EXE when that is asked for and the stub is there.
    // Returns the EXE's path, or an empty text when the ZIP is the result; ends the program
    // itself with exit code 1 or 3 where the user declines or the EXE cannot be written.
    QString SelfExtractingStep();
    QString StubFileName;

    // Toolbar and its buttons.
    TXToolBar* XToolBar1 = nullptr;
    QToolButton* TbbutPassword = nullptr;
    QToolButton* TbbutDelpwd = nullptr;
    QToolButton* TbbutMarkall = nullptr;
    QToolButton* TbbutDelete = nullptr;
    QToolButton* TbbutSfxOptions = nullptr;
    QToolButton* TbbutOptions = nullptr;
    QToolButton* TbbutInfo = nullptr;

    // Left half.
    QSplitter* SplitterWnd1 = nullptr;
    QWidget* Pane1 = nullptr;
    QWidget* Pane2 = nullptr;
    TDirTree* DirTree1 = nullptr;
    TFileListBox* FileList = nullptr;

    // Right half: the entry list above the target controls.
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* WsLabel1 = nullptr;
    QWidget* Panel1 = nullptr;
    QListWidget* ZipListView = nullptr;
    QList<QIcon> ImageList1;
    QStringList LBFiles;
    QStringList LBPasswords;
    QWidget* Panel4 = nullptr;
    QLabel* Label3 = nullptr;
    TDirLabel* LblZipFile = nullptr;
    QLabel* WsLabel2 = nullptr;
    QLineEdit* FileName = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* cbMoveFiles = nullptr;
    QCheckBox* ChkSFX = nullptr;
    QRadioButton* RBWinExe = nullptr;
    QRadioButton* RBDosExe = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* Button2 = nullptr;

    // The entry list's pop-up menu.
    QMenu* FilePopup = nullptr;
    QAction* FilePassword = nullptr;
    QAction* FileDeletePassword = nullptr;
    QAction* N1 = nullptr;
    QAction* SelectAll = nullptr;
    QAction* FileDelete = nullptr;

    // Components.
    TDictionaryLoader DictionaryLoad;
    TIniListBox RegListBox{QStringLiteral("Software\\Quillbox"), QStringLiteral("Settings")};
    TPosSaver PosSaver{this, QString()};
    std::unique_ptr<TMenuTranslator> MenuTranslator1;
    TShellBrowser ShellBrowser1;
    TZipMaster* ZipMaster1 = nullptr;
    TDropWatch* DropWatch1 = nullptr;

    // Fields.
    QString ProgramFolder;
    int InterfaceLanguage = 1;
    int StubLanguage = 1;
    QString MessageFormat;
    QString TargetFolder;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildLeftHalf();
    void buildRightHalf();
    void buildPopupMenu();
    void connectTargetCommands();
    void connectEntryListCommands();
    void connectDialogCommands();
    void connectArchiveCommands();
    // A relative folder typed in the name, and the folder it was resolved to when typed.
    QString m_typedRelativeFolder;
    QString m_typedFolderResolved;
};
