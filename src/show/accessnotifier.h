#pragma once

#include <QString>

// How `Access` puts a message or a question before the operator. The model
// has no windows: the application layer implements this with message boxes;
// the default implementation only writes diagnostics and answers No.
//
// Called in the thread of the `Access` copy that asks (the GUI thread for the
// front-end copy). Both calls are modal: they return once the operator has
// closed the message or answered.
class AccessNotifier
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~AccessNotifier() = default;

    // An information box with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // A question with Yes, No and Cancel, No being the default.
    virtual Answer askQuestion(const QString &title, const QString &text) = 0;
};
