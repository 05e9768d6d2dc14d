/*
 * Carries out the programs' shared start-up steps: message handling before the application object,
 * then fonts, icon and names, then environment overrides and instance locks. An unset variable
 * changes nothing; a malformed one is named on the error output and the default stays. A held lock
 * or a late back end is reported through tell(), which adds a box where hasDisplay() finds a
 * display. lockInstances() leaves the locks with its caller, while backEndNotStarted() never
 * returns.
 */
#include "app/programstart.h"

#include "app/repeatedmessagefilter.h"
#include "core/prompt.h"
#include "core/systemconfig.h"
#include "core/unreportedallocations.h"
#include "core/version.h"
#include "motion/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

// The programs' own images live in a static library: registered by hand.
static void programStartInitImages()
{
    // Q_INIT_RESOURCE declares a function of its own, so it has to stand outside every namespace.
    // Without the call the linker may drop the images from a static library.
    Q_INIT_RESOURCE(programimages);
}

namespace ProgramStart {

const char *const FrontLockName = "/BRX_Front.lock";
const char *const BackLockName = "/BRX_Back.lock";
const char *const SecondFrontText =
    "You already have one TARVEL App running.\r\nOnly one instance is allowed.";
const char *const SecondBackText =
    "You already have one TARVEL Server running.\r\nOnly one instance is allowed.";

namespace {

// Writes address and port together, after every check has passed, so the caller's defaults survive
// bad input.
bool programStartEndpoint(const char *name, QHostAddress *address, quint16 *port)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return false;
    // The last colon separates the port, so an IPv6 address keeps its own: "::1:1025" gives host
    // ::1 and port 1025.
    const int colon = value.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint number = value.mid(colon + 1).toUInt(&ok);
    const QHostAddress host(value.left(colon));
    // With no colon, mid(0) and left(-1) both yield the whole text, so the position needs its own
    // test. Port 0 passes, 65536 does not.
    if (colon < 0 || !ok || number > 65535 || host.isNull()) {
        std::fprintf(stderr, "%s: not <address>:<port>, ignored\n", name);
        return false;
    }
    *address = host;
    *port = quint16(number);
    return true;
}

} // namespace

void beforeApplication()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Each trace as it is written, with its own prefix, without the name of
    // its logging category in front.
    qSetMessagePattern(QStringLiteral("%{message}"));
    RepeatedMessageFilter::install();
}

QString digitalFontSubstitute()
{
    // Only a GUI application has a font database.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QString();
    const QStringList families = QFontDatabase().families();
    for (const char *candidate : {"DSEG7 Classic", "DSEG7 Modern"}) {
        if (families.contains(QLatin1String(candidate), Qt::CaseInsensitive))
            return QLatin1String(candidate);
    }
    return QString();
}

void afterApplication()
{
    const char *const fonts[] = {":/fonts/digital-7-mono.ttf",
                                 ":/fonts/expresswayrg.ttf",
                                 ":/fonts/arimo/Arimo-Regular.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Bold.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Medium.ttf",
                                 ":/fonts/roboto-hinted/Roboto-Regular.ttf"};
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    for (const char *font : fonts) {
        if (gui && QFile::exists(QLatin1String(font)))
            QFontDatabase::addApplicationFont(QLatin1String(font));
    }
    // Comes before the window icon, since a resource path resolves only once its data is
    // registered.
    programStartInitImages();
    if (gui)
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/yelmico.png")));
    const QString digital = digitalFontSubstitute();
    if (!digital.isEmpty())
        QFont::insertSubstitution(QStringLiteral("Digital-7 Mono"), digital);
    QCoreApplication::setOrganizationName(SystemConfig::organisationName());
    // The maker's web domain is not ours to name: a reserved placeholder.
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarvel.invalid"));
    QCoreApplication::setApplicationName(SystemConfig::applicationName());
    UnreportedAllocations::keepOffscreenScreens();
}

QString tempFolder()
{
    return QDir::tempPath();
}

QString versionLine()
{
    return QStringLiteral("TARVEL v" TARVEL_VERSION_TEXT);
}

