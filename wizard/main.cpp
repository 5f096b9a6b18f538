#include "application.h"
#include "lanternwiz.h"
#include "runtimetexts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    SetRuntimeLanguage(RuntimeLanguage::German);
    QApplication qt(argc, argv);
    Application& app = Application::instance();
    app.setTitle(QStringLiteral("Lanternfold"));
    app.setFullStopRule(FullStopRule::Always);
    app.createForm(ZipForm);
    // A cancelled choice of the ZIP ends the program before the window is shown.
    const int code = ZipForm->QuitRequested ? 0 : app.runMessageLoop();
    delete ZipForm;
    ZipForm = nullptr;
    return code;
}
