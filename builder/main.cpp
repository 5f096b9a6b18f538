#include "application.h"
#include "forms.h"
#include "runtimetexts.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // Without TZ, the C library checks /etc/localtime again at every local-time conversion, and
    // the archive library converts one time per entry at every Add. ":/etc/localtime" names the
    // same zone the unset variable means. Set before any thread exists, as setenv requires.
    setenv("TZ", ":/etc/localtime", 0);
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
