// The self-extracting step: the stub, the overwrite question, the EXE composed from the stub,
// the option block and the ZIP shifted in the EXE, and the ZIP deleted once the EXE is in place.

#include "quillmain.h"

#include "application.h"
#include "dictionary.h"
#include "exceptions.h"
#include "exenames.h"
#include "filestream.h"
#include "forms.h"
#include "frmSFX.h"
#include "messagebox.h"
#include "replacingfile.h"
#include "sfximage.h"
#include "sysutils.h"
#include "zipmaster.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

#include <sys/stat.h>

namespace {

SfxOptionTexts optionTexts()
{
    SfxOptionTexts texts;
    texts.title = frmSfxOptions->OptionTitle().toStdString();
    texts.messageTitle = frmSfxOptions->OptionMsgTitle().toStdString();
    texts.message = frmSfxOptions->OptionMsg().toStdString();
    texts.command = frmSfxOptions->OptionCommand().toStdString();
    texts.parameters = frmSfxOptions->OptionParameter().toStdString();
    texts.defaultFolder = frmSfxOptions->OptionDefaultFolder().toStdString();
    return texts;
}

// A stub that runs here makes an EXE that runs: the EXE gets the stub's execute bits.
mode_t executeBitsOf(const QString& stubPath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(stubPath).constData(), &st) != 0)
        return 0;
    return st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
}

} // namespace

QString TZipForm::SelfExtractingStep()
{
    const bool windowsStub = RBWinExe->isChecked();
    StubFileName = windowsStub ? Txt(1999 + StubLanguage) : QStringLiteral("unzipsfx.exe");
    const QString stubPath = ProgramFolder + QLatin1Char('/') + StubFileName;
    if (!QFileInfo(stubPath).isFile() || !ChkSFX->isChecked())
        return {};

    const QString zipPath = ZipMaster1->ZipFilename;
    const QString exePath =
        QString::fromStdString(ChangeExtension(zipPath.toStdString(), ".exe"));

    // The overwrite question; No keeps the ZIP, says so and ends the program. A new EXE begun
    // for the path goes first.
    std::unique_ptr<ReplacingFile> exe;
    const auto askToReplace = [&] {
        MessageFormat = Txt(21);
        const ModalResult answer =
            ShowMessage(FormatText(MessageFormat, {exePath}), MsgKind::Confirmation,
                        MsgButton::Yes | MsgButton::No, MsgButton::Yes, ModalResult::No);
        if (answer == ModalResult::No) {
            exe.reset();
            MessageFormat = Txt(22);
            ShowMessage(FormatText(MessageFormat, {zipPath}), MsgKind::Information, MsgButton::OK);
            EndWithExitCode(1);
        }
    };
    // Only a file is offered for replacing; a folder, a link to one or a pipe there cannot take
    // the EXE, which creating it says.
    bool replaceAgreed = false;
    if (QFileInfo(exePath).isFile()) {
        askToReplace();
        replaceAgreed = true;
    }

    const SfxOptionTexts texts = optionTexts();
    const bool noDialog = frmSfxOptions->OptionNoInteraction();
    if (windowsStub && OptionBlockDue(texts, noDialog)) {
        // A text the stub cannot take is refused before anything is written.
        try {
            CheckOptionTextLengths(texts);
        } catch (const Exception& error) {
            MessageFormat = Txt(22);
            ShowMessage(QString::fromStdString(error.message()) + QStringLiteral("\n\n") +
                            FormatText(MessageFormat, {zipPath}),
                        MsgKind::Error, MsgButton::OK);
            EndWithExitCode(3);
        }
    }

    // The EXE is written beside its path and renamed over it only when complete: an existing
    // EXE the user agreed to replace stays as it was when anything fails.
    // An EXE path whose links lead to the ZIP itself cannot take the EXE: the ZIP is deleted
    // once the EXE is in place.
    try {
        if (ExePathReachesZip(exePath.toStdString(), zipPath.toStdString()))
            throw EFCreateError(exePath.toStdString());
        exe = std::make_unique<ReplacingFile>(exePath.toStdString());
    } catch (const EStreamError&) {
        MessageFormat = Txt(23);
        ShowMessage(FormatText(MessageFormat, {zipPath, zipPath}), MsgKind::Error, MsgButton::OK);
        EndWithExitCode(3);
    }

    try {
        // The ZIP is only read, and held until it is deleted: an Add waiting for it meanwhile
        // would otherwise put its entries into a file about to go.
        FileStream zip(zipPath.toStdString(), FileStream::Mode::Read, FileStream::Share::Exclusive);
        struct stat zipWhenRead {};
        const bool zipKnown = ::fstat(zip.Handle(), &zipWhenRead) == 0;
        ComposeSelfExtractor(exe->stream(), stubPath.toStdString(), windowsStub, texts, noDialog,
                             zip);
        // The EXE must be on disk for good, and read back as written, before it takes the place
        // of an old one or the ZIP, the other copy, goes.
        CheckImageOnDisk(exe->stream(), exePath.toStdString());
        // A file another program put at the EXE's path meanwhile is asked about like one that
        // stood there.
        while (!exe->Commit(executeBitsOf(stubPath), replaceAgreed
                                                         ? ReplacingFile::Existing::Replace
                                                         : ReplacingFile::Existing::Keep)) {
            askToReplace();
            replaceAgreed = true;
        }
        exe.reset();
        // The ZIP goes only while its name still leads to the file the EXE was made from:
        // another program may have saved a new archive under that name meanwhile.
        if (zipKnown)
            RemoveIfUnchanged(zipPath.toStdString(), zipWhenRead);
    } catch (const std::exception& error) {
        // The new file goes; the ZIP was never written to.
        exe.reset();
        Application::instance().showException(error);
        MessageFormat = Txt(27);
        ShowMessage(FormatText(MessageFormat, {zipPath}), MsgKind::Error, MsgButton::OK);
        EndWithExitCode(3);
    }
    return exePath;
}
