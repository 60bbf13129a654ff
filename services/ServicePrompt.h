#pragma once

#include <QString>

// What a service asks of the listener goes through this seam instead of a box of its own:
// a notice, and a question answered yes or no. The window installs its own (boxes over the
// window); without one the message box helper shows the same texts, titled as given.
class ServicePrompt
{
public:
    virtual ~ServicePrompt() = default;

    virtual void inform(const QString &title, const QString &text) = 0;
    // True unless the listener answers no.
    virtual bool confirm(const QString &title, const QString &text) = 0;

    // The installed prompt, or the default one.
    static ServicePrompt *current();
    // prompt: null restores the default. The caller keeps ownership.
    static void install(ServicePrompt *prompt);
};
