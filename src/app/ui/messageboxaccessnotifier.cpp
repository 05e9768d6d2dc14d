/*
 * Shows the access messages and questions as Prompt dialogs, after checking that the caller runs
 * in the GUI thread. Elsewhere no dialog opens: the text is logged and a question gets the answer
 * No.
 */
#include "app/ui/messageboxaccessnotifier.h"

#include "core/prompt.h"
#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {
const char *const kMessageBoxAccessNotifierPrefix = "MessageBoxAccessNotifier:";

bool inGuiThread()
{
    // The application object lives in the GUI thread, so its thread serves as the reference.
    if (QThread::currentThread() == qApp->thread())
        return true;
    qCWarning(lcApp) << kMessageBoxAccessNotifierPrefix << "asked outside the GUI thread; no box shown";
    return false;
}
} // namespace

void MessageBoxAccessNotifier::showMessage(const QString &text)
{
    if (!inGuiThread()) {
        qCWarning(lcApp).noquote() << kMessageBoxAccessNotifierPrefix << text;
        return;
    }
    Prompt::instance()->message(nullptr, Prompt::Icon::Information, QStringLiteral("TARVEL"), text);
}

AccessNotifier::Answer MessageBoxAccessNotifier::askQuestion(const QString &title, const QString &text)
{
    if (!inGuiThread())
        return Answer::No;
    switch (Prompt::instance()->question(nullptr, title, text, Prompt::Yes | Prompt::No | Prompt::Cancel,
                                         Prompt::No)) {
    case Prompt::Yes:
        return Answer::Yes;
    case Prompt::Cancel:
        return Answer::Cancel;
    // No, and any result other than Yes or Cancel, counts as a refusal.
    default:
        return Answer::No;
    }
}
