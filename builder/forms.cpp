/*
 * Defines the seven program-wide window pointers and creates and destroys the windows through
 * them. Creation goes through Application::createForm, main window first. Destruction deletes in
 * reverse order and sets each pointer back to null.
 */
#include "forms.h"

#include "application.h"
#include "formAbout.h"
#include "frmOpt.h"
#include "frmPwd.h"
#include "frmPwdDelete.h"
#include "frmSFX.h"
#include "quillmain.h"
#include "zipMessg.h"

TZipForm* ZipForm = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmOptions* frmOptions = nullptr;
TfrmChangePwd* frmChangePwd = nullptr;
TfrmDeletePwd* frmDeletePwd = nullptr;
TfrmSfxOptions* frmSfxOptions = nullptr;
TMsgForm* MsgForm = nullptr;

void CreateQuillboxForms()
{
    Application& app = Application::instance();
    app.createForm(ZipForm);
    app.createForm(frmAbout);
    app.createForm(frmOptions);
    app.createForm(frmChangePwd);
    app.createForm(frmDeletePwd);
    app.createForm(frmSfxOptions);
    app.createForm(MsgForm);
}

template <class Form> static void destroy(Form*& form)
{
    // Because each pointer is set to null after its delete, a second DestroyQuillboxForms deletes
    // nothing.
    delete form;
    form = nullptr;
}

void DestroyQuillboxForms()
{
    destroy(MsgForm);
    destroy(frmSfxOptions);
    destroy(frmDeletePwd);
    destroy(frmChangePwd);
    destroy(frmOptions);
    destroy(frmAbout);
    destroy(ZipForm);
}
