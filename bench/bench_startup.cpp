// Start-up and shut-down with a large show: 500 simulated devices and 50 IO
// devices (every address 127.0.0.1).
//
// The server program, in a process of its own: the time from the start of
// the process until the show server answers, and from SIGTERM until the
// process has ended (final backup included).
//
// The all-in-one core with the desktop's own skins, in this process (a
// private profile, offscreen): the time from building the core until the
// first skin is shown (target: at most 1 s past the fixed 2 s wait); from
// the operator's close until the core is gone with the final backup written
// (target <= 2 s); and, with the desktop up and 499 devices in a
// universal-time motion (every status delta carries them), the GUI thread's
// processor time per 100 ms status period (target <= 10 %).
//
//   bench_startup [runs] [seconds of the status run, default 10]
//                              (run it under the loopback-only namespace)

#include "app/appdata.h"
#include "app/ui/brxcore.h"
#include "comms/clientbrx.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "desktop/brxskinfactory.h"
#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

// Runs the event loop until the condition holds or the limit passed.
bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    return TestEnv::waitByClock(condition, limitMs, 20);
}

const QHostAddress kAddress(QStringLiteral("127.0.23.10"));
const QHostAddress kAllInOneAddress(QStringLiteral("127.0.23.11"));

QByteArray largeShow()
{
    QJsonArray devices, ios;
    for (int i = 0; i < 500; ++i)
        devices.append(QJsonObject{{"name", QString("Hoist %1").arg(i + 1)},
                                   {"uuid", QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64())},
                                   {"ip", "127.0.0.1"},
                                   {"port", 502},
                                   {"simulation", true}});
    for (int i = 0; i < 50; ++i)
        ios.append(QJsonObject{{"name", QString("Panel %1").arg(i + 1)},
                               {"uuid", QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64())},
                               {"ip", "127.0.0.1"},
                               {"port", 1883},
                               {"protocol", "mqtt"},
                               {"datablocks", QJsonArray()}});
    const QJsonObject show{{"show_settings", QJsonObject{{"name", "Bench"}}},
                           {"items", QJsonObject{{"devices", devices}, {"ios", ios}}}};
    return QJsonDocument(show).toJson();
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The desktop's skins, noting when the first one is shown.
class TimedSkinFactory final : public SkinFactory, public QObject
{
public:
    explicit TimedSkinFactory(const QElapsedTimer *clock) : m_clock(clock) {}
    QMainWindow *createSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData,
                            ShowData *showData, unsigned index, const Requests &requests) override
    {
        QMainWindow *skin = m_skins.createSkin(client, appProperties, appData, showData, index, requests);
        if (skin)
            skin->installEventFilter(this);
        if (!m_closeApp)
            m_closeApp = requests.closeApp;
        return skin;
    }
    void closeWithoutPrompt(QMainWindow *skin) override { m_skins.closeWithoutPrompt(skin); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && firstShownMs < 0)
            firstShownMs = m_clock->elapsed();
        return QObject::eventFilter(watched, event);
    }
    qint64 firstShownMs = -1;
    std::function<void()> m_closeApp;

private:
    const QElapsedTimer *m_clock;
    BRXSkinFactory m_skins;
};

struct AllInOneFigures
{
    qint64 startMs = -1;
    qint64 closeMs = -1;
    bool backupWritten = false;
    double guiShare = -1; // GUI thread time per 100 ms period, %
    int mirrorDevices = 0;
    bool moving = false;
};