Endpoints endpointsFromEnvironment()
{
    Endpoints endpoints;
    programStartEndpoint("TARVEL_SERVER_LISTEN", &endpoints.showAddress, &endpoints.showPort);
    programStartEndpoint("TARVEL_SERVER_ANNOUNCE", &endpoints.announceAddress, &endpoints.announcePort);
    programStartEndpoint("TARVEL_INTERCOM_LISTEN", &endpoints.intercomAddress, &endpoints.intercomPort);
    bool ok = false;
    if (qEnvironmentVariableIsSet("TARVEL_ARTNET_PORT")) {
        const uint artNet = qEnvironmentVariable("TARVEL_ARTNET_PORT").toUInt(&ok);
        // The range is tested before the cast to 16 bits, which would turn 70000 into 4464. Text
        // and negative numbers have already cleared ok.
        if (ok && artNet > 0 && artNet <= 65535)
            endpoints.artNetPort = quint16(artNet);
        else
            std::fprintf(stderr, "TARVEL_ARTNET_PORT: not a port, ignored\n");
    }
    if (qEnvironmentVariableIsSet("TARVEL_READY_TIMEOUT_MS")) {
        const int timeout = qEnvironmentVariableIntValue("TARVEL_READY_TIMEOUT_MS", &ok);
        if (ok && timeout > 0)
            endpoints.readyTimeoutMs = timeout;
        else
            std::fprintf(stderr, "TARVEL_READY_TIMEOUT_MS: not a number of ms, ignored\n");
    }
    return endpoints;
}

void engineStartDelayFromEnvironment()
{
    if (!qEnvironmentVariableIsSet("TARVEL_ENGINE_START_DELAY_MS"))
        return;
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("TARVEL_ENGINE_START_DELAY_MS", &ok);
    // Zero is accepted as a delay, whereas the ready timeout must be positive.
    if (!ok || delay < 0) {
        std::fprintf(stderr, "TARVEL_ENGINE_START_DELAY_MS: not a number of ms, ignored\n");
        return;
    }
    Engine::setStartDelayForTests(delay);
}

bool hasDisplay()
{
    // The name is empty without a QGuiApplication, so a console program counts as having no
    // display.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

void tell(const QString &text)
{
    // Written and flushed first, so the text is out whatever the prompt does afterwards.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (hasDisplay())
        Prompt::instance()->message(nullptr, Prompt::Icon::Warning, QString(), text);
}

bool hasBackEnd(ProgramVariant variant)
{
    return variant != ProgramVariant::Client;
}

bool lockInstances(ProgramVariant variant, InstanceLocks *locks)
{
    // The client takes the front lock, the server the back one, the all-in-one program both.
    // Client and server can thus run side by side, but neither beside the all-in-one program.
    if (variant != ProgramVariant::Server) {
        locks->front.reset(new QLockFile(tempFolder() + QLatin1String(FrontLockName)));
        if (!locks->front->tryLock(LockWaitMs)) {
            tell(QString::fromLatin1(SecondFrontText));
            return false;
        }
    }
    if (hasBackEnd(variant)) {
        locks->back.reset(new QLockFile(tempFolder() + QLatin1String(BackLockName)));
        // On failure here a front lock already taken stays held until the caller releases it.
        if (!locks->back->tryLock(LockWaitMs)) {
            tell(QString::fromLatin1(SecondBackText));
            return false;
        }
    }
    return true;
}

void backEndNotStarted(ProgramVariant variant, int timeoutMs)
{
    const QString program =
        variant == ProgramVariant::Server ? QStringLiteral("TARVEL Server") : QStringLiteral("TARVEL");
    // Whole seconds: 120000 ms reads as 120 s, 1500 ms as 1 s.
    tell(QStringLiteral("The %1 back end did not start within %2 s.").arg(program).arg(timeoutMs / 1000));
    // _exit() runs no destructors or exit handlers and need not flush stdio buffers, so pending
    // output is written first.
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace ProgramStart
