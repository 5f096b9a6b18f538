#pragma once
// The progress window's arithmetic, kept apart from the widgets: what a report of the ZIP
// component does to the file label and the progress bar, and which messages are shown.

#include <QString>

#include <cstdint>

// Report kinds of the ZIP component's progress event, by the numbers it sends.
namespace ProgressReport {
inline constexpr int NewFile = 0;
inline constexpr int Progress = 1;
inline constexpr int EndOfBatch = 2;
} // namespace ProgressReport

// The bar as a range, a step and a position. The defaults are the window's design: 0 to 100 at
// 0, with the control's usual step of 10.
struct ProgressBarState {
    int Min = 0;
    int Max = 100;
    int Step = 10;
    int Position = 0;
    friend bool operator==(const ProgressBarState&, const ProgressBarState&) = default;
};

// What the progress window shows.
struct ProgressDisplay {
    QString FileLabel;
    ProgressBarState Bar;
    friend bool operator==(const ProgressDisplay&, const ProgressDisplay&) = default;
};

// The library reads 32 KiB between two progress reports.
inline constexpr std::int32_t kProgressChunkBytes = 32768;

// Label T; range 1 to 10, step 1, position 1.
void ResetProgress(ProgressDisplay& display, const QString& text);

// Adds Step to Position; past Max the bar starts over from Min, as the platform's control does.
void StepProgress(ProgressBarState& bar);

// The bar's Max for a new file: FileSize div 32768 (truncated towards zero), at least 1. The
// largest 32-bit size gives 65535, the top of a 16-bit progress range.
int ProgressMaxForFileSize(std::int32_t fileSize);

// One progress report: new file (reset with its name, Max from its size, one step at once
// when it is smaller than 32768 bytes, negative sizes too), a progress step (one step while
// Position < Max), end of batch (reset with an empty label); other kinds change nothing.
// Returns whether the bar made a step (a step on a bar of one place wraps back to where it was).
bool ApplyProgressReport(ProgressDisplay& display, int progrType, const QString& fileName,
                         std::int32_t fileSize);

// The library's messages are shown when their code is above 0, except 100; code 0 carries the
// component's own messages, which it has shown already.
bool IsMessageShown(int errCode);
