// Logic program benchmark: the logic program's widget running a show of
// IO devices on libmodbus IO servers on loopback, with both show documents
// in the GUI thread as the program has them.
//
//   bench_logic_program [devices=50] [seconds=10]
//
// Each device has 5 datablocks of 32 int16 cells and one indicator on its
// first cell; the devices share 10 servers (127.0.76.100 to .109, one port
// from 1502 up per device), which run in a child process and change 10 % of
// their registers every 100 ms. The widget runs the show as "io.kx" of a
// temporary folder (run mode). Its own 100 ms status transfer is replaced
// by the same work timed here: the back end's status delta applied to the
// mirror. Prints the transfer's time (wall and GUI-thread CPU) as a share
// of its 100 ms period, the cells each transfer carries (the devices poll
// every 500 ms, so the changed cells come in bursts) and the GUI thread's
// event-loop latency. Run it inside a private network namespace (the
// isolated tool).
#include "benchstats.h"
#include "modbusbenchservers.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/processcpu.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "logicwidget.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using ModbusBench::Blocks;
using ModbusBench::Cells;
using ModbusBench::Servers;
constexpr int FirstPort = 1502;

QString serverAddress(int index)
{
    return ModbusBench::serverAddress(QStringLiteral("127.0.76."), index);
}

// The servers: device d talks to server d % 10 on port 1502 + d / 10.
[[noreturn]] void runServers(int devices)
{
    ModbusBench::runServers(QStringLiteral("127.0.76."), FirstPort, devices);
}

QJsonArray datablocks()
{
    return ModbusBench::datablocks();
}

