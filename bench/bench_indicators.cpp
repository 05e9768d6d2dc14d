// The indicators' share of the back end's work: a show with 200 indicators
// whose conditions watch 500 devices (driverless, fed drive records as their
// links would hand them over). Prints the time to build the 100 ms status
// delta and its size, the cost of one log tick of all indicators with both
// logging destinations on (through the show document into the logger), and
// the time to load and to clear such a show.
//
//   bench_indicators [rounds]          (default 100)

#include "benchstats.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "framework/cueworld.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Device and indicator counts are divisible, so (i * 5) % kDevices below walks devices 0, 5, ...
// 495 and then starts again at 0: each of those 100 devices is watched by two indicators.
constexpr int kDevices = 500;
constexpr int kIndicators = 200;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Taken from nanoseconds, as elapsed() would cut the short steps measured here to whole
// milliseconds.
double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void row(const char *what, const std::vector<double> &ms)
{
    std::printf("%-44s p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, percentile(ms, 0.5),
                percentile(ms, 0.99), percentile(ms, 1.0));
}
} // namespace

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last, after the logger and the show. The variables
    // are set before any Qt or application object exists, so paths derived from them lead into
    // this folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    // Text that is no number becomes 0 and so runs one round.
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    // Both hooks are static and are set before the show is built. The factory returns an empty
    // Drivers, so the devices change only through reportDrive() in the loop.
    Engine::setStartDelayForTests(Engine::StepByHand);
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });

    ShowData show(ShowData::BackEnd, QUuid::createUuid());
    show.showSettings()->setLogicModule(true, false);
    AppProperties props;
    Logger::Options options;
    options.dataFolder = home.filePath("logs");
    options.startTimers = false;
    Logger logger(&show, &props, nullptr, options);

    QList<Device *> devices;
    for (int i = 0; i < kDevices; ++i)
        devices << show.items()->addDevice(false);
    QList<Indicator *> indicators;
    for (int i = 0; i < kIndicators; ++i) {
        Indicator *indicator = show.panelDisplay()->newIndicator(false);
        Input *input = indicator->getInput();
        input->setType(Input::TypeDevice, false);
        input->setId(Logic::TargetId{devices.at((i * 5) % kDevices)->uuid(), -1, QUuid(), 0}, false);
        input->setVariable(Input::Position, false);
        input->setActiveWhen(Input::Greater, false);
        // Device i is handed 10 * r + i in round r. With 100 rounds device 495 passes 1000 in
        // round 51 (1005), while device 0 ends at 990, so some conditions change during the run
        // and others do not.
        input->setValue(1000, false);
        indicator->setEnableRemoteLogging(true, false);
        indicator->setEnableCustomCloudLogging(true, false);
        indicators << indicator;
    }
    // The result is dropped: it takes up what the setup changed, so that the first measured delta
    // holds the reports of its own round.
    show.statusToJson(false);

    std::vector<double> deltaMs, logMs;
    qint64 deltaBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        // Reported before the clock starts, so this work is not counted. Each device's value grows
        // by 10 per round and thus differs from the last one, which keeps every delta full.
        for (int i = 0; i < kDevices; ++i)
            reportDrive(devices.at(i), 10 * r + i);
        QElapsedTimer clock;
        clock.start();
        const QJsonObject delta = show.statusToJson(false);
        const QByteArray text = QJsonDocument(delta).toJson(QJsonDocument::Compact);
        deltaMs.push_back(msSince(clock));
        deltaBytes = qMax(deltaBytes, qint64(text.size()));
        clock.restart();
        for (Indicator *indicator : indicators)
            indicator->logTick();
        logMs.push_back(msSince(clock));
    }

    const QJsonObject whole = show.toJson();
    std::vector<double> loadMs, clearMs;
    // Each pass loads into a new, empty show. Its construction and destruction lie outside both
    // timings.
    for (int r = 0; r < 5; ++r) {
        ShowData copy(ShowData::BackEnd, QUuid::createUuid());
        QElapsedTimer clock;
        clock.start();
        copy.fromJson(whole);
        loadMs.push_back(msSince(clock));
        clock.restart();
        copy.clear();
        clearMs.push_back(msSince(clock));
    }

    std::printf("%d indicators on %d devices, %d rounds\n", kIndicators, kDevices, rounds);
    row("status delta (build + compact JSON)", deltaMs);
    std::printf("%-44s %lld bytes (all devices and indicators changed)\n", "status delta size",
                static_cast<long long>(deltaBytes));
    row("log tick of all indicators (2 destinations)", logMs);
    row("load the show", loadMs);
    row("clear the show", clearMs);
    Device::setDriverFactory(nullptr);
    return 0;
}
