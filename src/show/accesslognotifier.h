#pragma once

#include "show/accessnotifier.h"

// The notifier `Access` uses until the application gives it another: writes
// each message and question to the diagnostics and answers No, so that
// nothing is ever written for an operator who was not asked.
class AccessLogNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override;
    Answer askQuestion(const QString &title, const QString &text) override;
};
