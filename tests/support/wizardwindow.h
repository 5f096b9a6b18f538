#pragma once
// Creates Lanternfold's window as its main routine does, with the command line a test gives,
// and destroys it again. The run time speaks German while it lives.

#include "application.h"
#include "lanternwiz.h"
#include "runtimetexts.h"

#include <QStringList>

struct WizardWindow {
    explicit WizardWindow(const QStringList& commandLine)
    {
        SetRuntimeLanguage(RuntimeLanguage::German);
        Application& app = Application::instance();
        app.setTitle(QStringLiteral("Lanternfold"));
        app.setFullStopRule(FullStopRule::Always);
        app.resetMainForm();
        // As Application::createForm, with the command line set before the creation handler.
        ZipForm = new TZipForm();
        ZipForm->CommandLine = commandLine;
        guarded([] { ZipForm->FormCreate(); });
    }
    ~WizardWindow()
    {
        delete ZipForm;
        ZipForm = nullptr;
        Application::instance().resetMainForm();
        SetRuntimeLanguage(RuntimeLanguage::English);
    }
    WizardWindow(const WizardWindow&) = delete;
    WizardWindow& operator=(const WizardWindow&) = delete;
};
