/*
 * Keeps the prompt the window installs and falls back to message boxes when none is installed.
 */
#include "ServicePrompt.h"

#include "MessageBoxHelper.h"

namespace {

// Information boxes with OK, or with Yes and No for a question.
class BoxPrompt : public ServicePrompt
{
public:
    void inform(const QString &title, const QString &text) override
    {
        MessageBoxHelper::information(nullptr, title, text);
    }
    bool confirm(const QString &title, const QString &text) override
    {
        // Any result other than No counts as yes.
        return MessageBoxHelper::information(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) !=
               QMessageBox::No;
    }
};

// The function-local static stays null until install, whatever order the files are initialised in.
ServicePrompt *&installed()
{
    static ServicePrompt *prompt = nullptr;
    return prompt;
}

} // namespace

ServicePrompt *ServicePrompt::current()
{
    // Built on the first call and kept until the program ends.
    static BoxPrompt fallback;
    return installed() ? installed() : &fallback;
}

void ServicePrompt::install(ServicePrompt *prompt)
{
    installed() = prompt;
}
