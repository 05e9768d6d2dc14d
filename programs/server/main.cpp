// The server program: the show server with its drive and IO links, logs,
// tracking and Art-Net input, a status window and a tray icon.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the back end's sockets (ProgramStart::Endpoints).

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "logic/indicatordatastore.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // No dashboards here: the show documents get no data manager and run no
    // data-manager thread. Chosen before any show document exists.
    IndicatorDataStore::setFactory(nullptr);
    ProgramStart::beforeApplication();
    QApplication app(argc, argv);
    ProgramStart::afterApplication();
    // Dialogs only where someone can answer them: without a display the
    // default prompt logs each request and answers as cancelled. Static: it
    // outlives every object that may ask it.
    static QtPrompt dialogs;
    if (ProgramStart::hasDisplay())
        Prompt::install(&dialogs);

    // Before the lock file exists (whoever sees it may stop this process)
    // and before the core: a SIGTERM during the start-up is kept and served
    // once the event loop runs.
    UnixSignalWatcher unixSignals;
    QLockFile lock(ProgramStart::tempFolder() + QLatin1String(ProgramStart::BackLockName));
    if (!lock.tryLock(ProgramStart::LockWaitMs)) {
        ProgramStart::tell(QString::fromLatin1(ProgramStart::SecondBackText));
        return 0;
    }

    ProgramStart::engineStartDelayFromEnvironment();
    BRXCore::Options options;
    options.variant = ProgramVariant::Server;
    options.setEndpoints(ProgramStart::endpointsFromEnvironment());
    BRXCore core(options, nullptr);
    if (!core.isStarted()) {
        ProgramStart::tell(QStringLiteral("The TARVEL Server back end did not start within %1 s.")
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
