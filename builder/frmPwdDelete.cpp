/*
 * Builds the remove-password window, in which two radio buttons choose between the marked entries
 * and all entries. OK passes that choice to RemoveEntryPasswords on the main window and then
 * accepts; Cancel only rejects. FormCreate restores the window position and FormDestroy saves it,
 * and the destructor runs FormDestroy through guarded.
 */
#include "frmPwdDelete.h"

#include "application.h"
#include "dictionary.h"
#include "forms.h"
#include "multilingual.h"
#include "passwordentries.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmDeletePwd::TfrmDeletePwd(QWidget* parent) : NoEscapeDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDeletePwd"));
    setWindowTitle(QStringLiteral("Remove password"));

    RBPwdDelMarked = named(new QRadioButton(this), "RBPwdDelMarked");
    SetStringId(RBPwdDelMarked, 32);
    // The marked entries are the preselected scope, so OK with no other change empties only the
    // marked rows.
    RBPwdDelMarked->setChecked(true);
    RBPwdDelAll = named(new QRadioButton(this), "RBPwdDelAll");
    SetStringId(RBPwdDelAll, 33);
    Button1 = named(new QPushButton(this), "Button1");
    SetStringId(Button1, 54);
    Button1->setMinimumWidth(kDialogButtonWidth);
    Button1->setDefault(true);
    // Neither button is auto-default, so focus never takes the default role from OK, and Enter
    // presses OK even while Cancel has focus.
    Button1->setAutoDefault(false);
    Button2 = named(new QPushButton(this), "Button2");
    SetStringId(Button2, 4);
    Button2->setMinimumWidth(kDialogButtonWidth);
    Button2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->addWidget(RBPwdDelMarked);
    column->addWidget(RBPwdDelAll);
    column->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);

    // Tab goes from the two choices to Cancel and only then to OK.
    setTabOrder(RBPwdDelMarked, RBPwdDelAll);
    setTabOrder(RBPwdDelAll, Button2);
    setTabOrder(Button2, Button1);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });

    RefreshTextsOnShow(this);
    setGeometry(165, 96, 276, 143);
}

TfrmDeletePwd::~TfrmDeletePwd()
{
    guarded([this] { FormDestroy(); });
}

void TfrmDeletePwd::FormCreate()
{
    PosSaver2.RestorePosition();
}

void TfrmDeletePwd::FormShow() { setWindowTitle(Txt(31)); }

void TfrmDeletePwd::FormDestroy() { PosSaver2.SavePosition(); }

void TfrmDeletePwd::Button1Click()
{
    // With "all" unchecked, each marked row is emptied and unmarked in turn, lowest index first.
    RemoveEntryPasswords(*ZipForm, RBPwdDelAll->isChecked());
    accept();
}

void TfrmDeletePwd::Button2Click() { reject(); }
