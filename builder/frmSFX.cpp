/*
 * Builds the self-extractor options dialog: three tab pages of labels, line edits, an editable
 * language list and a message memo, inside a frame of fixed size. FormShow fills the language list
 * from dictionary texts, selects the main window's StubLanguage and records what each option
 * control holds. OK writes the selected language back as a 1-based number; Cancel rejects and puts
 * the recorded values back. Every closing passes through done, which returns to the first tab. The
 * option getters read the controls directly, so the values live as long as the dialog object.
 */
#include "frmSFX.h"

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "memolimit.h"
#include "multilingual.h"
#include "quillmain.h"
#include "sysutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Creates a label with its design text and the string id it is tied to; only the long explanatory
// texts wrap.
QLabel* label(QWidget* page, const char* name, int stringId, const char* designText, bool wrap)
{
    auto* l = named(new QLabel(QString::fromUtf8(designText), page), name);
    SetStringId(l, stringId);
    l->setWordWrap(wrap);
    return l;
}

QLineEdit* edit(QWidget* page, const char* name)
{
    auto* e = named(new QLineEdit(page), name);
    // The edits take texts of any length; the option block's limit is checked where it is written.
    e->setMaxLength(std::numeric_limits<int>::max());
    // The same minimum width on every option edit makes all the pages line up with each other.
    e->setMinimumWidth(321);
    return e;
}

// The margins and spacing are shared by all three pages.
QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(3);
    return layout;
}

} // namespace

int SfxMemoLength(const QString& plainText) { return MemoLength(plainText); }

