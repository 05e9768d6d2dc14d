#pragma once

#include <QCoreApplication>

class QObject;
class ShowData;

// The question whether to save the show before it goes away: the skin asks
// it when the operator closes it, the show file commands before a new or
// opened show replaces a changed one. Both ask the same question (title
// "TARVEL App", the closing text, Yes, No and Cancel, Yes the default)
// through Prompt::instance().
//
// Thread: GUI thread only, like the prompt.
class SaveQuestion
{
    Q_DECLARE_TR_FUNCTIONS(SaveQuestion)
public:
    // What waits on the answer; it decides the text shown when the save fails.
    enum class Occasion { Closing, Replacing };

    // Asks, parented to parent. True when the caller may go on: the answer
    // was No, or Yes and the show was saved (to its file, or, without one,
    // to the path asked for with the "Save Show" dialog). False for Cancel,
    // a cancelled file dialog or a write that failed (told through the
    // prompt); the show and its file are then as they were. A null show
    // has nothing to save: Yes goes on at once.
    static bool ask(ShowData *show, QObject *parent, Occasion occasion);
};
