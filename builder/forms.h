#pragma once
// The program-wide references of Quillbox's windows. Each is set before the window's creation
// handler runs and holds the one instance until the program ends.

class TZipForm;
class TfrmAbout;
class TfrmOptions;
class TfrmChangePwd;
class TfrmDeletePwd;
class TfrmSfxOptions;
class TMsgForm;

extern TZipForm* ZipForm;
extern TfrmAbout* frmAbout;
extern TfrmOptions* frmOptions;
extern TfrmChangePwd* frmChangePwd;
extern TfrmDeletePwd* frmDeletePwd;
extern TfrmSfxOptions* frmSfxOptions;
extern TMsgForm* MsgForm;

// Creates the seven windows in their order, the main window first.
void CreateQuillboxForms();
// Destroys them in reverse order (the toolbar saves its dock state on the way).
void DestroyQuillboxForms();
