// Group and scenic object benchmark, on one back-end items container, ticked
// by hand (no engine thread):
//  - supervision: 32 groups of 16 members and one of 200, every member
//    reporting a new position each tick (the drive status a link would hand
//    over); the work is the reports with the groups minus the same reports
//    without them. Target: at most 5 % of the 20 ms period (1 ms).
//  - tracking: 200 scenic objects, each following its own tracking cell,
//    all updated every tick. Target: at most 2 % of a tick (400 µs).
//  - status delta: the items' delta after such a tick, holding the 33 groups
//    and the 200 scenic objects. Target: at most 1 % of the 100 ms status
//    period (1 ms).
//
// Prints p50 / p99 / max per tick in µs and the p99's share of its period.
//
//   ../shared/tools/isolated build/bench/bench_groups [ticks, default 1000]

#include "benchstats.h"
#include "core/utils.h"
#include "io/io.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "motion/scenicobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double TickUs = 20000;
constexpr double StatusPeriodUs = 100000;

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void row(const char *name, const std::vector<double> &us, double periodUs, double targetPercent)
{
    const double p99 = percentile(us, 0.99);
    std::printf("%-34s %9.1f %9.1f %9.1f | %6.2f %% of %6.0f µs (target %.0f %%)\n", name,
                percentile(us, 0.5), p99, us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()),
                100.0 * p99 / periodUs, periodUs, targetPercent);
}

// Every device reports a new position: tick + a spread of up to 4 within a
// group, so no group stops anything and every report is new.
double reportPositions(const QList<Device *> &devices, int tick)
{
    QElapsedTimer clock;
    clock.start();
    MotionModbus::StatusData status;
    status.load = 50;
    for (int i = 0; i < devices.size(); ++i) {
        status.position = tick + i % 5;
        devices.at(i)->modbusStatusUpdated(status);
    }
    return double(clock.nsecsElapsed()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? qMax(100, QByteArray(argv[1]).toInt()) : 1000;

    // No drive link and no simulator: the reports are handed over by hand.
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    // The devices in one container; the groups, the tracking IO device and
    // the scenic objects in another, so that its status delta holds only
    // them.
    Items items(false, nullptr, nullptr);
    Items objects(false, nullptr, nullptr);
    QList<Device *> devices;
    const auto addDevices = [&](int count) {
        QList<Device *> added;
        for (int i = 0; i < count; ++i) {
            added << items.appendDevice(new Device(&items, QStringLiteral("Hoist %1").arg(devices.size() + 1),
                                                   false, nullptr, QStringLiteral("127.0.13.250"), 502,
                                                   QString()));
            devices << added.last();
        }
        return added;
    };
    QList<QList<Device *>> memberLists;
    for (int g = 0; g < 32; ++g)
        memberLists << addDevices(16);
    memberLists << addDevices(200);

    // Baseline: the same reports with no group following them.
    std::vector<double> baseline, withGroups;
    for (int tick = 0; tick < ticks; ++tick)
        baseline.push_back(reportPositions(devices, tick));

    for (const QList<Device *> &members : memberLists) {
        Group *group = objects.appendGroup(
            new Group(&objects, QStringLiteral("Group"), false, items.devices(), QString()));
        for (Device *device : members)
            group->addDevice(device, false);
    }
    IO *io = objects.appendIo(
        new IO(&objects, QStringLiteral("Tracker"), false, QStringLiteral("127.0.13.251"), 512, QString()));
    std::vector<QUuid> cells;
    for (int i = 0; i < 200; ++i) {
        cells.push_back(QUuid::createUuid());
        ScenicObject *object = objects.addScenicObject(false);
        object->setSetting(ScenicObject::Topic, Utils::uuidToText(cells.back()), false);
    }

    std::vector<double> tracking, delta;
    for (int tick = 0; tick < ticks; ++tick) {
        withGroups.push_back(reportPositions(devices, ticks + tick));

        QElapsedTimer clock;
        clock.start();
        for (size_t i = 0; i < cells.size(); ++i) {
            const qint32 v = qint32((tick % 2 ? 1000 : 2000) + i);
            emit io->cellTrackingDataUpdate(cells[i], IO::TrackingData{v, v, v, v, v, v});
        }
        tracking.push_back(double(clock.nsecsElapsed()) / 1000.0);

        clock.restart();
        const QJsonObject status = objects.statusToJson(false);
        delta.push_back(double(clock.nsecsElapsed()) / 1000.0);
        if (status.value(QStringLiteral("groups")).toArray().size() != 33 ||
            status.value(QStringLiteral("scenicobjects")).toArray().size() != 200) {
            std::fprintf(stderr, "tick %d: the delta holds %d groups and %d scenic objects\n", tick,
                         int(status.value(QStringLiteral("groups")).toArray().size()),
                         int(status.value(QStringLiteral("scenicobjects")).toArray().size()));
            return 1;
        }
    }

    std::vector<double> supervision;
    for (size_t i = 0; i < withGroups.size(); ++i)
        supervision.push_back(std::max(0.0, withGroups[i] - percentile(baseline, 0.5)));

    std::printf("groups and scenic objects, %d ticks; %d devices in 33 groups (32 x 16 + 200)\n", ticks,
                int(devices.size()));
    std::printf("%-34s %9s %9s %9s\n", "per tick, µs", "p50", "p99", "max");
    row("device reports without groups", baseline, TickUs, 0);
    row("device reports with groups", withGroups, TickUs, 0);
    row("supervision (difference)", supervision, TickUs, 5);
    row("tracking of 200 scenic objects", tracking, TickUs, 2);
    row("status delta, 33 groups + 200 obj.", delta, StatusPeriodUs, 1);
    Device::setDriverFactory(nullptr);
    return 0;
}
