// Archive creation: OK hands the entries one by one to the ZIP component, while the progress
// window follows the work, then reports the result and ends the program.

#include "quillmain.h"

#include "application.h"
#include "archivepaths.h"
#include "dictionary.h"
#include "forms.h"
#include "messagebox.h"
#include "sysutils.h"
#include "xtoolbar.h"
#include "zipMessg.h"
#include "zipmaster.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <cerrno>
#include <string>

namespace {
std::string utf8(const QString& text) { return text.toStdString(); }
} // namespace

void TZipForm::connectArchiveCommands()
{
    connect(ButtonOK, &QPushButton::clicked, this, [this] { guarded([this] { ButtonOKClick(); }); });
    ZipMaster1->OnProgress = [this](QObject*, ProgressType type, const QString& name, qint32 size) {
        ZipMaster1Progress(static_cast<int>(type), name, size);
    };
    ZipMaster1->OnMessage = [this](QObject*, qint32 code, const QString& message) {
        ZipMaster1Message(code, message);
    };
}

void TZipForm::ButtonOKClick()
{
    TZipMaster& zip = *ZipMaster1;
    zip.AddOptions.setFlag(AddOption::AddMove, cbMoveFiles->isChecked());
    // A later entry may store a file under the name of an earlier one and replace its entry:
    // moved files go only once every entry is in.
    zip.DeferMoves = true;
    zip.AddOptions |= AddOption::AddRecurseDirs | AddOption::AddHiddenFiles;
    zip.ZipFilename = QString::fromStdString(ChangeExtension(utf8(ShownTargetPath()), ".zip"));
    const QString zipPath = zip.ZipFilename;

    XToolBar1->hide();
    hide();
    MsgForm->show();
    try {
        ForceFolderPath(zipPath);

        int total = 0;
        const int count = EntryCount();
        for (int i = 0; i < count; ++i) {
            const QString path = LBFiles[i];
            const QString password = LBPasswords[i];
            zip.AddOptions.setFlag(AddOption::AddEncrypt, !password.isEmpty());
            zip.Password = password;
            if (QFileInfo(path).isDir()) {
                zip.AddOptions |= AddOption::AddDirNames | AddOption::AddHiddenFiles;
                const QString parent = PathOnly(path);
                if (!QDir::setCurrent(parent)) {
                    // Reported as the run time reports it; the entry adds nothing and the road
                    // goes on, so no window stays hidden.
                    const int error = errno;
                    guarded([error] { RaiseInOutError(error); });
                    continue;
                }
                zip.FSpecArgs.clear();
                zip.FSpecArgs << path.mid(parent.size()) + QStringLiteral("/*.*");
            } else {
                zip.AddOptions.setFlag(AddOption::AddDirNames, false);
                zip.FSpecArgs << path;
            }
            zip.Add();
            zip.FSpecArgs.clear();
            if (zip.SuccessCount > 0)
                total += zip.SuccessCount;
        }
        zip.CompleteMoves();
        MsgForm->hide();

        if (total < 1) {
            MessageFormat = Txt(25);
            ShowMessage(FormatText(MessageFormat, {zipPath}), MsgKind::Error, MsgButton::OK);
        } else {
            const QString exePath = SelfExtractingStep();
            MessageFormat = Txt(24);
            const QString report = QString::number(total) +
                                   FormatText(MessageFormat, {exePath.isEmpty() ? zipPath : exePath});
            ShowMessage(report, MsgKind::Plain, MsgButton::OK, MsgButton::OK, ModalResult::OK);
        }
    } catch (const std::exception& error) {
        // Every window is hidden here: report and end rather than run on invisibly.
        MsgForm->hide();
        Application::instance().showException(error);
        EndWithExitCode(3);
    }
    close();
}
