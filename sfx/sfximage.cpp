#include "sfximage.h"

#include "exceptions.h"
#include "filestream.h"
#include "runtimetexts.h"
#include "sysutils.h"
#include "zipoffsets.h"

#include <memory>
#include <string>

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
    AppendShiftedZip(zip, exe, exe.Position());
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
    // Read through a descriptor of its own: FAT through FUSE hands the one that wrote the file
    // the bytes of its last cluster back as zeros until the file is opened again. Flushed pages
    // are clean, so the reads can drop them: a file system that lost or mangled a write then
    // shows it.
    std::unique_ptr<FileStream> fresh;
    try {
        fresh = std::make_unique<FileStream>("/proc/self/fd/" + std::to_string(exe.Handle()),
                                             FileStream::Mode::Read);
    } catch (const EStreamError&) {
        // No /proc: the writing descriptor is what there is.
    }
    FileStream& reader = fresh ? *fresh : exe;
    reader.ReadFromTheDisk();
    const bool readsBack = ArchiveReadsBack(reader);
    exe.SetPosition(end);
    if (!readsBack)
        throw EWriteError(FormatPattern(CurrentRuntimeTexts().notReadBack, {exePath}));
}
