// The target archive: target folder, typed name, shown target path and the commands below them.

#include "quillmain.h"

#include "application.h"
#include "dirlabel.h"
#include "filedialogs.h"
#include "sysutils.h"
#include "targetpath.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void TZipForm::connectTargetCommands()
{
    connect(FileName, &QLineEdit::textChanged, this, [this] { guarded([this] { FileNameChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(ChkSFX, &QCheckBox::toggled, this, [this] { guarded([this] { ChkSFXClick(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
}

QString TZipForm::ShownTargetPath() const { return LblZipFile->DirName(); }

void TZipForm::UpdateTargetLabel()
{
    const ShownTarget target = ComputeShownTarget(TargetFolder, FileName->text(),
                                                  ChkSFX->isChecked(), ShownTargetPath());
    TargetFolder = target.targetFolder;
    LblZipFile->setDirName(target.shownPath);
}

void TZipForm::FileNameChange()
{
    const QString text = FileName->text();
    const QString folder = QString::fromStdString(FolderPart(text.toStdString()));
    if (!folder.isEmpty()) {
        if (folder.startsWith(QLatin1Char('/'))) {
            TargetFolder = folder;
        } else {
            // A relative folder names the folder it meant when it was typed, even after the
            // current folder has moved on.
            if (folder != m_typedRelativeFolder) {
                m_typedRelativeFolder = folder;
                m_typedFolderResolved = TypedFolder(text, QDir::currentPath());
            }
            TargetFolder = m_typedFolderResolved;
        }
    }
    UpdateTargetLabel();
    ButtonOK->setEnabled(!text.isEmpty() && !LBFiles.isEmpty());
}

void TZipForm::Button1Click()
{
    // The root keeps its "/": it is the folder itself, as a drive's letter is.
    if (TargetFolder.endsWith(QLatin1Char('/')) && TargetFolder.size() > 1)
        TargetFolder.chop(1);
    ShellBrowser1.InitialPath = TargetFolder;
    const QString chosen = BrowseForFolder(this, ShellBrowser1.Prompt, ShellBrowser1.InitialPath);
    if (chosen.isEmpty())
        return;
    TargetFolder = chosen;
    UpdateTargetLabel();
}

void TZipForm::ChkSFXClick()
{
    const bool ticked = ChkSFX->isChecked();
    RBWinExe->setEnabled(ticked);
    RBDosExe->setEnabled(ticked);
    UpdateTargetLabel();
}

void TZipForm::Button2Click() { close(); }
