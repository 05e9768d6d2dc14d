#pragma once

#include <QString>

// How the client link puts a message or the server-password question before
// the operator. The link has no windows: the application layer implements
// this with modal dialogs; without one, messages only go to the diagnostics
// and every question is cancelled.
//
// Called in the link's thread (the GUI thread). Both calls return once the
// operator has answered; while one is open the link handles no further
// server message (they wait and then run in order) but the thread's event
// loop keeps running.
class ClientNotifier
{
public:
    virtual ~ClientNotifier() = default;

    // A modal message without parent window.
    virtual void showMessage(const QString &text) = 0;
    // A modal password input (echo hidden, empty initial text). Returns
    // false when cancelled; text receives the answer otherwise.
    virtual bool askPassword(const QString &title, const QString &label, QString *text) = 0;
};