TfrmSfxOptions::TfrmSfxOptions(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSfxOptions"));
    setWindowTitle(QStringLiteral("Options for self-extracting EXEs"));

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    buildGeneralPage();
    buildMessagePage();
    buildProgramPage();
    // The English tab titles are placeholders: FormShow sets Txt(37) to Txt(39) by looking each
    // page up with indexOf.
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Message Box"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Program Execution"));
    PageControl1->setCurrentWidget(TabSheet1);

    Button1 = named(new QPushButton(QStringLiteral("&OK"), this), "Button1");
    SetStringId(Button1, 54);
    Button1->setDefault(true);
    Button1->setMinimumWidth(kDialogButtonWidth);
    WsButton1 = named(new QPushButton(QStringLiteral("&Cancel"), this), "WsButton1");
    SetStringId(WsButton1, 4);
    WsButton1->setMinimumWidth(kDialogButtonWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(11, 8, 11, 7);
    column->setSpacing(15);
    column->addWidget(PageControl1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(WsButton1);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The tab order runs across all three pages in the order the fields appear, and ends with
    // Cancel before OK.
    setTabOrder(PageControl1, CBSFXLanguage);
    setTabOrder(CBSFXLanguage, edtTitle);
    setTabOrder(edtTitle, edtDefaultFolder);
    setTabOrder(edtDefaultFolder, CBNoInteraction);
    setTabOrder(CBNoInteraction, edtMsgTitle);
    setTabOrder(edtMsgTitle, memMsg);
    setTabOrder(memMsg, edtCommand);
    setTabOrder(edtCommand, edtParameter);
    setTabOrder(edtParameter, WsButton1);
    setTabOrder(WsButton1, Button1);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(WsButton1, &QPushButton::clicked, this,
            [this] { guarded([this] { WsButton1Click(); }); });
    RefreshTextsOnShow(this);
    // Sizes the frame once before the first showing; FormShow measures again after the translated
    // texts are set.
    fitToContents();
}

TfrmSfxOptions::~TfrmSfxOptions() = default;

void TfrmSfxOptions::buildGeneralPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    QVBoxLayout* layout = pageLayout(TabSheet1);
    WsLabel9 = label(TabSheet1, "WsLabel9", 49, "Language of SFX:", false);
    CBSFXLanguage = named(new QComboBox(TabSheet1), "CBSFXLanguage");
    // A list with an editable text field; typing adds nothing to the list.
    CBSFXLanguage->setEditable(true);
    // Typed text is not added to the list, so the items stay exactly those FormShow loads.
    CBSFXLanguage->setInsertPolicy(QComboBox::NoInsert);
    CBSFXLanguage->setMinimumWidth(169);
    WsLabel1 = label(TabSheet1, "WsLabel1", 40, "Title of the self-extracting application:",
                     false);
    edtTitle = edit(TabSheet1, "edtTitle");
    WsLabel2 = label(TabSheet1, "WsLabel2", 41,
                     "Default folder the files should be extracted to. (If none is specified, "
                     "the default folder will be the current folder where the self-extracting "
                     "EXE is located):",
                     true);
    edtDefaultFolder = edit(TabSheet1, "edtDefaultFolder");
    WsLabel3 = label(TabSheet1, "WsLabel3", 42,
                     "Check the following if you do not want a dialog prior to extraction "
                     "(extracting files will start at once to the default folder):",
                     true);
    CBNoInteraction = named(new QCheckBox(QStringLiteral("No Dialog"), TabSheet1),
                            "CBNoInteraction");
    SetStringId(CBNoInteraction, 43);

    layout->addWidget(WsLabel9);
    // Left-aligned so that the combo box keeps its own width instead of stretching across the
    // page.
    layout->addWidget(CBSFXLanguage, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(WsLabel1);
    layout->addWidget(edtTitle);
    layout->addSpacing(10);
    layout->addWidget(WsLabel2);
    layout->addWidget(edtDefaultFolder);
    layout->addSpacing(10);
    layout->addWidget(WsLabel3);
    layout->addWidget(CBNoInteraction);
    layout->addStretch(1);
}

void TfrmSfxOptions::buildMessagePage()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    QVBoxLayout* layout = pageLayout(TabSheet2);
    WsLabel4 = label(TabSheet2, "WsLabel4", 44,
                     "When a message box is specified, it will appear before the main dialog "
                     "is shown.",
                     true);
    WsLabel5 = label(TabSheet2, "WsLabel5", 45, "Title of the message box:", false);
    edtMsgTitle = edit(TabSheet2, "edtMsgTitle");
    WsLabel6 = label(TabSheet2, "WsLabel6", 46, "Message box text:", false);
    memMsg = named(new QPlainTextEdit(TabSheet2), "memMsg");
    memMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus instead of typing a tab character, so the tab order also works through
    // the memo.
    memMsg->setTabChangesFocus(true);
    memMsg->setMinimumSize(321, 113);
    // The cap counts the way SfxMemoLength does, so a line break uses two of the 255 places.
    LimitMemoLength(memMsg, kSfxMessageMaxLength);

    layout->addWidget(WsLabel4);
    layout->addSpacing(7);
    layout->addWidget(WsLabel5);
    layout->addWidget(edtMsgTitle);
    layout->addSpacing(8);
    layout->addWidget(WsLabel6);
    layout->addWidget(memMsg, 1);
}

void TfrmSfxOptions::buildProgramPage()
{
    TabSheet3 = named(new QWidget, "TabSheet3");
    QVBoxLayout* layout = pageLayout(TabSheet3);
    WsLabel7 = label(TabSheet3, "WsLabel7", 47,
                     "Specify a command that will be executed after extraction (e.g. "
                     "notepad.exe):",
                     true);
    edtCommand = edit(TabSheet3, "edtCommand");
    WsLabel8 = label(TabSheet3, "WsLabel8", 48,
                     "Specify the execution parameter(s) (e.g. readme.txt):", true);
    edtParameter = edit(TabSheet3, "edtParameter");

    layout->addWidget(WsLabel7);
    layout->addWidget(edtCommand);
    layout->addSpacing(20);
    layout->addWidget(WsLabel8);
    layout->addWidget(edtParameter);
    layout->addStretch(1);
}

