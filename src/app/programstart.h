#pragma once

#include "app/programvariant.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"

#include <QHostAddress>
#include <QLockFile>
#include <QString>

#include <memory>

// The start every program of the system shares, so that all of them read
// and write the same application settings and honour the same test
// environment.
namespace ProgramStart {

// Before the application object exists: menu bars stay inside their
// windows; traces are written as they are, without their logging category
// (QT_MESSAGE_PATTERN="%{category}: %{message}" shows it), and a library's
// repeated message is thinned out (RepeatedMessageFilter).
void beforeApplication();
// After the application object exists: sets the window icon
// (":/images/yelmico.png"), registers the application fonts
// (a missing one is skipped silently; "Digital-7 Mono" is drawn with DSEG7
// when that family is installed), then sets the organisation name, domain
// and application name.
void afterApplication();
// The system's temporary folder (lock files live there).
QString tempFolder();
// "TARVEL v1.5.25".
QString versionLine();

// The family that stands in for "Digital-7 Mono" when it is installed
// ("DSEG7 Classic"); empty otherwise.
QString digitalFontSubstitute();

// Where the back end listens and how long its start may take. The defaults
// are the production values; the environment may move every socket for
// tests and local runs (never needed in a show):
//   TARVEL_SERVER_LISTEN=<address>:<port>     show server (default any:1025);
//                                             the desktop programs' link
//                                             connects to that port
//   TARVEL_SERVER_ANNOUNCE=<address>:<port>   station announcements
//   TARVEL_ARTNET_PORT=<port>                 Art-Net input (default 6454)
//   TARVEL_INTERCOM_LISTEN=<address>:<port>   intercom server (default
//                                             any:1026); the desktop
//                                             programs' intercom connects
//                                             to that port
//   TARVEL_READY_TIMEOUT_MS=<ms>              start-up limit (default 120000)
// A value that does not parse is reported on the error output and ignored.
struct Endpoints
{
    QHostAddress showAddress = QHostAddress::Any;
    quint16 showPort = 1025;
    QHostAddress announceAddress = QHostAddress::Broadcast;
    quint16 announcePort = 0; // 0: the protocol's own
    quint16 artNetPort = 6454;
    int readyTimeoutMs = 120000;
    QHostAddress intercomAddress = QHostAddress::Any;
    quint16 intercomPort = 1026;
};
Endpoints endpointsFromEnvironment();
// TARVEL_ENGINE_START_DELAY_MS=<ms> (default 5000): read before any show
// document, and so any motion engine, exists.
void engineStartDelayFromEnvironment();

// Whether the program runs on a real display (not offscreen or minimal).
bool hasDisplay();
// A message for the operator: the error output always, and a warning box
// through the program-wide prompt when there is a display.
void tell(const QString &text);

// The lock files and the texts shown when another instance holds them.
extern const char *const FrontLockName;
extern const char *const BackLockName;
extern const char *const SecondFrontText;
extern const char *const SecondBackText;
// How long a lock is tried before the program gives up.
constexpr int LockWaitMs = 100;

// The single-instance locks a program holds for its life: the front end's
// (programs with windows) and the back end's (programs with the back end),
// taken in that order. Released in the reverse order on destruction.
struct InstanceLocks
{
    std::unique_ptr<QLockFile> front;
    std::unique_ptr<QLockFile> back;
};
// Takes the locks of `variant` into `locks`. When another instance holds
// one, tells its text (SecondFrontText, SecondBackText), stops there and
// returns false.
bool lockInstances(ProgramVariant variant, InstanceLocks *locks);
// Whether `variant` runs the back end (the motion engine, the show server).
bool hasBackEnd(ProgramVariant variant);
// The back end did not start within timeoutMs: tells so and ends the
// process with exit code 1 at once (its worker is stuck in its build:
// nothing can end it in order).
[[noreturn]] void backEndNotStarted(ProgramVariant variant, int timeoutMs);

// One program from start to end, returning its exit code; the widget types
// come from the program (Application: QApplication, Dialogs: the prompt for
// a display, Core: the program core), so this rung stays free of them.
// skins() gives the skin factory of the core's options (nullptr for the
// server); it is called once the locks are held, so a factory it keeps as a
// function-local static outlives the core. Steps, in order: the
// application object (between beforeApplication() and afterApplication());
// the dialogs installed where
// there is a display; the signal watcher (before the lock files exist, as
// whoever sees them may stop this process, and before the core: a SIGTERM
// during the start-up is kept and served once the event loop runs); the
// locks; the engine's start delay (programs with the back end); the core,
// whose start the programs with the back end wait for; the event loop.
template <typename Application, typename Dialogs, typename Core, typename SkinsFunction>
int run(int &argc, char **argv, ProgramVariant variant, SkinsFunction skins)
{
    beforeApplication();
    Application app(argc, argv);
    afterApplication();
    // Static: outlives every object that may ask it. Without a display the
    // default prompt logs each request and answers as cancelled.
    static Dialogs dialogs;
    if (hasDisplay())
        Prompt::install(&dialogs);

    UnixSignalWatcher unixSignals;
    InstanceLocks locks;
    if (!lockInstances(variant, &locks))
        return 0;

    if (hasBackEnd(variant))
        engineStartDelayFromEnvironment();
    typename Core::Options options;
    options.variant = variant;
    options.skinFactory = skins();
    options.setEndpoints(endpointsFromEnvironment());
    Core core(options, nullptr);
    if (hasBackEnd(variant) && !core.isStarted())
        backEndNotStarted(variant, options.readyTimeoutMs);
    core.quitApplicationOnClose(&app);
    QObject::connect(&unixSignals, &UnixSignalWatcher::requested, &core, &Core::requestQuit);
    unixSignals.arm();
    app.exec();
    return 0;
}

} // namespace ProgramStart
