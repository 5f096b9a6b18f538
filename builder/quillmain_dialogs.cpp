// The main window's commands that show the dialogs, and F1 for the help file.

#include "quillmain.h"

#include "application.h"
#include "formAbout.h"
#include "forms.h"
#include "frmOpt.h"
#include "frmPwd.h"
#include "frmPwdDelete.h"

#include <QAction>
#include <QShortcut>
#include <QToolButton>

void TZipForm::connectDialogCommands()
{
    auto bind = [this](auto* sender, auto signal, void (TZipForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { (this->*handler)(); });
    };
    bind(FilePassword, &QAction::triggered, &TZipForm::FilePasswordClick);
    bind(TbbutPassword, &QToolButton::clicked, &TZipForm::TbbutPasswordClick);
    bind(FileDeletePassword, &QAction::triggered, &TZipForm::FileDeletePasswordClick);
    bind(TbbutDelpwd, &QToolButton::clicked, &TZipForm::TbbutDelpwdClick);
    bind(TbbutOptions, &QToolButton::clicked, &TZipForm::TbbutOptionsClick);
    bind(TbbutInfo, &QToolButton::clicked, &TZipForm::TbbutInfoClick);

    // F1 in the main window (help context 1) opens the application's help file.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setObjectName(QStringLiteral("HelpShortcut"));
    connect(help, &QShortcut::activated, this,
            [] { guarded([] { Application::instance().showHelp(); }); });
}

// Each shows the single instance modally and reads no result.
void TZipForm::FilePasswordClick()
{
    guarded([] { frmChangePwd->exec(); });
}

void TZipForm::TbbutPasswordClick()
{
    guarded([] { frmChangePwd->exec(); });
}

void TZipForm::FileDeletePasswordClick()
{
    guarded([] { frmDeletePwd->exec(); });
}

void TZipForm::TbbutDelpwdClick()
{
    guarded([] { frmDeletePwd->exec(); });
}

void TZipForm::TbbutOptionsClick()
{
    guarded([] { frmOptions->exec(); });
}

void TZipForm::TbbutInfoClick()
{
    guarded([] { frmAbout->exec(); });
}
