// The desk window's manual control tiles on a front-end mirror of 500
// devices and 33 groups, fed by a desk on the driver's stand-in (built with
// the tests). Prints
//  - the GUI-thread time of one processing of the desk with all 500 device
//    tiles selected (moves for each), as a share of the 100 ms throttle
//    (target at most 10 %);
//  - the time of a push start on a group panel (the group targets computed
//    and every member moved) for 32 groups of 16 members and one of 200;
//  - the latency from a changed input of the stand-in to the first
//    "device-move", p50/p99, with the desk polled every 100 ms (bound 200
//    ms: one poll and one throttle);
//  - the commands sent while an idle desk is polled with the enable held
//    (target 0).
//
//   QT_QPA_PLATFORM=offscreen bench_joystick [samples]   (under the isolated tool)

#include "benchcommon.h"
#include "benchstats.h"
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "core/utils.h"
#include "framework/fakedesk.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/manualcontroltiles.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "platform/labjack/labjackdriver.h"
#include "show/showdata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
const int kJoyDevices = 500;

QString joyUuid(int kind, int index)
{
    return Utils::uuidToText(
        QUuid(0x7113e541, quint16(kind), 0x4000, 0x80, 0, 0, 0, 0, 0, quint8(index >> 8), quint8(index)));
}

// 500 devices; groups 0..31 hold devices 16 g .. 16 g + 15 (modulo 500), group 32 holds
// devices 0..199, all with blocks of 100 active.
QJsonObject joyShow()
{
    QJsonArray devices;
    for (int i = 0; i < kJoyDevices; ++i)
        devices.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i + 1)},
                                   {"uuid", joyUuid(1, i)},
                                   {"ip", "127.0.0.1"},
                                   {"port", 502}});
    QJsonArray groups;
    for (int g = 0; g < 33; ++g) {
        QJsonArray members;
        const int first = g < 32 ? 16 * g : 0;
        const int count = g < 32 ? 16 : 200;
        for (int i = first; i < first + count; ++i)
            members.append(joyUuid(1, i % kJoyDevices));
        groups.append(QJsonObject{{"name", QStringLiteral("Group %1").arg(g + 1)},
                                  {"uuid", joyUuid(3, g)},
                                  {"tolerance", 100.0},
                                  {"overload", 9999.0},
                                  {"underload", 0.0},
                                  {"active", false},
                                  {"devices", members},
                                  {"block-value", 100.0},
                                  {"block-active", true},
                                  {"block-offset", 0.0},
                                  {"allow-movement", true}});
    }
    return QJsonObject{
        {"show", QJsonObject{{"items", QJsonObject{{"devices", devices}, {"groups", groups}}}}}};
}

void joySettle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void joyPrint(const char *what, std::vector<double> ms, const char *target)
{
    std::printf("%s: median %.3f ms, p99 %.3f ms = %.2f %% of 100 ms %s\n", what, percentile(ms, 0.5),
                percentile(ms, 0.99), percentile(ms, 0.5), target);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qInstallMessageHandler(BenchCommon::quietMessages);
    QApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 100;
    const QString folder =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests")).canonicalPath();
    FakeDesk desk(true, folder);
    if (!desk.isLoaded()) {
        std::fprintf(stderr, "the desk driver's stand-in did not load: %s\n", qPrintable(desk.errorString()));
        return 1;
    }
    {
        QSettings settings = AppProperties::appSettings();
        settings.setValue("consolemapping/speed/index", 10);
        settings.setValue("consolemapping/speed/sign", false);
    }

    ShowData show(ShowData::FrontEnd, QUuid::createUuid());
    show.applyNewShow(joyShow());
    Items *items = show.items();
    for (Device *device : *items->devices()) {
        device->setSetting(Device::MaxPosition, 5000, false);
        device->setSetting(Device::MinPosition, -1000, false);
        device->setSetting(Device::MaxSpeed, 1000, false);
        device->setSetting(Device::MaxAccel, 800, false);
        device->setSetting(Device::MinAccel, 10, false);
    }
    qint64 moves = 0;
    qint64 commands = 0;
    QElapsedTimer sinceChange;
    std::vector<double> latencies;
    bool awaiting = false;
    QObject::connect(&show, &ShowData::clientRemoteCommand, [&](const QString &command, const QJsonObject &) {
        ++commands;
        if (command == QLatin1String("device-move")) {
            ++moves;
            if (awaiting) {
                latencies.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
                awaiting = false;
            }
        }
    });
    std::printf("%d devices, %d groups; %s\n", items->devices()->size(), items->groups()->size(),
                loadAverageText().c_str());

    // One processing with all device tiles selected.
    {
        ManualControlTiles tiles;
        tiles.setup(items, 0, ManualControlTiles::Devices, nullptr);
        for (MotionTile *tile : tiles.motionPanel()->tiles())
            tile->setSelected(true);
        joySettle();
        std::vector<double> ms;
        for (int i = 0; i < samples; ++i) {
            QElapsedTimer clock;
            clock.start();
            tiles.setManualInput((i % 2) ? 50 : -50, true);
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("moves per processing: %lld\n", moves / samples);
        joyPrint("one processing, 500 selected device tiles", ms, "(target <= 10 %)");
    }
    // A push start on a group panel: targets and moves of every member.
    {
        ManualControlTiles tiles;
        tiles.setup(items, 0, ManualControlTiles::Groups, nullptr);
        for (MotionTile *tile : tiles.motionPanel()->tiles())
            tile->setSelected(true);
        joySettle();
        std::vector<double> ms;
        moves = 0;
        for (int i = 0; i < samples; ++i) {
            QElapsedTimer clock;
            clock.start();
            tiles.setManualInput((i % 2) ? 50 : -50, true); // each a change of direction
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("member moves per push: %lld\n", moves / samples);
        joyPrint("push start, 32 groups of 16 and one of 200", ms, "");
    }
    // Latency and idle desk with the default 100 ms poll.
    {
        LabJack labJack(std::make_unique<LabJackDriver>(FakeDesk::path(true, folder)), nullptr);
        ConsoleMapping mapping(&labJack);
        ManualControlTiles tiles;
        tiles.setup(items, 0, ManualControlTiles::Devices, &mapping);
        tiles.motionPanel()->tiles().first()->setSelected(true);
        desk.script(QStringLiteral("port 8 0"));
        // Until the desk is read with the enable held.
        QEventLoop loop;
        QElapsedTimer warmUp;
        warmUp.start();
        while (!mapping.enableButton() && warmUp.elapsed() < 10000) {
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        latencies.clear();
        QList<int> missed;
        for (int i = 0; i < samples; ++i) {
            // A change at a random point of the poll period.
            QTimer::singleShot(37 * (i % 7), &loop, &QEventLoop::quit);
            loop.exec();
            desk.script(QStringLiteral("volts 10 %1").arg((i % 2) ? "3.6272" : "3.1908"));
            sinceChange.start();
            awaiting = true;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
            if (awaiting)
                missed << i;
            awaiting = false;
        }
        std::printf("desk change to device-move (%zu of %d): p50 %.1f ms, p99 %.1f ms (bound 200 ms)\n",
                    latencies.size(), samples, percentile(latencies, 0.5), percentile(latencies, 0.99));
        QStringList missedTexts;
        for (int index : missed)
            missedTexts << QString::number(index);
        if (!missedTexts.isEmpty())
            std::printf("  no move within 1 s after changes %s\n", qPrintable(missedTexts.join(' ')));
        commands = 0;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("idle desk, enable held, 5 s: %lld commands (target 0)\n", commands);
    }
    return 0;
}
