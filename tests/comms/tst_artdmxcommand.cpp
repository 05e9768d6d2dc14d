// test-labels: integration
#include <QtTest>

#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "comms/dmxbindingindex.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/artnetpackets.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"

#include <QJsonObject>

#include <memory>

// The DMX command slots on real back-end devices and construct axes: scaling
// and direct moves against each object's limits, stops, binding by slot,
// unbound slots, the watchdog per Net (stepped by hand, and once after a live
// stream from Python), the accepted source addresses, and the binding index
// against a full scan of the items.
//
// Each device has a real drive link pointed at 127.0.19.250, where nothing
// listens, and each axis its simulator: their own command lines ("Send Move:
// ...", "Send Quick Stop Command") show what the slots asked of them.
namespace {
using ArtNetPackets::artDmx;
const QHostAddress Desk(QStringLiteral("127.0.19.7"));
const QHostAddress Other(QStringLiteral("127.0.19.8"));
const quint16 StreamPort = 26431;

// The 11 command channels of a slot: position, speed, accel, decel, command.
QByteArray slotChannels(const char *position, const char *speed, const char *accel, const char *decel,
                        int command)
{
    return QByteArray::fromHex(QByteArray(position) + speed + accel + decel) + char(command);
}

struct Limits
{
    double minPosition, maxPosition, minSpeed, maxSpeed, minAccel, maxAccel;
};
const Limits Standard{0, 10000, 100, 1000, 50, 5000};

QString moveLine(int position, int speed, int accel, int decel)
{
    return QStringLiteral("Send Move: Position: %1 Speed: %2 Accel: %3 Decel: %4")
        .arg(position)
        .arg(speed)
        .arg(accel)
        .arg(decel);
}
const QString StopLine = QStringLiteral("Send Quick Stop Command");
} // namespace

class ArtDmxCommandTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        ShowSettings settings;
        Items items{false, &settings, nullptr};
        ArtNetServer server;
        ArtDMXCommand command{&server, &items};
        QHash<QString, QStringList> lines; // device name -> its command lines
        explicit Rig(quint16 port = 0) : server(nullptr, port) {}

        Device *addDevice(const QString &name, double slot, const Limits &limits = Standard)
        {
            auto *device =
                new Device(&items, name, false, &settings, QStringLiteral("127.0.19.250"), 502, QString());
            device->setSetting(Device::MinPosition, limits.minPosition, false);
            device->setSetting(Device::MaxPosition, limits.maxPosition, false);
            device->setSetting(Device::MinSpeed, limits.minSpeed, false);
            device->setSetting(Device::MaxSpeed, limits.maxSpeed, false);
            device->setSetting(Device::MinAccel, limits.minAccel, false);
            device->setSetting(Device::MaxAccel, limits.maxAccel, false);
            device->setSetting(Device::ArtDmxSlot, slot, false);
            items.appendDevice(device);
            QObject::connect(device, qOverload<QString, QString, QString>(&Device::log), &command,
                             [this, name](const QString &from, const QString &to, const QString &data) {
                                 if (from == QLatin1String("Device: ") + name &&
                                     to == QLatin1String("KX-NET"))
                                     lines[name] << data;
                             });
            return device;
        }
        // An active axis of a new construct whose level lets it move.
        Axis *addAxis(const QString &name, double slot, const Limits &limits = Standard, int type = Axis::Z)
        {
            Construct *construct = items.addConstruct(false);
            construct->setStatusLevel(Utils::StatusOK);
            Axis *axis = construct->axes().at(type);
            axis->setSetting(Axis::Active, true, false);
            axis->setSetting(Axis::MinPosition, limits.minPosition, false);
            axis->setSetting(Axis::MaxPosition, limits.maxPosition, false);
            axis->setSetting(Axis::MinSpeed, limits.minSpeed, false);
            axis->setSetting(Axis::MaxSpeed, limits.maxSpeed, false);
            axis->setSetting(Axis::MinAccel, limits.minAccel, false);
            axis->setSetting(Axis::MaxAccel, limits.maxAccel, false);
            axis->setSetting(Axis::ArtDmxSlot, slot, false);
            QObject::connect(
                axis, qOverload<QString, QString, QString>(&Axis::log), &command,
                [this, name](const QString &, const QString &, const QString &data) { lines[name] << data; });
            return axis;
        }
        void send(const QByteArray &datagram, const QHostAddress &sender = Desk)
        {
            server.handleDatagram(datagram, sender);
        }
    };

    // A show file's items: two devices and a construct whose y and z axes
    // are bound, built on a mirror container so no drive is involved.
    static QJsonObject loadedShow()
    {
        ShowSettings settings;
        Items source(true, &settings, nullptr);
        const auto device = [&](const QString &name, double slot, double maxPosition) {
            Device *d = source.appendDevice(
                new Device(&source, name, true, &settings, QStringLiteral("127.0.19.250"), 502, QString()));
            d->setSetting(Device::MaxPosition, maxPosition, false);
            d->setSetting(Device::ArtDmxSlot, slot, false);
        };
        device("L1", 1, 8000);
        device("L2", 2, 12000);
        device("L3", 0, 12000);
        Construct *construct = source.addConstruct(false);
        construct->setSetting(Construct::Name, QStringLiteral("Loaded"), false);
        for (int type : {Axis::Y, Axis::Z}) {
            Axis *axis = construct->getAxis(type);
            axis->setSetting(Axis::Active, true, false);
            axis->setSetting(Axis::MaxPosition, 3000, false);
            axis->setSetting(Axis::MinSpeed, 10, false);
            axis->setSetting(Axis::MaxSpeed, 500, false);
            axis->setSetting(Axis::MinAccel, 10, false);
            axis->setSetting(Axis::MaxAccel, 500, false);
            axis->setSetting(Axis::ArtDmxSlot, type == Axis::Y ? 1 : 33, false);
        }
        return source.toJson(nullptr);
    }

    // One scripted run: packets on slots 1-3 and 33 between binding changes
    // of every kind, each change made just before a packet (long before the
    // objects' coalesced settings broadcast). calls: every command line the
    // slots caused, in order; scans: the index's full scans.
    void runBindingScript(bool caching, QStringList *calls, int *scans)
    {
        Rig rig;
        rig.command.bindings()->setCaching(caching);
        // Axes log as "Axis: <type> <construct uuid>".
        QHash<QString, QString> constructNames; // uuid text -> name
        const auto nameConstructs = [&] {
            for (Construct *construct : qAsConst(*rig.items.constructs()))
                constructNames.insert(Utils::uuidToText(construct->uuid()),
                                      construct->getSetting(Construct::Name).toString());
        };
        connect(&rig.items, qOverload<QString, QString, QString>(&Items::log), &rig.command,
                [&](const QString &from, const QString &to, const QString &data) {
                    if (to != QLatin1String("KX-NET"))
                        return;
                    const QString who =
                        from.startsWith(QLatin1String("Axis: "))
                            ? constructNames.value(from.section(' ', -1)) + ' ' + from.section(' ', 1, -2)
                            : from;
                    *calls << who + QStringLiteral(": ") + data;
                });
        int round = 0;
        // Every round changes every slot; a few rounds stop or move directly.
        const auto packets = [&] {
            ++round;
            QByteArray net0;
            for (int k = 0; k < 3; ++k) {
                QByteArray slot(16, '\0');
                slot[0] = char(0x20 * (k + 1) + round);
                slot[1] = char(round * 13);
                slot[5] = char(round * 3);
                slot[7] = char(round * 5);
                slot[10] = char(round % 5 == 4 ? 0 : round % 3 == 2 ? 127 : 255);
                net0 += slot;
            }
            rig.send(artDmx(0, net0));
            rig.send(artDmx(1, net0.left(16)));
        };

        Limits wide = Standard;
        wide.maxPosition = 20000;
        Limits narrow = Standard;
        narrow.maxPosition = 2000;
        Device *a = rig.addDevice("A", 1);
        Device *b = rig.addDevice("B", 1, wide);
        Device *c = rig.addDevice("C", 2);
        Axis *x = rig.addAxis("X", 1, narrow, Axis::X);
        rig.addAxis("Z", 33);
        nameConstructs();
        packets();
        // Unchanged bindings: the cache answers without a scan.
        const int scansBefore = rig.command.bindings()->scanCount();
        packets();
        packets();
        if (caching)
            QCOMPARE(rig.command.bindings()->scanCount(), scansBefore);

        b->setSetting(Device::ArtDmxSlot, 2, false); // rebinding a slot
        packets();
        x->setSetting(Axis::ArtDmxSlot, 3, false);
        packets();
        a->setSetting(Device::ArtDmxSlot, 0, false); // unbinding
        packets();
        a->setSetting(Device::ArtDmxSlot, 3.7, false);
        packets();
        rig.items.removeDevice(c, false); // a bound device leaves the show
        packets();
        Device *d = rig.addDevice("D", 2);
        packets();
        rig.items.reorderDevice(d, 2, 0, false); // D now moves before B
        packets();
        rig.items.removeConstruct(rig.items.constructs()->constFirst(), false);
        packets();
        // Loading a show: everything above goes, the loaded objects bind.
        rig.items.clear();
        rig.items.fromJson(loadedShow());
        for (Construct *construct : qAsConst(*rig.items.constructs()))
            construct->setStatusLevel(Utils::StatusOK);
        nameConstructs();
        packets();
        packets();
        for (int tick = 0; tick < 15; ++tick)
            rig.command.timeout();
        *scans = rig.command.bindings()->scanCount();
    }

