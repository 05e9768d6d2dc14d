#pragma once

#include "show/accessnotifier.h"

// The operator-facing notifier of `Access`: modal message boxes without a
// parent window. The information box has an OK button; the question has
// Yes, No and Cancel with No as default. `Access` keeps its own guard so
// that a further box waits until some seconds after one was closed.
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
