#pragma once

#include <QHostAddress>
#include <QString>

// The start every program of the system shares, so that all of them read
// and write the same application settings and honour the same test
// environment.
namespace ProgramStart {

// Before the application object exists: menu bars stay inside their
// windows.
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

} // namespace ProgramStart
