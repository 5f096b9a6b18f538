// Finish: the stub of the chosen language, the overwrite question, a temporary copy of the ZIP,
// and the EXE composed from the stub, the option block and the copy, shifted in the EXE.

#include "lanternwiz.h"

#include "application.h"
#include "dictionary.h"
#include "exceptions.h"
#include "exenames.h"
#include "filestream.h"
#include "replacingfile.h"
#include "sfximage.h"
#include "sysutils.h"
#include "temporaryfile.h"
#include "wizardmessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>
#include <sys/stat.h>

namespace {

// Texts the wizard added; a dictionary without them still gets a readable message.
constexpr int kStubMissingText = 67;
constexpr int kNoTemporaryCopyText = 68;
constexpr int kNoLanguageText = 69;
constexpr int kNoLanguageListedText = 70;
const char* const kStubMissingFallback =
    "The self-extractor stub \"%s\" was not found in the folder \"%s\". Choose another language "
    "for the self-extracting archive, or put the stub file into that folder, then press Finish "
    "again.";
const char* const kNoTemporaryCopyFallback =
    "No temporary copy of the ZIP archive could be made, neither in the folder \"%s\" nor in the "
    "folder \"%s\". Nothing has been written.";
const char* const kNoLanguageFallback =
    "No language is selected for the self-extracting archive, so no self-extractor stub in the "
    "folder \"%s\" can be chosen. Choose one of the listed languages on the second page, then "
    "press Finish again.";
const char* const kNoLanguageListedFallback =
    "No language for the self-extracting archive is listed, because the language file "
    "\"Quillbox.stm\" in the folder \"%s\" is missing or lists none, or the language settings "
    "are not valid. Put a complete language file into that folder, or start and close Quillbox "
    "once to write valid settings, then start the wizard again.";

QString dictionaryPattern(int id, const char* fallback)
{
    const QString text = Txt(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// A stub that runs here makes an EXE that runs: the EXE gets the stub's execute bits.
mode_t executeBitsOf(const QString& stubPath)
{
    struct stat status {};
    if (::stat(stubPath.toStdString().c_str(), &status) != 0)
        return 0;
    return status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
}

std::string utf8(const QString& text) { return text.toStdString(); }

// The item whose name the drop-down's edit field holds: a name typed there that the list lacks
// selects none, whatever was chosen before it.
int selectedItem(const QComboBox* box)
{
    const QString shown = box->currentText();
    const int current = box->currentIndex();
    if (current >= 0 && box->itemText(current) == shown)
        return current;
    return box->findText(shown.trimmed(), Qt::MatchFixedString);
}

} // namespace

SfxOptionTexts TZipForm::OptionTexts() const
{
    SfxOptionTexts texts;
    texts.title = utf8(edtTitle->text());
    texts.messageTitle = utf8(edtMsgTitle->text());
    texts.message = utf8(memMsg->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    texts.command = utf8(edtCommand->text());
    texts.parameters = utf8(edtParameter->text());
    texts.defaultFolder = utf8(edtDefaultFolder->text());
    return texts;
}

void TZipForm::ButtonOKClick()
{
    // The stub: list index 0 is stub language 1, text 2000; nothing selected gives text 1999.
    const int item = selectedItem(CBSFXLanguage);
    StubFileName = Txt(2000 + item);
    const QString stubPath = ProgramFolder + QLatin1Char('/') + StubFileName;
    if (StubFileName.isEmpty() || !QFileInfo(stubPath).isFile()) {
        // Said plainly, and the window stays, so another language or the stub can be chosen.
        if (CBSFXLanguage->count() == 0) {
            // Nothing to choose from: the dictionary or the settings need mending first.
            MessageFormat = dictionaryPattern(kNoLanguageListedText, kNoLanguageListedFallback);
            ShowError(FormatText(MessageFormat, {ProgramFolder}));
        } else if (item < 0) {
            MessageFormat = dictionaryPattern(kNoLanguageText, kNoLanguageFallback);
            ShowError(FormatText(MessageFormat, {ProgramFolder}));
        } else {
            MessageFormat = dictionaryPattern(kStubMissingText, kStubMissingFallback);
            ShowError(FormatText(MessageFormat, {StubFileName, ProgramFolder}));
        }
        return;
    }

    // ArchivePath keeps naming the ZIP; the EXE's path is Finish's own.
    const QString zipPath = ArchivePath;
    const QString exePath = QString::fromStdString(ChangeExtension(utf8(zipPath), ".exe"));
    const QString exeFolder = QString::fromStdString(FolderPart(utf8(exePath)));

    const SfxOptionTexts texts = OptionTexts();
    const bool noDialog = CBNoInteraction->isChecked();
    // A text the stub cannot take is refused before anything is written or asked.
    if (OptionBlockDue(texts, noDialog))
        CheckOptionTextLengths(texts);

    // Only a file is offered for replacing; a folder or a device there cannot take the EXE,
    // which creating it says.
    bool replaceAgreed = false;
    if (QFileInfo(exePath).isFile()) {
        MessageFormat = Txt(21);
        if (ShowConfirmation(FormatText(MessageFormat, {exePath})) == ModalResult::No)
            EndWithExitCode(1);
        replaceAgreed = true;
    }
    // An EXE path whose links lead to the ZIP would put the EXE in the ZIP's place, which the
    // wizard leaves unchanged: the EXE cannot be created there.
    if (ExePathReachesZip(utf8(exePath), utf8(zipPath))) {
        MessageFormat = Txt(25);
        ShowError(FormatText(MessageFormat, {exePath}));
        EndWithExitCode(2);
    }

    // The copy goes into the program folder; one installed read-only leaves the EXE's folder.
    TemporaryFile copy({utf8(ProgramFolder), utf8(exeFolder)});
    if (!copy.Created()) {
        MessageFormat = dictionaryPattern(kNoTemporaryCopyText, kNoTemporaryCopyFallback);
        ShowError(FormatText(MessageFormat, {ProgramFolder, exeFolder}));
        return;
    }
    {
        // The ZIP the user gave is only ever read.
        FileStream zip(utf8(zipPath), FileStream::Mode::Read);
        copy.Stream().CopyFrom(zip);
    }

    // The image goes into a new file beside the EXE, renamed over it only when complete: a
    // failure leaves whatever stood at the EXE's path as it was, the ZIP itself included when
    // its name ends in ".exe".
    // A name too long for the folder, something other than a file at the path, and a file its
    // user may not write all mean the EXE cannot be created.
    const auto cannotCreate = [&] {
        copy.Remove();
        MessageFormat = Txt(25);
        ShowError(FormatText(MessageFormat, {exePath}));
        EndWithExitCode(2);
    };
    // Flushed always: the EXE is read back from the disk before it is put in place, and a file
    // written back while it is written leaves little for that flush.
    std::optional<ReplacingFile> exe;
    try {
        exe.emplace(utf8(exePath), ReplacingFile::Durability::Always);
    } catch (const EFCreateError&) {
        cannotCreate();
    }
    try {
        ComposeSelfExtractor(exe->stream(), utf8(stubPath), true, texts, noDialog, copy.Stream());
    } catch (const EInvalidOperation&) {
        exe.reset();
        copy.Remove();
        MessageFormat = Txt(58);
        ShowError(MessageFormat);
        EndWithExitCode(3);
    }
    // Flushed and read back before it takes the place of an old EXE: a file system that lost a
    // write fails Finish here, as any other failed write does.
    CheckImageOnDisk(exe->stream(), utf8(exePath));
    try {
        // A file another program put at the EXE's path meanwhile is asked about like one that
        // stood there; No leaves it, and nothing of Finish is left.
        while (!exe->Commit(executeBitsOf(stubPath), replaceAgreed
                                                         ? ReplacingFile::Existing::Replace
                                                         : ReplacingFile::Existing::Keep)) {
            MessageFormat = Txt(21);
            if (ShowConfirmation(FormatText(MessageFormat, {exePath})) == ModalResult::No) {
                exe.reset();
                copy.Remove();
                EndWithExitCode(1);
            }
            replaceAgreed = true;
        }
    } catch (const EFCreateError&) {
        // Made read-only while the EXE was composed.
        exe.reset();
        cannotCreate();
    }
    exe.reset();
    copy.Remove();
    close();
}
