#pragma once
// Lanternfold's one window: the wizard that turns an existing ZIP archive into a self-extracting
// EXE beside it, through six pages and Finish.

#include "dictionaryloader.h"
#include "inilistbox.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class WrapAnywhereLabel;
struct SfxOptionTexts;

namespace Ui {
class TZipForm;
}

// The file-open dialog's settings; Execute runs it and leaves the chosen name in FileName.
struct TOpenDialog {
    QString Filter = QStringLiteral("ZIP files (*.zip)");
    QString FileName;
    bool Execute(QWidget* owner);
};

class TZipForm : public QDialog {
    Q_OBJECT
public:
    explicit TZipForm(QWidget* parent = nullptr);
    ~TZipForm() override;

    // Handlers.
    void FormCreate();
    // Previous and Next, told apart by the sender.
    void butNextClick(QObject* Sender);
    void Button2Click();
    // Finish (lanternwiz_finish.cpp).
    void ButtonOKClick();

    // The page table: after a move, which buttons are enabled and where the focus goes.
    void ShowPageState();

    // Frame controls.
    QLabel* Wizard1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* butPrevious = nullptr;
    QPushButton* butNext = nullptr;
    QPushButton* ButtonOK = nullptr;
    QStackedWidget* Notebook1 = nullptr;

    // The pages.
    WrapAnywhereLabel* lblZipMsg = nullptr;
    QLabel* WsLabel3 = nullptr;
    QLabel* WsLabel2 = nullptr;
    QComboBox* CBSFXLanguage = nullptr;
    QLabel* WsLabel1 = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLabel* WsLabel4 = nullptr;
    QLabel* WsLabel5 = nullptr;
    QLineEdit* edtMsgTitle = nullptr;
    QLabel* WsLabel6 = nullptr;
    QPlainTextEdit* memMsg = nullptr;
    QLabel* WsLabel7 = nullptr;
    QLineEdit* edtDefaultFolder = nullptr;
    QLabel* WsLabel8 = nullptr;
    QCheckBox* CBNoInteraction = nullptr;
    QLabel* WsLabel9 = nullptr;
    QLineEdit* edtCommand = nullptr;
    QLabel* WsLabel10 = nullptr;
    QLineEdit* edtParameter = nullptr;

    // Components. The settings list is only ever read here.
    TIniListBox RegListBox{QStringLiteral("Software\\Quillbox"), QStringLiteral("Settings")};
    TDictionaryLoader DictionaryLoad;
    TOpenDialog OpenDialog;

    // Fields. ArchivePath always names the ZIP the user gave, so Finish can run again after a
    // failure that left the window open.
    QString ArchivePath;
    QString StubFileName;
    QString ProgramFolder;
    QString MessageFormat;
    int InterfaceLanguage = 1;
    int StubLanguage = 1;

    // The command line without the program's own path; tests set it before FormCreate.
    QStringList CommandLine;
    // Set when the file-open dialog was cancelled: the program ends without showing the window.
    bool QuitRequested = false;

    // The option block's texts as the pages hold them now (the memo's lines joined by CR LF).
    SfxOptionTexts OptionTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void bindControls();
    void connectHandlers();
    void fitToTexts();
    std::unique_ptr<Ui::TZipForm> m_ui;
};

extern TZipForm* ZipForm;
