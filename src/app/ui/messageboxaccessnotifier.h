#pragma once

#include "show/accessnotifier.h"

// The operator-facing notifier of `Access`, asked through the program-wide
// Prompt without a parent window: an information message titled "TARVEL",
// and a question with Yes, No and Cancel, No as default. A request from any
// thread but the GUI thread shows nothing (a message goes to the debug
// output, a question answers No). `Access` keeps its own guard so that a
// further box waits until some seconds after one was closed.
//
// Thread: GUI thread only. The back-end `Access` lives in the worker
// thread; its boxes are asked for by the settings pages, which call it from
// the GUI thread.
class MessageBoxAccessNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override;
    Answer askQuestion(const QString &title, const QString &text) override;
};
