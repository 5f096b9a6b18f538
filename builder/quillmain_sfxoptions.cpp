// The main window's command that shows the self-extractor options.

#include "quillmain.h"

#include "application.h"
#include "forms.h"
#include "frmSFX.h"

#include <QToolButton>

void TZipForm::connectSfxOptionsCommand()
{
    connect(TbbutSfxOptions, &QToolButton::clicked, this, [this] { TbbutSfxOptionsClick(); });
}

// Shows the single instance modally and reads no result.
void TZipForm::TbbutSfxOptionsClick()
{
    guarded([] { frmSfxOptions->exec(); });
}
