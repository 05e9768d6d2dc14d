// The client program: an operator front end on its own (mirror show, client
// link, skin windows, its own tracking sender in client mode) linked to a
// show server elsewhere on the network.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the link's port (TARVEL_SERVER_LISTEN: the port is
// used at the address setting) and where announcements are heard
// (TARVEL_SERVER_ANNOUNCE); see ProgramStart::Endpoints.

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "desktop/brxskinfactory.h"

#include <QApplication>
#include <QLockFile>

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

    UnixSignalWatcher unixSignals;
    QLockFile frontLock(ProgramStart::tempFolder() + QLatin1String(ProgramStart::FrontLockName));
    if (!frontLock.tryLock(ProgramStart::LockWaitMs)) {
        ProgramStart::tell(QString::fromLatin1(ProgramStart::SecondFrontText));
        return 0;
    }

    static BRXSkinFactory skins; // outlives the core and every skin
    BRXCore::Options options;
    options.variant = ProgramVariant::Client;
    options.skinFactory = &skins;
    options.setEndpoints(ProgramStart::endpointsFromEnvironment());
    BRXCore core(options, nullptr);
    core.quitApplicationOnClose(&app);
    QObject::connect(&unixSignals, &UnixSignalWatcher::requested, &core, &BRXCore::requestQuit);
    unixSignals.arm();
    app.exec();
    return 0;
}