void TfrmSfxOptions::fitToContents()
{
    // A dialog frame: the user cannot resize it, but it grows when a language needs more room,
    // so that no text is cut.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    const int width = std::max(383, layout()->sizeHint().width());
    const int height =
        std::max({319, layout()->heightForWidth(width), layout()->sizeHint().height()});
    setFixedSize(width, height);
}

void TfrmSfxOptions::FormCreate() {}

void TfrmSfxOptions::FormShow()
{
    setWindowTitle(Txt(36));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), Txt(37));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet2), Txt(38));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet3), Txt(39));
    // Measured after the tab titles change, so a language with longer titles gets a wider frame.
    fitToContents();
    CBSFXLanguage->clear();
    // Txt(999) holds the number of languages and their names follow from Txt(1000); a count of
    // zero or less adds no items. The list is rebuilt on every showing, so it follows the current
    // interface language.
    const int count = StrToInt(Txt(999).toStdString());
    for (int i = 0; i < count; ++i)
        CBSFXLanguage->addItem(Txt(1000 + i));
    // Compared before subtracting: the stored number may be any 32-bit value.
    const int stub = ZipForm->StubLanguage;
    // Example: StubLanguage 3 with five items selects index 2; 0 or 6 selects nothing.
    CBSFXLanguage->setCurrentIndex(stub >= 1 && stub <= CBSFXLanguage->count() ? stub - 1 : -1);
    // Records the controls as they stand now, so Cancel can undo whatever was typed during this
    // showing.
    SavedTitle = edtTitle->text();
    SavedMsgTitle = edtMsgTitle->text();
    SavedMsg = MemoText();
    SavedCommand = edtCommand->text();
    SavedParameter = edtParameter->text();
    SavedDefaultFolder = edtDefaultFolder->text();
    SavedNoInteraction = CBNoInteraction->isChecked();
    edtTitle->setFocus(Qt::OtherFocusReason);
}

void TfrmSfxOptions::Button1Click()
{
    // With no item selected, currentIndex is -1, so 0 is stored, and the next FormShow turns 0
    // back into no selection.
    ZipForm->StubLanguage = CBSFXLanguage->currentIndex() + 1;
    accept();
}

void TfrmSfxOptions::WsButton1Click()
{
    // reject runs first; the controls outlive the closing, so putting back the recorded values
    // afterwards still takes effect for the next showing and for the getters.
    reject();
    edtTitle->setText(SavedTitle);
    edtMsgTitle->setText(SavedMsgTitle);
    SetMemoText(SavedMsg);
    edtCommand->setText(SavedCommand);
    edtParameter->setText(SavedParameter);
    edtDefaultFolder->setText(SavedDefaultFolder);
    CBNoInteraction->setChecked(SavedNoInteraction);
}

void TfrmSfxOptions::FormClose() { PageControl1->setCurrentWidget(TabSheet1); }

void TfrmSfxOptions::done(int result)
{
    // FormClose runs before QDialog::done hides the window, so every reopening starts on the
    // General page.
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

QString TfrmSfxOptions::MemoText() const
{
    // toPlainText separates lines with a single LF; example: "a", a break, then "b" becomes
    // "a\r\nb".
    return memMsg->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TfrmSfxOptions::SetMemoText(const QString& text)
{
    QString plain = text;
    // The reverse of MemoText: each CR LF becomes LF before the text is set, so "a\r\nb" shows as
    // two lines.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memMsg->setPlainText(plain);
}

// Every getter reads its control live and does no trimming.
QString TfrmSfxOptions::OptionTitle() const { return edtTitle->text(); }
QString TfrmSfxOptions::OptionMsgTitle() const { return edtMsgTitle->text(); }
QString TfrmSfxOptions::OptionMsg() const { return MemoText(); }
QString TfrmSfxOptions::OptionCommand() const { return edtCommand->text(); }
QString TfrmSfxOptions::OptionParameter() const { return edtParameter->text(); }
QString TfrmSfxOptions::OptionDefaultFolder() const { return edtDefaultFolder->text(); }
bool TfrmSfxOptions::OptionNoInteraction() const { return CBNoInteraction->isChecked(); }

