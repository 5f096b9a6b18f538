// The ZIP component's events: progress drives the progress window, the library's messages are
// shown to the user.

#include "quillmain.h"

#include "application.h"
#include "forms.h"
#include "messagebox.h"
#include "progresslogic.h"
#include "zipMessg.h"
#include "zipmaster.h"

void TZipForm::ZipMaster1Progress(int ProgrType, const QString& Filename, qint32 FileSize)
{
    guarded([&] {
        ProgressDisplay display = MsgForm->Display();
        ApplyProgressReport(display, ProgrType, Filename, FileSize);
        // A new file or a step keeps its place until the component says the display is due
        // again: a paint costs more than adding a small file. The end of the batch shows at
        // once, and so does the report of a cancelled Add, its last.
        if (!ZipMaster1->DisplayIsDue() && !ZipMaster1->CancelRequested)
            MsgForm->KeepDisplay(display);
        else
            MsgForm->SetDisplay(display);
        // The work runs on the window thread: this lets the window repaint and a click on
        // Cancel reach the component before it answers the library. The component lets them
        // run when the display is due and at the Add's first report, not a second time in the
        // same call-back.
        ZipMaster1->ProcessEventsIfDue();
        // A click on Cancel just now makes this report the Add's last.
        if (ZipMaster1->CancelRequested)
            MsgForm->ShowDisplay();
    });
}

void TZipForm::ZipMaster1Message(int ErrCode, const QString& Message)
{
    guarded([&] {
        // A message box runs events of its own: the window must show where the work stands.
        MsgForm->ShowDisplay();
        if (IsMessageShown(ErrCode))
            ShowMessage(Message, MsgKind::Plain, MsgButton::OK, MsgButton::OK, ModalResult::OK);
    });
}
