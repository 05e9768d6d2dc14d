#pragma once

#include "comms/clientnotifier.h"

// The client link's messages and password question, asked through the
// program-wide Prompt without a parent window: an information message
// titled "TARVEL", and a text input with hidden echo.
//
// Thread: GUI thread only.
class DialogClientNotifier final : public ClientNotifier
{
public:
    void showMessage(const QString &text) override;
    bool askPassword(const QString &title, const QString &label, QString *text) override;
};
