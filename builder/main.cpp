#include "application.h"
#include "forms.h"
#include "runtimetexts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    SetRuntimeLanguage(RuntimeLanguage::English);
    QApplication qt(argc, argv);
    Application& app = Application::instance();
    app.setTitle(QStringLiteral("Quillbox"));
    app.setFullStopRule(FullStopRule::WhenLastSortsAfterDot);
    CreateQuillboxForms();
    const int code = app.runMessageLoop();
    DestroyQuillboxForms();
    return code;
}
