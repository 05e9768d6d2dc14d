// The motion tile panels under a full status stream: 500 device tiles and
// 100 construct tiles (three active axes each) in two panels of a front-end
// mirror, every object changing in each 100 ms status delta. Prints the
// GUI-thread time of one delta (applying it to the mirror, the tiles'
// refresh, layout and paint), without and with the panels, as a share of
// the 100 ms budget (target: the tiles' share at most 10 %), and how many
// tiles were rebuilt by value changes (target 0); then one reorder rebuild
// of the 500 device tiles and the selection-limit update with all 500
// selected.
//
//   QT_QPA_PLATFORM=offscreen bench_tiles [deltas]   (under the isolated tool)

#include "benchcommon.h"
#include "benchstats.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
const int kDevices = 500;
const int kConstructs = 100;

QString benchUuid(int kind, int index)
{
    return Utils::uuidToText(
        QUuid(0x7113e500, quint16(kind), 0x4000, 0x80, 0, 0, 0, 0, 0, quint8(index >> 8), quint8(index)));
}

QJsonObject benchShow()
{
    QJsonArray devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i + 1)},
                                   {"uuid", benchUuid(1, i)},
                                   {"ip", "127.0.0.1"},
                                   {"port", 502}});
    }
    QJsonArray constructs;
    for (int i = 0; i < kConstructs; ++i) {
        QJsonArray axes;
        for (int type = Axis::X; type <= Axis::Circuit; ++type) {
            axes.append(QJsonObject{{"type", Axis::typeToText(type)},
                                    {Axis::settingKey(Axis::Active), type <= Axis::Z}});
        }
        constructs.append(QJsonObject{
            {"name", QStringLiteral("Wagon %1").arg(i + 1)}, {"uuid", benchUuid(2, i)}, {"axis", axes}});
    }
    return QJsonObject{
        {"show", QJsonObject{{"items", QJsonObject{{"devices", devices}, {"constructs", constructs}}}}}};
}

// A status delta in which every device and every construct axis moved.
QJsonObject benchDelta(int step)
{
    QJsonArray devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.append(QJsonObject{{"uuid", benchUuid(1, i)},
                                   {"position", 1000.0 + step * 3.7 + i},
                                   {"speed", 100.0 + (step % 7)},
                                   {"accel", 0.0},
                                   {"weight", 250.0 + (step % 5)},
                                   {"status", (step % 2) ? "Moving" : "Moving\nBrake open"},
                                   {"info", (step % 2) ? "Active" : "OK"}});
    }
    QJsonArray constructs;
    for (int i = 0; i < kConstructs; ++i) {
        QJsonArray axes;
        for (int type = Axis::X; type <= Axis::Z; ++type) {
            axes.append(QJsonObject{{"type", Axis::typeToText(type)},
                                    {"position", 500.0 * type + step * 2.3 + i},
                                    {"speed", 50.0 + (step % 3)},
                                    {"accel", 0.0},
                                    {"weight", 10.0},
                                    {"status", "OK"},
                                    {"offset", 0.0},
                                    {"info", "OK"}});
        }
        constructs.append(QJsonObject{{"uuid", benchUuid(2, i)},
                                      {"axis", axes},
                                      {"status", (step % 2) ? "Moving" : "Moving\nLinks"},
                                      {"info", (step % 2) ? "Active" : "OK"}});
    }
    return QJsonObject{{"items", QJsonObject{{"devices", devices}, {"constructs", constructs}}}};
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct DeltaFigures
{
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
};

// Applies deltas, each followed by the GUI thread's work on it (events,
// layout, paint); the deltas are built beforehand.
DeltaFigures runDeltas(ShowData &show, const std::vector<QJsonObject> &deltas)
{
    DeltaFigures figures;
    for (const QJsonObject &delta : deltas) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        show.statusFromJson(delta);
        settle();
        figures.cpuMs.push_back(threadCpuMs() - cpu);
        figures.wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
    }
    return figures;
}

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / double(values.size());
}

void printDeltas(const char *label, const DeltaFigures &figures)
{
    std::printf("%-28s wall mean %7.2f ms  p95 %7.2f ms  (%5.1f %% of 100 ms)   thread CPU mean %7.2f ms "
                "(%5.1f %%)\n",
                label, mean(figures.wallMs), percentile(figures.wallMs, 0.95), mean(figures.wallMs),
                mean(figures.cpuMs), mean(figures.cpuMs));
}

