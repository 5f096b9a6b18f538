/*
 * Implements the widget-free progress arithmetic, in which ApplyProgressReport picks, for each
 * report kind, a mix of ResetProgress, a Max taken from the file size, and StepProgress.
 */
#include "progresslogic.h"

void ResetProgress(ProgressDisplay& display, const QString& text)
{
    display.FileLabel = text;
    display.Bar.Min = 1;
    display.Bar.Max = 10;
    display.Bar.Step = 1;
    display.Bar.Position = display.Bar.Min;
}

void StepProgress(ProgressBarState& bar)
{
    bar.Position += bar.Step;
    if (bar.Position > bar.Max)
        bar.Position = bar.Min;
}

int ProgressMaxForFileSize(std::int32_t fileSize)
{
    const std::int32_t quotient = fileSize / kProgressChunkBytes;
    // Example: 100000 bytes give 3 and 20000 bytes give 0, which becomes 1; negative sizes give 0
    // or less and also become 1.
    return quotient > 1 ? quotient : 1;
}

bool ApplyProgressReport(ProgressDisplay& display, int progrType, const QString& fileName,
                         std::int32_t fileSize)
{
    switch (progrType) {
    case ProgressReport::NewFile:
        ResetProgress(display, fileName);
        display.Bar.Max = ProgressMaxForFileSize(fileSize);
        // Files of one chunk or more get no step here; their Progress reports advance the bar.
        if (fileSize >= kProgressChunkBytes)
            return false;
        StepProgress(display.Bar);
        return true;
    case ProgressReport::Progress:
        // Once Position reaches Max, further reports leave the bar where it is.
        if (display.Bar.Position >= display.Bar.Max)
            return false;
        StepProgress(display.Bar);
        return true;
    case ProgressReport::EndOfBatch:
        ResetProgress(display, QString());
        return false;
    default:
        return false;
    }
}

bool IsMessageShown(int errCode) { return errCode > 0 && errCode != 100; }