// The show the widget runs: the logic module on, the devices, one indicator
// per device.
bool writeShow(const QString &path, int devices)
{
    ShowData show(1, QUuid::createUuid());
    show.showSettings()->setLogicModule(true, false);
    for (int d = 0; d < devices; ++d) {
        const QJsonObject json{{"name", QStringLiteral("Rack %1").arg(d + 1)},
                               {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", serverAddress(d % Servers)},
                               {"port", FirstPort + d / Servers},
                               {"protocol", "modbus-reg-correction"},
                               {"datablocks", datablocks()}};
        IO *io = show.items()->appendIo(IO::fromJson(json, true, show.items()));
        if (!io)
            return false;
        Indicator *indicator = show.panelDisplay()->newIndicator(false);
        Input *input = indicator->getInput();
        input->setType(Input::TypeDigitalInput, false);
        input->setId(Logic::TargetId{io->getUuid(), -1, io->getCells(io->getDatablocks().first()).first(), 0},
                     false);
    }
    return show.saveFileAs(path);
}

// CPU time of the calling thread, ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double mean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Runs the event loop until the condition holds (checked every 50 ms) or
// the time has passed.
template <typename Condition> bool spin(int milliseconds, Condition condition)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        met = condition();
        if (met || clock.elapsed() >= milliseconds)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    return met;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 10;

    const pid_t child = fork();
    if (child == 0)
        runServers(devices);

    // A profile of its own: settings, logs and data stay in a temporary folder.
    QTemporaryDir profile;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, profile.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QThread::msleep(300); // the servers bind

    QTemporaryDir folder;
    if (!writeShow(folder.filePath("io.kx"), devices)) {
        std::fprintf(stderr, "bench_logic_program: cannot write the show\n");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    QElapsedTimer built;
    built.start();
    auto widget = std::make_unique<LogicWidget>(nullptr, folder.path());
    const double buildMs = built.nsecsElapsed() / 1e6;
    widget->resize(1076, 833);
    widget->show();
    ShowData *back = widget->backEnd();
    ShowData *mirror = widget->mirror();

    // The widget's own transfer stops; the same work runs timed below.
    for (QTimer *timer : widget->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->interval() == LogicWidget::StatusInterval)
            timer->stop();

    bool measuring = false;
    std::vector<double> transferMs, transferCpuMs, toJsonShare, transferCells, lateness;
    QTimer transfer;
    transfer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&transfer, &QTimer::timeout, [&] {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        const QJsonObject status = back->statusToJson(false);
        const double toJsonMs = clock.nsecsElapsed() / 1e6;
        if (!status.isEmpty())
            mirror->statusFromJson(status);
        if (measuring) {
            toJsonShare.push_back(toJsonMs);
            int cells = 0;
            const QJsonObject items = status.value("items").toObject();
            for (const QJsonValue &io : items.value("ios").toArray())
                cells += io.toObject().value("cells").toArray().size();
            transferCells.push_back(cells);
            transferMs.push_back(clock.nsecsElapsed() / 1e6);
            transferCpuMs.push_back(threadCpuMs() - cpuStart);
        }
    });
    transfer.start(LogicWidget::StatusInterval);

    QTimer latency;
    latency.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    sinceTick.start();
    QObject::connect(&latency, &QTimer::timeout, [&] {
        if (measuring)
            lateness.push_back(std::max<qint64>(0, sinceTick.nsecsElapsed() / 1000 - 10000) / 1000.0);
        sinceTick.restart();
    });
    latency.start(10);

    // Warm up until every device is connected.
    int connected = 0;
    const auto allConnected = [&] {
        const QList<IO *> ios = *back->items()->ios();
        connected = int(std::count_if(ios.begin(), ios.end(),
                                      [](IO *io) { return io->statusText() == QLatin1String("CONNECTED"); }));
        return connected == devices;
    };
    spin(20000, allConnected);
    spin(1000, [] { return false; });

    const double cpuStart = processCpuSeconds();
    const double guiCpuStart = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    measuring = true;
    spin(seconds * 1000, [] { return false; });
    measuring = false;
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = processCpuSeconds() - cpuStart;
    const double guiCpu = (threadCpuMs() - guiCpuStart) / 1000.0;
    allConnected();

    transfer.stop();
    latency.stop();
    widget.reset();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);

    const double period = LogicWidget::StatusInterval;
    std::printf(
        "bench_logic_program: %d devices x %d datablocks x %d int16 cells, %d indicators, %d servers, "
        "%.1f s measured, %s\n",
        devices, Blocks, Cells, devices, Servers, elapsed, loadAverageText().c_str());
    std::printf("  widget built (show opened)   %.1f ms\n", buildMs);
    std::printf("  connected devices            %d of %d\n", connected, devices);
    std::printf("  status transfers             %zu\n", transferMs.size());
    std::printf("  transfer wall time           mean %.3f ms, p99 %.3f ms, max %.3f ms\n", mean(transferMs),
                percentile(transferMs, 0.99), percentile(transferMs, 1.0));
    std::printf("  of which back-end delta      mean %.3f ms, p99 %.3f ms\n", mean(toJsonShare),
                percentile(toJsonShare, 0.99));
    std::printf("  cells per transfer           mean %.0f, p99 %.0f, max %.0f\n", mean(transferCells),
                percentile(transferCells, 0.99), percentile(transferCells, 1.0));
    std::printf("  transfer GUI-thread CPU      mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                mean(transferCpuMs), percentile(transferCpuMs, 0.99), percentile(transferCpuMs, 1.0));
    std::printf("  GUI-thread share of transfer mean %.2f %%, p99 %.2f %% of %.0f ms   (target <= 10 %%)\n",
                100.0 * mean(transferMs) / period, 100.0 * percentile(transferMs, 0.99) / period, period);
    std::printf("  GUI event-loop latency       p50 %.2f ms, p99 %.2f ms, max %.2f ms   (target p99 <= 20)\n",
                percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0));
    std::printf("  CPU: GUI thread %.1f %%, whole process %.1f %% of one core\n", 100.0 * guiCpu / elapsed,
                100.0 * cpu / elapsed);
    return 0;
}
