#include "sfximage.h"

#include "filestream.h"
#include "zipoffsets.h"

void ComposeSelfExtractor(FileStream& exe, const std::string& stubPath, bool blockWanted,
                          const SfxOptionTexts& texts, bool noDialog, const std::string& zipPath)
{
    const bool writeBlock = blockWanted && OptionBlockDue(texts, noDialog);
    if (writeBlock)
        CheckOptionTextLengths(texts);

    FileStream stub(stubPath, FileStream::Mode::Read);
    exe.CopyFrom(stub);
    std::int64_t delta = stub.Size();

    if (writeBlock) {
        const std::string block = OptionBlockOf(texts, noDialog);
        exe.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
        delta += static_cast<std::int64_t>(block.size());
    }

    ShiftZipOffsets(zipPath, delta);
    stub.Close();

    FileStream zip(zipPath, FileStream::Mode::Read);
    exe.CopyFrom(zip);
    zip.Close();
}
