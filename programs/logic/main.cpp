// The logic program: IO devices, logic and a dashboard in one process. With
// "io.kx" beside the program it runs that show; without it, it edits one.
// Takes no lock: several may run at once.

#include "logicwidget.h"

#include "app/programstart.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "core/version.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    ProgramStart::beforeApplication();
    QApplication application(argc, argv);
    ProgramStart::afterApplication();
    // Static: outlives every object that may ask it. Without a display the
    // default prompt logs each request and answers as cancelled.
    static QtPrompt dialogs;
    if (ProgramStart::hasDisplay())
        Prompt::install(&dialogs);
    // SIGINT and SIGTERM end the event loop, so everything goes down in
    // order and the exit code stays 0.
    UnixSignalWatcher stopSignals;

    int result = 0;
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("TARVEL - IO - " TARVEL_VERSION_TEXT));
        auto *widget = new LogicWidget();
        // The window opens at the form's size; the run mode's dashboard
        // alone would ask for a strip of toolbar.
        window.resize(widget->size());
        window.setCentralWidget(widget);
        window.show();
        window.raise();
        QObject::connect(&stopSignals, &UnixSignalWatcher::requested, &application, &QCoreApplication::quit);
        stopSignals.arm();
        application.exec();
    }
    return result;
}
