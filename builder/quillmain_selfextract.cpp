// The self-extracting step: the stub, the overwrite question, the EXE composed from the stub,
// the option block and the shifted ZIP, and the ZIP deleted.

#include "quillmain.h"

#include "application.h"
#include "dictionary.h"
#include "filestream.h"
#include "forms.h"
#include "frmSFX.h"
#include "messagebox.h"
#include "sfximage.h"
#include "sysutils.h"
#include "zipoffsets.h"
#include "zipmaster.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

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
void takeExecuteBits(const QString& stubPath, const QString& exePath)
{
    const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions stubBits = QFile::permissions(stubPath) & exec;
    if (stubBits)
        QFile::setPermissions(exePath, QFile::permissions(exePath) | stubBits);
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

    if (QFileInfo::exists(exePath)) {
        MessageFormat = Txt(21);
        const ModalResult answer =
            ShowMessage(FormatText(MessageFormat, {exePath}), MsgKind::Confirmation,
                        MsgButton::Yes | MsgButton::No, MsgButton::Yes, ModalResult::No);
        if (answer == ModalResult::No) {
            MessageFormat = Txt(22);
            ShowMessage(FormatText(MessageFormat, {zipPath}), MsgKind::Information, MsgButton::OK);
            EndWithExitCode(1);
        }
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

    std::unique_ptr<FileStream> exe;
    try {
        exe = std::make_unique<FileStream>(exePath.toStdString(), FileStream::Mode::Create);
    } catch (const EStreamError&) {
        MessageFormat = Txt(23);
        ShowMessage(FormatText(MessageFormat, {zipPath, zipPath}), MsgKind::Error, MsgButton::OK);
        EndWithExitCode(3);
    }

    std::int64_t shiftedBy = 0;
    try {
        ComposeSelfExtractor(*exe, stubPath.toStdString(), windowsStub, texts, noDialog,
                             zipPath.toStdString(), &shiftedBy);
        // The EXE must be on disk for good before the ZIP, the other copy, goes.
        exe->Commit();
        exe->Close();
    } catch (const std::exception& error) {
        // The partial EXE goes; the ZIP is put back as it was, so it reads as an archive again.
        exe.reset();
        QFile::remove(exePath);
        Application::instance().showException(error);
        bool zipReadable = true;
        if (shiftedBy > 0) {
            try {
                UnshiftZipOffsets(zipPath.toStdString(), shiftedBy);
            } catch (const std::exception& undoError) {
                // Say what went wrong rather than promise a ZIP that does not read.
                zipReadable = false;
                Application::instance().showException(undoError);
            }
        }
        if (zipReadable) {
            MessageFormat = Txt(27);
            ShowMessage(FormatText(MessageFormat, {zipPath}), MsgKind::Error, MsgButton::OK);
        }
        EndWithExitCode(3);
    }
    exe.reset();
    takeExecuteBits(stubPath, exePath);
    QFile::remove(zipPath);
    return exePath;
}
