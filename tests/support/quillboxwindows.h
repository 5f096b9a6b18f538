#pragma once
// Creates Quillbox's seven windows as the main routine does, and destroys them again.

#include "application.h"
#include "forms.h"

struct QuillboxWindows {
    QuillboxWindows()
    {
        Application::instance().setTitle(QStringLiteral("Quillbox"));
        Application::instance().setFullStopRule(FullStopRule::WhenLastSortsAfterDot);
        Application::instance().resetMainForm();
        CreateQuillboxForms();
    }
    ~QuillboxWindows()
    {
        DestroyQuillboxForms();
        Application::instance().resetMainForm();
    }
    QuillboxWindows(const QuillboxWindows&) = delete;
    QuillboxWindows& operator=(const QuillboxWindows&) = delete;
};
