/*
 * Turns notifier calls into Prompt dialogs and hands the operator's answer back to the caller.
 */
#include "app/ui/dialogclientnotifier.h"

#include "core/prompt.h"

void DialogClientNotifier::showMessage(const QString &text)
{
    Prompt::instance()->message(nullptr, Prompt::Icon::Information, QStringLiteral("TARVEL"), text);
}

bool DialogClientNotifier::askPassword(const QString &title, const QString &label, QString *text)
{
    bool accepted = false;
    const QString answer =
        Prompt::instance()->text(nullptr, title, label, Prompt::Echo::Hidden, QString(), &accepted);
    // On cancel the caller's text stays untouched, so only the return value tells an empty
    // password from a refusal.
    if (accepted && text)
        *text = answer;
    return accepted;
}
