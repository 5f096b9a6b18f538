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
        // Nothing paints the window until events run, so a step between two event runs only
        // keeps its place; the widgets catch up whenever events are about to run, and on the
        // last report of a cancelled Add.
        if (ProgrType == ProgressReport::Progress && !ZipMaster1->EventsAreDue() &&
            !ZipMaster1->CancelRequested)
            MsgForm->KeepDisplay(display);
        else
            MsgForm->SetDisplay(display);
        // The work runs on the window thread: this lets the window repaint and a click on
        // Cancel reach the component before it answers the library. The component lets them
        // run every few tens of milliseconds and at each new file, not at each of the many
        // reports of a second, and not a second time in the same call-back.
        ZipMaster1->ProcessEventsIfDue();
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
