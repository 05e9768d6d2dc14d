#pragma once

#include <QCoreApplication>
#include <QString>

class QObject;
class ShowData;

// The question whether to save the show before it goes away: the skin asks
// it when the operator closes it, the show file commands (the desktop's and
// the logic program's) before a new or opened show replaces a changed one.
// One title ("TARVEL App"), the buttons Yes, No and Cancel (Yes the
// default) and a text per occasion, asked through Prompt::instance().
//
// Thread: GUI thread only, like the prompt.
class SaveQuestion
{
    Q_DECLARE_TR_FUNCTIONS(SaveQuestion)
public:
    // What waits on the answer: it decides the question's text and the
    // text shown when the save fails.
    enum class Occasion {
        Closing,  // the app closes
        NewShow,  // a new, empty show is started
        OpenShow, // a show file or pack-and-go file is opened
        DemoShow, // a demo show of the library is opened
    };

    // The question's text for an occasion.
    static QString text(Occasion occasion);

    // Asks, parented to parent. True when the caller may go on: the answer
    // was No, or Yes and the show was saved (to its file, or, without one,
    // to the path asked for with the "Save Show" dialog); savedTo, when
    // given, then holds the path written (empty for No). False for Cancel,
    // a cancelled file dialog or a write that failed (told through the
    // prompt); the show and its file are then as they were. A null show
    // has nothing to save: Yes goes on at once.
    static bool ask(ShowData *show, QObject *parent, Occasion occasion, QString *savedTo = nullptr);

    // Before a show replaces this one: true at once when it is unchanged
    // since it was last saved or loaded (ShowData::isModified), otherwise
    // ask()'s answer.
    static bool mayReplace(ShowData *show, QObject *parent, Occasion occasion, QString *savedTo = nullptr);
};