private slots:
    void initTestCase()
    {
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.link = new MotionModbus(device, QStringLiteral("127.0.19.250"), 502, 1, 20);
            return drivers;
        });
    }

    void slotCommand_data()
    {
        QTest::addColumn<double>("minPosition");
        QTest::addColumn<double>("maxPosition");
        QTest::addColumn<QByteArray>("channels");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("axis");

        // Every case for a device and for a construct axis.
        const auto row = [](const char *name, double min, double max, const QByteArray &channels,
                            const QString &line, bool active) {
            QTest::newRow(name) << min << max << channels << line << active << false;
            QTest::addRow("%s (axis)", name) << min << max << channels << line << active << true;
        };
        row("scaled full", 0, 10000, slotChannels("FFFFFFFF", "0000", "0000", "FFFF", 255),
            moveLine(10000, 100, 50, 5000), true);
        row("scaled half", 0, 10000, slotChannels("80000000", "FFFF", "FFFF", "0000", 255),
            moveLine(5000, 1000, 5000, 50), true);
        row("scaled below half", 0, 10000, slotChannels("7FFFFFFF", "8000", "0000", "0000", 255),
            moveLine(4999, 550, 50, 50), true);
        row("scaled symmetric", -2000, 2000, slotChannels("80000000", "0000", "0000", "0000", 255),
            moveLine(0, 100, 50, 50), true);
        row("scaled limits truncated", 0.9, 10000.7, slotChannels("FFFFFFFF", "0000", "0000", "0000", 255),
            moveLine(10000, 100, 50, 50), true);
        row("direct", 0, 10000, slotChannels("00001388", "0200", "0100", "0080", 127),
            moveLine(5000, 512, 256, 128), true);
        row("direct held to minimum", 0, 10000, slotChannels("FFFFFFFF", "0000", "0000", "0000", 127),
            moveLine(0, 100, 50, 50), true);
        row("direct held to maximum", 0, 10000, slotChannels("00030D40", "FFFF", "FFFF", "FFFF", 127),
            moveLine(10000, 1000, 5000, 5000), true);
        for (int command : {0, 1, 128, 254}) {
            const QByteArray name = "stop " + QByteArray::number(command);
            row(name.constData(), 0, 10000, slotChannels("80000000", "0000", "0000", "0000", command),
                StopLine, false);
        }
    }
    void slotCommand()
    {
        QFETCH(double, minPosition);
        QFETCH(double, maxPosition);
        QFETCH(QByteArray, channels);
        Rig rig;
        Limits limits = Standard;
        limits.minPosition = minPosition;
        limits.maxPosition = maxPosition;
        QFETCH(bool, axis);
        if (axis)
            rig.addAxis("Hoist", 1, limits);
        else
            rig.addDevice("Hoist", 1, limits);
        QSignalSpy updated(&rig.command, &ArtDMXCommand::dmxCommandUpdated);

        rig.send(artDmx(0, channels));
        QFETCH(QString, line);
        QCOMPARE(rig.lines.value("Hoist"), QStringList{line});
        QTEST(rig.command.commandSlot(0).active, "active");
        QCOMPARE(rig.command.commandSlot(0).command, int(quint8(channels.at(10))));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().toInt(), 0);
    }

    void slotRecordAndBinding()
    {
        Rig rig;
        Limits wide = Standard;
        wide.maxPosition = 20000;
        rig.addDevice("A", 33);
        rig.addDevice("B", 33.9, wide); // truncated to slot 33
        rig.addDevice("C", 0);          // bound to nothing
        Limits narrow = Standard;
        narrow.maxPosition = 2000;
        rig.addAxis("Pitch", 33, narrow, Axis::Pitch);
        rig.addAxis("Free", 0, Standard, Axis::X);
        QSignalSpy updated(&rig.command, &ArtDMXCommand::dmxCommandUpdated);

        // Net 0 does not reach slot 33; two changed channels of one slot
        // handle it once.
        rig.send(artDmx(0, slotChannels("80000000", "0000", "0000", "0000", 255)));
        QVERIFY(rig.lines.isEmpty());
        QCOMPARE(updated.count(), 1);
        const DmxCommandSlot unbound = rig.command.commandSlot(0);
        QCOMPARE(unbound.rawPosition, 0x80000000u);
        QCOMPARE(unbound.command, 255);
        QCOMPARE(unbound.position, 0);
        QCOMPARE(unbound.speed, 0);
        QVERIFY(!unbound.active);

        // Slot 33 (index 32) is Net 1, channels 0-15; each device and axis
        // is scaled by its own limits, and the record keeps the last one
        // handled: axes come after devices.
        rig.send(artDmx(1, slotChannels("80000000", "0000", "0000", "0000", 255)));
        QCOMPARE(rig.lines.value("A"), QStringList{moveLine(5000, 100, 50, 50)});
        QCOMPARE(rig.lines.value("B"), QStringList{moveLine(10000, 100, 50, 50)});
        QCOMPARE(rig.lines.value("Pitch"), QStringList{moveLine(1000, 100, 50, 50)});
        QVERIFY(!rig.lines.contains("C"));
        QVERIFY(!rig.lines.contains("Free"));
        QCOMPARE(rig.command.commandSlot(32).position, 1000);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(updated.last().first().toInt(), 32);
    }

    void identicalPacketsMoveOnceAndWatchdogStopsPerNet()
    {
        Rig rig;
        rig.addDevice("Net0", 1);
        rig.addDevice("Net1", 33);
        rig.addAxis("Net0 axis", 1);
        const QByteArray net0 = artDmx(0, slotChannels("80000000", "0000", "0000", "0000", 255));
        const QByteArray net1 = artDmx(1, slotChannels("40000000", "0000", "0000", "0000", 255));

        rig.command.timeout(); // nothing armed before the first packet
        QVERIFY(rig.lines.isEmpty());
        rig.send(net0);
        rig.send(net1);
        for (int i = 0; i < 10; ++i) {
            rig.send(net0);
            rig.send(net1);
        }
        QCOMPARE(rig.lines.value("Net0"), QStringList{moveLine(5000, 100, 50, 50)});
        QCOMPARE(rig.lines.value("Net0 axis"), QStringList{moveLine(5000, 100, 50, 50)});
        QCOMPARE(rig.lines.value("Net1"), QStringList{moveLine(2500, 100, 50, 50)});

        // Only Net 1 keeps coming: Net 0's slots run out on the 15th tick.
        QSignalSpy updated(&rig.command, &ArtDMXCommand::dmxCommandUpdated);
        for (int tick = 1; tick <= 14; ++tick) {
            rig.command.timeout();
            rig.send(net1);
        }
        QCOMPARE(rig.lines.value("Net0").size(), 1);
        QCOMPARE(rig.lines.value("Net0 axis").size(), 1);
        rig.command.timeout();
        QCOMPARE(rig.lines.value("Net0").last(), StopLine);
        QCOMPARE(rig.lines.value("Net0 axis").last(), StopLine);
        QCOMPARE(updated.count(), 32); // every slot of Net 0, bound or not
        QVERIFY(!rig.command.commandSlot(0).active);
        QVERIFY(rig.command.commandSlot(32).active);
        for (int tick = 0; tick < 20; ++tick)
            rig.command.timeout();
        QCOMPARE(rig.lines.value("Net0").count(StopLine), 1);
        QCOMPARE(rig.lines.value("Net0 axis").count(StopLine), 1);
        QCOMPARE(rig.lines.value("Net1"), QStringList({moveLine(2500, 100, 50, 50), StopLine}));
    }

    void acceptedSources()
    {
        Rig rig;
        rig.addDevice("Hoist", 1);
        rig.command.setAcceptedSources({" 127.0.19.7 ", "not-an-address"});
        // All 16 channels of slot 1: a packet must cover a slot another
        // sender wrote before the slot is taken again.
        const QByteArray channels =
            slotChannels("80000000", "0000", "0000", "0000", 255) + QByteArray(5, '\0');
        const QByteArray packet = artDmx(0, channels);

        // Another sender fills the store, but moves nothing and arms nothing.
        rig.send(packet, Other);
        QVERIFY(rig.lines.isEmpty());
        QCOMPARE(rig.command.commandSlot(0).watchdog, 0);
        // The desk then sends the same levels: no channel changes, yet the
        // slot takes them.
        rig.send(packet, Desk);
        QCOMPARE(rig.lines.value("Hoist"), QStringList{moveLine(5000, 100, 50, 50)});
        QCOMPARE(rig.command.commandSlot(0).watchdog, ArtDMXCommand::WatchdogMs);

        // Another sender writes slot 2; a desk packet that does not reach
        // its channels leaves it alone, a full one restores it.
        rig.addDevice("Second", 2);
        const QByteArray twoSlots = channels + channels;
        rig.send(artDmx(0, channels + QByteArray(16, char(0xFF))), Other);
        rig.send(artDmx(0, twoSlots.left(20)), Desk);
        QVERIFY(!rig.lines.contains("Second"));
        rig.send(artDmx(0, twoSlots), Desk);
        QCOMPARE(rig.lines.value("Second"), QStringList{moveLine(5000, 100, 50, 50)});
        QCOMPARE(rig.lines.value("Hoist").size(), 1);

        // A list of nothing but a wrong entry accepts nobody.
        const QByteArray stop =
            artDmx(0, slotChannels("00000000", "0000", "0000", "0000", 0) + QByteArray(5, '\0'));
        rig.command.setAcceptedSources({"desk"});
        rig.send(stop, Desk);
        QCOMPARE(rig.lines.value("Hoist").size(), 1);
        rig.command.setAcceptedSources({});
        rig.send(stop, Other);
        QCOMPARE(rig.lines.value("Hoist").last(), StopLine);
    }

    // The index gives the same move and stop calls, in the same order, as a
    // full scan of the items for every packet.
    void bindingIndexMatchesFullScan()
    {
        QStringList indexed, scanned;
        int indexedScans = 0, fullScans = 0;
        runBindingScript(true, &indexed, &indexedScans);
        if (QTest::currentTestFailed())
            return;
        runBindingScript(false, &scanned, &fullScans);
        QCOMPARE(indexed, scanned);

        // The script reached what it meant to.
        const auto callsOf = [&](const QString &who) {
            return indexed.filter(
                QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(who) + ':'));
        };
        QCOMPARE(callsOf("Device: C").size(), 7);     // removed after seven rounds
        QCOMPARE(callsOf("Device: A").size(), 5 + 5); // unbound for one round
        QVERIFY(!callsOf("Object 1 x").isEmpty());
        QVERIFY(!callsOf("Object 2 z").isEmpty());
        const QString all = indexed.join('\n');
        QVERIFY(all.contains(QRegularExpression("Device: B: [^\n]*\nDevice: D: ")));
        QVERIFY(all.contains(QRegularExpression("Device: D: [^\n]*\nDevice: B: ")));
        QCOMPARE(callsOf("Device: L1").size(), 3); // two rounds and the watchdog stop
        QCOMPARE(callsOf("Device: L2").size(), 3);
        QVERIFY(callsOf("Device: L3").isEmpty());
        QCOMPARE(callsOf("Loaded y").size(), 3);
        QCOMPARE(callsOf("Loaded z").last(), QStringLiteral("Loaded z: ") + StopLine);
        QVERIFY2(indexedScans < fullScans / 2,
                 qPrintable(
                     QStringLiteral("%1 scans with the index, %2 without").arg(indexedScans).arg(fullScans)));
    }

    // Without an items container a packet binds nothing (and does not crash).
    void withoutItemsNothingBinds()
    {
        ArtNetServer server(nullptr, 0);
        QTest::ignoreMessage(QtWarningMsg, "DmxBindingIndex: no items; no slot binds anything");
        ArtDMXCommand command(&server, nullptr);
        server.handleDatagram(artDmx(0, slotChannels("80000000", "0000", "0000", "0000", 255)), Desk);
        QCOMPARE(command.commandSlot(0).rawPosition, 0x80000000u);
        QVERIFY(!command.commandSlot(0).active);
        QSignalSpy updated(&command, &ArtDMXCommand::dmxCommandUpdated);
        for (int tick = 0; tick < 15; ++tick)
            command.timeout();
        QCOMPARE(updated.count(), 32); // the watchdog stop of Net 0's slots
    }

    void liveStreamStopsOnceAfterItEnds()
    {
        Rig rig(StreamPort);
        rig.addDevice("Hoist", 1);
        rig.addAxis("Track", 1, Standard, Axis::X);
        QElapsedTimer sinceLastPacket;
        connect(&rig.server, &ArtNetServer::dmxMessageReceived, this, [&] { sinceLastPacket.start(); });
        qint64 stopAfter = -1;
        connect(&rig.command, &ArtDMXCommand::dmxCommandUpdated, this, [&](int id) {
            if (id == 0 && !rig.command.commandSlot(0).active && stopAfter < 0)
                stopAfter = sinceLastPacket.elapsed();
        });

        QProcess python;
        python.start(QStringLiteral("python3"),
                     {TestEnv::sourceDir() + QStringLiteral("/tests/comms/artnet_sender.py"), "stream",
                      "127.0.0.1", QString::number(StreamPort), Desk.toString(), "40", "60", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(python.state() == QProcess::NotRunning, 30000);
        QCOMPARE(python.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(stopAfter >= 0, 10000);
        // 15 precise ticks of 100 ms after the last packet: 14 whole periods
        // at least (less a few ms: the packet's arrival and the tick are
        // timed on different threads in whole milliseconds); the upper bound
        // leaves room for a loaded machine.
        QVERIFY2(stopAfter >= 1390 && stopAfter < 5000, QByteArray::number(stopAfter).constData());
        QTest::qWait(300);
        // The stream repeats one scaled move to mid-range: one move, one stop.
        QCOMPARE(rig.lines.value("Hoist"), QStringList({moveLine(5000, 100, 50, 50), StopLine}));
        QCOMPARE(rig.lines.value("Track"), QStringList({moveLine(5000, 100, 50, 50), StopLine}));
    }
};

QTEST_GUILESS_MAIN(ArtDmxCommandTest)
#include "tst_artdmxcommand.moc"
