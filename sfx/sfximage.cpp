#include "sfximage.h"

#include "filestream.h"
#include "zipoffsets.h"

void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, const std::string& zipPath,
                          std::int64_t* shiftedBy)
{
    if (shiftedBy)
        *shiftedBy = 0;
    const bool writeBlock = blockWanted && OptionBlockDue(texts, noDialog);
    if (writeBlock)
        CheckOptionTextLengths(texts);

    FileStream stub(stubPath, FileStream::Mode::Read);
    exe.CopyFrom(stub);
    if (writeBlock) {
        const std::string block = OptionBlockOf(texts, noDialog);
        exe.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    }

    // The archive's offsets count from the first byte of the EXE: S + L from a stream at 0.
    ShiftZipOffsets(zipPath, exe.Position());
    if (shiftedBy)
        *shiftedBy = exe.Position();
    stub.Close();

    FileStream zip(zipPath, FileStream::Mode::Read);
    exe.CopyFrom(zip);
    zip.Close();
}