// One all-in-one core on the show file, in this process.
AllInOneFigures runAllInOne(const QString &showFile, int statusSeconds)
{
    AllInOneFigures figures;
    {
        AppProperties settings;
        settings.setAppMode(AppProperties::SingleApp);
        settings.saveSettingsFile();
        settings.setServerLastBackup(showFile);
    }
    QElapsedTimer clock;
    TimedSkinFactory skins(&clock);
    BRXCore::Options options;
    options.variant = ProgramVariant::AllInOne;
    options.skinFactory = &skins;
    options.showAddress = kAllInOneAddress;
    options.showPort = TestEnv::freeTcpPort(kAllInOneAddress);
    options.announceAddress = kAllInOneAddress;
    options.announcePort = TestEnv::freeUdpPort(kAllInOneAddress);
    options.artNetPort = TestEnv::freeUdpPort(kAllInOneAddress);
    options.intercomAddress = kAllInOneAddress;
    options.intercomPort = TestEnv::freeTcpPort(kAllInOneAddress);
    clock.start();
    auto core = std::make_unique<BRXCore>(options, nullptr);
    figures.startMs = skins.firstShownMs;
    if (!core->isStarted())
        return figures;

    // The desktop up and logged in: the mirror holds the show, then 499
    // devices move so that every status delta carries them.
    core->appData()->access()->logIn(QStringLiteral("admin"), SystemConfig::global().adminPassword());
    ShowData *mirror = core->clientShow();
    waitFor([mirror] { return mirror->items()->devices()->size() >= 500; }, 120000);
    figures.mirrorDevices = mirror->items()->devices()->size();
    ShowData *backEnd = core->serverShow();
    bool moving = false;
    waitFor(
        [&] {
            QMetaObject::invokeMethod(
                core->showServer(),
                [&] {
                    if (!backEnd->engine()->isMotionRunning())
                        return;
                    const QList<Device *> devices = *backEnd->items()->devices();
                    for (int i = 0; i < devices.size() - 1; ++i) {
                        devices.at(i)->reference(0, false);
                        devices.at(i)->move(QUuid(), 0, 800, 1000, 1000, 0, false);
                        devices.at(i)->setUniversalTimer(double(i % 8) / 8.0, 500, 4000, false);
                    }
                    moving = true;
                },
                Qt::BlockingQueuedConnection);
            return moving;
        },
        120000);
    if (!moving) {
        std::fprintf(stderr, "bench_startup: the back end's engine did not run; no motion\n");
        return figures;
    }
    figures.moving = true;
    waitFor([] { return false; }, 2000); // the motion under way
    const qint64 cpuBefore = threadCpuNs();
    QElapsedTimer window;
    window.start();
    waitFor([] { return false; }, statusSeconds * 1000);
    const double periods = double(window.elapsed()) / 100.0;
    figures.guiShare = double(threadCpuNs() - cpuBefore) / 1e6 / periods; // ms per 100 ms = %

    // The operator closes: skins, close(), the loop's end 250 ms later, the
    // shut-down with the final backup.
    core->afterFinalBackup = [&figures](bool written) { figures.backupWritten = written; };
    core->quitApplicationOnClose(qApp);
    QElapsedTimer closing;
    QTimer::singleShot(0, [&] {
        closing.start();
        if (skins.m_closeApp)
            skins.m_closeApp();
        else
            core->closeApp();
    });
    QCoreApplication::exec();
    core.reset();
    figures.closeMs = closing.elapsed();
    return figures;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("TARVEL_ISOLATED") != QLatin1String("1")) {
        std::fprintf(stderr, "bench_startup: run it in the loopback-only namespace (TARVEL_ISOLATED=1)\n");
        return 2;
    }
    // A private profile for the in-process core: its settings, logs and
    // backups never touch the user's own.
    QTemporaryDir home;
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(home.path()).mkpath(folder);
    qputenv("HOME", home.filePath("home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toLocal8Bit());
    qputenv("TMPDIR", home.filePath("tmp").toLocal8Bit());
    QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    const int statusSeconds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 10;
    const QByteArray show = largeShow();

    std::printf("Server program\n%-6s %22s %22s\n", "run", "start to listening ms", "SIGTERM to exit ms");
    for (int run = 1; run <= runs; ++run) {
        ServerProgramProfile profile;
        if (!profile.create(show)) {
            std::fprintf(stderr, "bench_startup: cannot make the profile\n");
            return 1;
        }
        const quint16 port = TestEnv::freeTcpPort(kAddress);

        QProcess server;
        server.setProcessEnvironment(profile.environment(kAddress, port));
        server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        server.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        server.start(ServerProgramProfile::programPath(), QStringList());
        RawShowClient client;
        bool up = false;
        while (!up && clock.elapsed() < 180000 && server.state() != QProcess::NotRunning) {
            up = client.connectTo(kAddress, port, 2000);
            if (!up)
                QThread::msleep(20);
        }
        const qint64 startMs = clock.elapsed();
        if (!up) {
            std::fprintf(stderr, "bench_startup: the server did not come up\n");
            server.kill();
            return 1;
        }
        clock.restart();
        ::kill(pid_t(server.processId()), SIGTERM);
        server.waitForFinished(180000);
        std::printf("%-6d %22lld %22lld\n", run, startMs, clock.elapsed());
        std::fflush(stdout);
    }
    std::printf("(the start includes the fixed 2000 ms wait of the core object)\n\n");

    // The in-process core's debug output would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    Engine::setStartDelayForTests(0);
    QFile showFile(home.filePath("bench.kx"));
    if (!showFile.open(QIODevice::WriteOnly) || showFile.write(show) != show.size()) {
        std::fprintf(stderr, "bench_startup: cannot write the show\n");
        return 1;
    }
    showFile.close();
    std::printf("All-in-one core, in this process (%d s status run)\n", statusSeconds);
    std::printf("%-6s %20s %20s %8s %24s\n", "run", "to first skin ms", "close to gone ms", "backup",
                "GUI thread per 100 ms %");
    for (int run = 1; run <= runs; ++run) {
        const AllInOneFigures figures = runAllInOne(showFile.fileName(), statusSeconds);
        if (figures.startMs < 0 || figures.mirrorDevices < 500 || !figures.moving) {
            std::fprintf(stderr, "bench_startup: the all-in-one desktop did not come up (%d devices)\n",
                         figures.mirrorDevices);
            return 1;
        }
        std::printf("%-6d %20lld %20lld %8s %24.2f\n", run, figures.startMs, figures.closeMs,
                    figures.backupWritten ? "written" : "FAILED", figures.guiShare);
        std::fflush(stdout);
    }
    std::printf("(targets: first skin <= 3000 ms, the fixed 2000 ms wait included; close <= 2000 ms, the\n"
                " 250 ms quit delay included; GUI thread <= 10 %%)\n");
    return 0;
}
