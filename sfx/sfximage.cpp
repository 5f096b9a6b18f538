#include "sfximage.h"

#include "exceptions.h"
#include "filestream.h"
#include "runtimetexts.h"
#include "sysutils.h"
#include "zipoffsets.h"

void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, FileStream& zip)
{
    const bool writeBlock = blockWanted && OptionBlockDue(texts, noDialog);
    if (writeBlock)
        CheckOptionTextLengths(texts);

    FileStream stub(stubPath, FileStream::Mode::Read);
    exe.CopyFrom(stub);
    stub.Close();
    if (writeBlock) {
        const std::string block = OptionBlockOf(texts, noDialog);
        exe.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    }

    // The copy's offsets are shifted, never the ZIP's: a ZIP changed in place reads as no
    // archive until the EXE is complete, and a process killed meanwhile would leave it so.
    // They count from the first byte of the EXE afterwards: S + L from a stream at 0.
    const std::int64_t archiveAt = exe.Position();
    exe.CopyFrom(zip);
    const std::int64_t imageEnd = exe.Position();
    ShiftZipOffsets(exe, archiveAt, archiveAt);
    exe.SetPosition(imageEnd);
}

void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, const std::string& zipPath)
{
    FileStream zip(zipPath, FileStream::Mode::Read, FileStream::Share::Exclusive);
    ComposeSelfExtractor(exe, stubPath, blockWanted, texts, noDialog, zip);
}

void CheckImageOnDisk(FileStream& exe, const std::string& exePath)
{
    const std::int64_t end = exe.Position();
    exe.Commit();
    // Flushed pages are clean, so the reads can drop them: a file system that lost or mangled a
    // write then shows it.
    exe.ReadFromTheDisk();
    const bool readsBack = ArchiveReadsBack(exe);
    exe.SetPosition(end);
    if (!readsBack)
        throw EWriteError(FormatPattern(CurrentRuntimeTexts().notReadBack, {exePath}));
}
