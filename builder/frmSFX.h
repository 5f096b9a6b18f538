#pragma once
// The self-extractor options dialog: the stub language and the texts of the option block, kept
// in the controls for as long as the program runs. OK stores the stub language in the main
// window; Cancel puts back what the controls held when the dialog was shown.

#include "dialogbase.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The message text's limit in characters, a line break counting as CR LF.
inline constexpr int kSfxMessageMaxLength = 255;

// The length of a memo text as the option block will hold it: characters (code points), a line
// break counting two, since it is written as CR LF.
int SfxMemoLength(const QString& plainText);

class TfrmSfxOptions : public NoEscapeDialog {
    Q_OBJECT
public:
    explicit TfrmSfxOptions(QWidget* parent = nullptr);
    ~TfrmSfxOptions() override;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void Button1Click();   // OK
    void WsButton1Click(); // Cancel
    void FormClose();

    // The option texts as they stand, untrimmed, in the order of the option block's fields 1-6,
    // and the "no dialog" flag (field 7).
    QString OptionTitle() const;
    QString OptionMsgTitle() const;
    // Lines separated by CR LF.
    QString OptionMsg() const;
    QString OptionCommand() const;
    QString OptionParameter() const;
    QString OptionDefaultFolder() const;
    bool OptionNoInteraction() const;

    // The memo's text with its lines joined by CR LF, and back.
    QString MemoText() const;
    void SetMemoText(const QString& text);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QLabel* WsLabel9 = nullptr;
    QComboBox* CBSFXLanguage = nullptr;
    QLabel* WsLabel1 = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLabel* WsLabel2 = nullptr;
    QLineEdit* edtDefaultFolder = nullptr;
    QLabel* WsLabel3 = nullptr;
    QCheckBox* CBNoInteraction = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* WsLabel4 = nullptr;
    QLabel* WsLabel5 = nullptr;
    QLineEdit* edtMsgTitle = nullptr;
    QLabel* WsLabel6 = nullptr;
    QPlainTextEdit* memMsg = nullptr;
    QWidget* TabSheet3 = nullptr;
    QLabel* WsLabel7 = nullptr;
    QLineEdit* edtCommand = nullptr;
    QLabel* WsLabel8 = nullptr;
    QLineEdit* edtParameter = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* WsButton1 = nullptr;

    // Every closing (OK, Cancel, the close box) passes here.
    void done(int result) override;

private:
    void buildGeneralPage();
    void buildMessagePage();
    void buildProgramPage();
    void fitToContents();

    // What the controls held when the dialog was last shown, for Cancel.
    QString SavedTitle;
    QString SavedMsgTitle;
    QString SavedMsg;
    QString SavedCommand;
    QString SavedParameter;
    QString SavedDefaultFolder;
    bool SavedNoInteraction = false;
};
