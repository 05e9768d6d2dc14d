// The server program: the show server with its drive and IO links, logs,
// tracking and Art-Net input, a status window and a tray icon.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the back end's sockets (never needed in a show):
//   TARVEL_SERVER_LISTEN=<address>:<port>     show server (default any:1025)
//   TARVEL_SERVER_ANNOUNCE=<address>:<port>   station announcements
//   TARVEL_ARTNET_PORT=<port>                 Art-Net input (default 6454)
//   TARVEL_READY_TIMEOUT_MS=<ms>              start-up limit (default 120000)
//   TARVEL_ENGINE_START_DELAY_MS=<ms>         motion engine start delay (default 5000)

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "app/unixsignalwatcher.h"
#include "core/prompt.h"
#include "core/ui/qtprompt.h"
#include "logic/indicatordatastore.h"
#include "motion/engine.h"

#include <QApplication>
#include <QLockFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// A message for the operator: a box with a display, the error output always.
void tell(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (hasDisplay())
        Prompt::instance()->message(nullptr, Prompt::Icon::Warning, QString(), text);
}

bool endpointFrom(const char *name, QHostAddress *address, quint16 *port)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return false;
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint number = value.mid(colon + 1).toUInt(&ok);
    const QHostAddress host(value.left(colon));
    if (colon < 0 || !ok || number > 65535 || host.isNull()) {
        std::fprintf(stderr, "%s: not <address>:<port>, ignored\n", name);
        return false;
    }
    *address = host;
    *port = quint16(number);
    return true;
}

BRXCore::Options optionsFromEnvironment()
{
    BRXCore::Options options;
    endpointFrom("TARVEL_SERVER_LISTEN", &options.showAddress, &options.showPort);
    endpointFrom("TARVEL_SERVER_ANNOUNCE", &options.announceAddress, &options.announcePort);
    bool ok = false;
    const uint artNet = qEnvironmentVariableIntValue("TARVEL_ARTNET_PORT", &ok);
    if (ok && artNet > 0 && artNet <= 65535)
        options.artNetPort = quint16(artNet);
    const int timeout = qEnvironmentVariableIntValue("TARVEL_READY_TIMEOUT_MS", &ok);
    if (ok && timeout > 0)
        options.readyTimeoutMs = timeout;
    return options;
}

// Read before any show document (and so any engine) exists.
void engineStartDelayFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("TARVEL_ENGINE_START_DELAY_MS"))
        return;
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("TARVEL_ENGINE_START_DELAY_MS", &ok);
    if (!ok || delay < 0) {
        std::fprintf(stderr, "TARVEL_ENGINE_START_DELAY_MS: not a number of ms, ignored\n");
        return;
    }
    Engine::setStartDelayForTests(delay);
}

} // namespace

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
    if (hasDisplay())
        Prompt::install(&dialogs);

    // Before the lock file exists (whoever sees it may stop this process)
    // and before the core: a SIGTERM during the start-up is kept and served
    // once the event loop runs.
    UnixSignalWatcher unixSignals;
    QLockFile lock(ProgramStart::tempFolder() + QLatin1String(ProgramStart::BackLockName));
    if (!lock.tryLock(100)) {
        // Without a display nobody could close a box: the text goes to the
        // error output only.
        tell(QString::fromLatin1(ProgramStart::SecondBackText));
        return 0;
    }

    engineStartDelayFromEnvironment();
    BRXCore core(optionsFromEnvironment(), nullptr);
    if (!core.isStarted()) {
        tell(QStringLiteral("The TARVEL Server back end did not start within %1 s.")
                 .arg(optionsFromEnvironment().readyTimeoutMs / 1000));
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
