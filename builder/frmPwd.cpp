/*
 * Builds the password dialog: two masked fields, and a choice between the marked entries and all
 * entries. Every edit recomputes whether OK is enabled. OK compares the two fields, and on a match
 * hands the password and the chosen scope to SetEntryPasswords for the main window. The window's
 * position is restored at creation and saved when the dialog is destroyed.
 */
#include "frmPwd.h"

#include "application.h"
#include "dictionary.h"
#include "messagebox.h"
#include "multilingual.h"
#include "forms.h"
#include "passwordentries.h"
#include "sysutils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setEchoMode(QLineEdit::Password);
    // Typing stops at kMaxPasswordLength characters.
    edit->setMaxLength(kMaxPasswordLength);
    edit->setMinimumWidth(189);
    return edit;
}

} // namespace

bool PasswordOkEnabled(const QString& password1, const QString& password2)
{
    // OK is enabled only when both fields still hold text after Trim, so a field made of only what
    // Trim removes keeps OK disabled.
    return !Trim(password1.toStdString()).empty() && !Trim(password2.toStdString()).empty();
}

TfrmChangePwd::TfrmChangePwd(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TfrmChangePwd"));
    setWindowTitle(QStringLiteral("Password"));

    WsLabel1 = named(new QLabel(this), "WsLabel1");
    SetStringId(WsLabel1, 15);
    edtPassword1 = passwordEdit(this, "edtPassword1");
    WsLabel2 = named(new QLabel(this), "WsLabel2");
    SetStringId(WsLabel2, 16);
    WsLabel3 = named(new QLabel(this), "WsLabel3");
    SetStringId(WsLabel3, 15);
    edtPassword2 = passwordEdit(this, "edtPassword2");
    RBPwdMarked = named(new QRadioButton(this), "RBPwdMarked");
    SetStringId(RBPwdMarked, 17);
    // The two radio buttons share a parent, so Qt keeps them exclusive; the marked entries are the
    // default scope.
    RBPwdMarked->setChecked(true);
    RBPwdAll = named(new QRadioButton(this), "RBPwdAll");
    SetStringId(RBPwdAll, 18);
    Button1 = named(new QPushButton(this), "Button1");
    SetStringId(Button1, 54);
    Button1->setMinimumWidth(kDialogButtonWidth);
    Button1->setDefault(true);
    Button1->setAutoDefault(false);
    Button2 = named(new QPushButton(this), "Button2");
    SetStringId(Button2, 4);
    Button2->setMinimumWidth(kDialogButtonWidth);
    Button2->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(WsLabel1, 0, 0);
    grid->addWidget(edtPassword1, 0, 1);
    grid->addWidget(WsLabel2, 1, 0, 1, 2);
    grid->addWidget(WsLabel3, 2, 0);
    grid->addWidget(edtPassword2, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addSpacing(12);
    column->addWidget(RBPwdMarked);
    column->addWidget(RBPwdAll);
    column->addStretch(1);
    column->addLayout(buttons);

    setTabOrder(edtPassword1, edtPassword2);
    // Tab goes from the second field to Cancel, then through the two choices, and reaches OK last.
    setTabOrder(edtPassword2, Button2);
    setTabOrder(Button2, RBPwdMarked);
    setTabOrder(RBPwdMarked, RBPwdAll);
    setTabOrder(RBPwdAll, Button1);

    // textChanged also fires on clear and setText, so any change to the text rechecks OK.
    connect(edtPassword1, &QLineEdit::textChanged, this,
            [this] { guarded([this] { edtPassword1Change(); }); });
    connect(edtPassword2, &QLineEdit::textChanged, this,
            [this] { guarded([this] { edtPassword2Change(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });

    RefreshTextsOnShow(this);
    setGeometry(200, 108, 273, 246);
}

TfrmChangePwd::~TfrmChangePwd()
{
    // Runs FormDestroy inside guarded, which saves the window position as the dialog is destroyed.
    guarded([this] { FormDestroy(); });
}

void TfrmChangePwd::FormCreate()
{
    PosSaver1.RestorePosition();
}

void TfrmChangePwd::FormShow()
{
    setWindowTitle(Txt(14));
    edtPassword1->clear();
    edtPassword2->clear();
    // Called directly because clearing a field that is already empty emits no textChanged, which
    // would leave OK in its state from the last showing.
    applyOkRule();
    edtPassword1->setFocus();
}

void TfrmChangePwd::FormDestroy() { PosSaver1.SavePosition(); }

void TfrmChangePwd::applyOkRule()
{
    Button1->setEnabled(PasswordOkEnabled(edtPassword1->text(), edtPassword2->text()));
}

void TfrmChangePwd::edtPassword1Change() { applyOkRule(); }

void TfrmChangePwd::edtPassword2Change() { applyOkRule(); }

void TfrmChangePwd::Button1Click()
{
    const QString password = edtPassword1->text();
    // Compared exactly as typed: letter case and blanks count.
    if (password != edtPassword2->text()) {
        ShowMessage(Txt(19), MsgKind::Information, MsgButton::OK);
        edtPassword1->clear();
        edtPassword2->clear();
        edtPassword1->setFocus();
        return;
    }
    // The checked scope picks the target: all entries when RBPwdAll is checked, otherwise the
    // marked ones.
    SetEntryPasswords(*ZipForm, password, RBPwdAll->isChecked());
    accept();
}

// Closes the dialog without touching any entry.
void TfrmChangePwd::Button2Click() { reject(); }