// The name label of every tile: a rebuilt tile has new labels.
std::vector<QLabel *> nameLabels(const MotionPanel &panel)
{
    std::vector<QLabel *> labels;
    for (MotionTile *tile : panel.tiles())
        labels.push_back(tile->findChild<QLabel *>(QStringLiteral("name")));
    return labels;
}

int rebuiltTiles(const std::vector<QLabel *> &before, const MotionPanel &panel)
{
    const std::vector<QLabel *> after = nameLabels(panel);
    int rebuilt = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        rebuilt += before[i] != after[i] ? 1 : 0;
    return rebuilt;
}
} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QApplication app(argc, argv);
    const int deltaCount = argc > 1 ? qMax(5, atoi(argv[1])) : 50;

    std::printf("bench_tiles: %d device tiles, %d construct tiles (three axes), %d deltas; %s\n", kDevices,
                kConstructs, deltaCount, loadAverageText().c_str());

    ShowData show(ShowData::FrontEnd, QUuid::createUuid());
    show.applyNewShow(benchShow());
    std::vector<QJsonObject> deltas;
    for (int i = 0; i < deltaCount; ++i)
        deltas.push_back(benchDelta(i));
    // Warm the mirror with a few deltas, then measure it alone.
    runDeltas(show, std::vector<QJsonObject>(deltas.begin(), deltas.begin() + 3));
    const DeltaFigures alone = runDeltas(show, deltas);

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *devices = new MotionPanel(&window);
    auto *constructs = new MotionPanel(&window);
    row->addWidget(devices, 3);
    row->addWidget(constructs, 2);
    QElapsedTimer build;
    build.start();
    devices->setItems(show.items(), true, MotionPanel::Devices, true);
    constructs->setItems(show.items(), true, MotionPanel::Constructs, true);
    window.resize(1900, 1000);
    window.show();
    settle();
    std::printf("panels built and shown: %.1f ms\n", double(build.nsecsElapsed()) / 1e6);

    runDeltas(show, std::vector<QJsonObject>(deltas.begin(), deltas.begin() + 3));
    const std::vector<QLabel *> deviceLabels = nameLabels(*devices);
    const std::vector<QLabel *> constructLabels = nameLabels(*constructs);
    const DeltaFigures withPanels = runDeltas(show, deltas);
    const int rebuilt = rebuiltTiles(deviceLabels, *devices) + rebuiltTiles(constructLabels, *constructs);

    printDeltas("delta, mirror alone", alone);
    printDeltas("delta, mirror and panels", withPanels);
    const double tileShare = mean(withPanels.wallMs) - mean(alone.wallMs);
    const double tileCpuShare = mean(withPanels.cpuMs) - mean(alone.cpuMs);
    std::printf(
        "tiles' share of a delta       wall %.2f ms = %.1f %% of 100 ms; thread CPU %.2f ms = %.1f %% "
        "(target <= 10 %%)\n",
        tileShare, tileShare, tileCpuShare, tileCpuShare);
    std::printf("tiles rebuilt by value changes: %d (target 0)\n", rebuilt);

    // One reorder: every device tile is rebuilt.
    QElapsedTimer reorder;
    reorder.start();
    show.items()->reorderDevice(show.items()->devices()->first(), 0, kDevices - 1, false);
    settle();
    std::printf("reorder rebuild of %d device tiles: %.1f ms\n", int(devices->tiles().size()),
                double(reorder.nsecsElapsed()) / 1e6);

    // Selecting all 500 (each selection recomputes the limits), then one
    // recomputation with all selected.
    QElapsedTimer selectAll;
    selectAll.start();
    for (MotionTile *tile : devices->tiles())
        tile->setSelected(true);
    settle();
    const double selectAllMs = double(selectAll.nsecsElapsed()) / 1e6;
    std::vector<double> updates;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer update;
        update.start();
        devices->motionChanged();
        updates.push_back(double(update.nsecsElapsed()) / 1e6);
    }
    std::printf("selection-limit update with %d selected: mean %.3f ms, p95 %.3f ms (selecting all 500 one "
                "by one: %.1f ms)\n",
                devices->selectedTileCount(), mean(updates), percentile(updates, 0.95), selectAllMs);
    return 0;
}
