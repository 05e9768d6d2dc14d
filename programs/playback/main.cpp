// The playback program: replays a recorded motion file (".kxplay") in the
// 3D visualiser. The first argument after the program's name, when given,
// is the file opened at start; further arguments are ignored. Takes no
// lock: several players may run at once.

#include "motionplaybackwidget.h"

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
    // SIGINT and SIGTERM end the event loop, so the window and the scene go
    // down in order and the exit code stays 0.
    UnixSignalWatcher stopSignals;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TARVEL - Playback - " TARVEL_VERSION_TEXT));
    const QStringList arguments = QCoreApplication::arguments();
    const QString path = arguments.size() > 1 ? arguments.at(1) : QString();
    // The window opens at the form's size (the widget shows it once while
    // it is built).
    window.resize(809, 519);
    auto *widget = new MotionPlaybackWidget(path, &window);
    window.setCentralWidget(widget);
    QObject::connect(&stopSignals, &UnixSignalWatcher::requested, &application, &QCoreApplication::quit);
    stopSignals.arm();
    application.exec();
    return 0;
}
