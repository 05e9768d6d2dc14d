// The all-in-one program: the back end (show server, drive and IO links,
// logs, tracking, Art-Net, MQTT broker) on the core's worker thread and the
// operator front end (mirror show, client link, skin windows) in the GUI
// thread, talking over the show protocol on the local host.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the back end's sockets (ProgramStart::Endpoints);
// the front end's link then connects to the listen address and port.

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "desktop/brxskinfactory.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    ProgramStart::beforeApplication();
    QApplication app(argc, argv);
    ProgramStart::afterApplication();
    // Static: outlives every object that may ask it. Without a display the
    // default prompt logs each request and answers as cancelled.
    static QtPrompt dialogs;
    if (ProgramStart::hasDisplay())
        Prompt::install(&dialogs);

    // Before the lock files exist: a SIGTERM during the start-up is kept
    // and served once the event loop runs.
    UnixSignalWatcher unixSignals;
    QLockFile frontLock(ProgramStart::tempFolder() + QLatin1String(ProgramStart::FrontLockName));
    if (!frontLock.tryLock(ProgramStart::LockWaitMs)) {
        ProgramStart::tell(QString::fromLatin1(ProgramStart::SecondFrontText));
        return 0;
    }
    QLockFile backLock(ProgramStart::tempFolder() + QLatin1String(ProgramStart::BackLockName));
    if (!backLock.tryLock(ProgramStart::LockWaitMs)) {
        ProgramStart::tell(QString::fromLatin1(ProgramStart::SecondBackText));
        return 0;
    }

    ProgramStart::engineStartDelayFromEnvironment();
    static BRXSkinFactory skins; // outlives the core and every skin
    BRXCore::Options options;
    options.variant = ProgramVariant::AllInOne;
    options.skinFactory = &skins;
    options.setEndpoints(ProgramStart::endpointsFromEnvironment());
    BRXCore core(options, nullptr);
    if (!core.isStarted()) {
        ProgramStart::tell(QStringLiteral("The TARVEL back end did not start within %1 s.")
                               .arg(options.readyTimeoutMs / 1000));
        // The worker is stuck in its build: nothing can end it in order.
        std::fflush(nullptr);
        ::_exit(1);
    }
    core.quitApplicationOnClose(&app);
    QObject::connect(&unixSignals, &UnixSignalWatcher::requested, &core, &BRXCore::requestQuit);
    unixSignals.arm();
    app.exec();
    return 0;
}
