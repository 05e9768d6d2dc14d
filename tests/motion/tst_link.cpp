#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/link.h"
#include "motion/pid.h"

#include <memory>

// The link on its own: geometry and required position, settings and status
// JSON with their change markers, the flag texts, the PID, and the tick
// update against a device whose status the test sets and whose commands it
// records (a mirror device: every move, stop and reset it is asked for
// comes out as its command).
namespace {

const QUuid ConstructUuid = QUuid::createUuid();

struct Rig
{
    std::unique_ptr<Device> device;
    std::unique_ptr<Link> link;
    std::unique_ptr<QSignalSpy> commands;

    // A wire link from (0, 0, 10000) to (0, 0, 4000) with offset 9000:
    // required 3000.
    explicit Rig(double devicePosition = 3000, bool simulated = true, double staticWindow = 50,
                 double dynamicWindow = 200)
    {
        device = std::make_unique<Device>(nullptr, "Hoist", true, nullptr, "127.0.16.1", 502, QString());
        device->setSetting(Device::MaxPosition, 20000, false);
        device->setSetting(Device::MinPosition, -20000, false);
        device->setSetting(Device::MaxSpeed, 1000, false);
        device->setSetting(Device::MaxAccel, 500, false);
        device->setSetting(Device::DeadmanDecel, 800, false);
        device->setSetting(Device::Simulation, simulated, false);
        device->setSetting(Device::StaticWindow, staticWindow, false);
        device->setSetting(Device::DynamicWindow, dynamicWindow, false);
        device->setSetting(Device::Kp, 2, false);
        device->setSetting(Device::Kd, 1, false);
        device->setSetting(Device::Ki, 0, false);
        device->setSetting(Device::ClampPi, 0.35, false);
        setDevice(devicePosition, 0, "OK");
        link = std::make_unique<Link>(nullptr, ConstructUuid, false, QString(), device.get(), 0, 0, 10000, 0,
                                      0, 4000, 9000, Link::WireLink);
        commands = std::make_unique<QSignalSpy>(device.get(), &Device::clientRemoteCommand);
    }
    void setDevice(double position, double speed, const QString &level, const QUuid &driver = QUuid())
    {
        device->statusFromJson({{"position", position},
                                {"speed", speed},
                                {"accel", 0},
                                {"weight", 0},
                                {"status", "OK"},
                                {"info", level},
                                {"driver-uuid", Utils::uuidToText(driver)}});
    }
    QStringList sent() const { return TestEnv::commandsOf(*commands); }
    QJsonObject last() const { return commands->constLast().at(1).toJsonObject(); }
};

} // namespace

class LinkTest : public QObject
{
    Q_OBJECT

private slots:
    void requiredPosition_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("direct");
        QTest::addColumn<double>("required");
        QTest::newRow("wire, offset 9000") << int(Link::WireLink) << 9000.0 << 0.0 << 3000.0;
        QTest::newRow("wire, offset 0") << int(Link::WireLink) << 0.0 << 0.0 << -6000.0;
        QTest::newRow("direct z") << int(Link::DirectZ) << 500.0 << 2500.0 << 2000.0;
    }
    void requiredPosition()
    {
        QFETCH(int, type);
        QFETCH(double, offset);
        QFETCH(double, direct);
        QFETCH(double, required);
        Link link(nullptr, ConstructUuid, false, QString(), nullptr, 0, 0, 10000, 0, 0, 4000, offset, type);
        link.setDirectValue(direct);
        QCOMPARE(link.requiredPosition(), required);
        // Without a device the update only reports the required position.
        link.update(20);
        QCOMPARE(link.length(), required);
        QCOMPARE(link.linkSpeed(), 0.0);
        QCOMPARE(link.pid()->kp(), 2.0);
        QCOMPARE(link.pid()->limit(), 100000.0);
    }

    // Pitch first, then tilt, then rotate; a rotate of +90 degrees turns x
    // onto -y. The points follow the poses, and a move within the same
    // hundredth is no change.
    void transformAndPoints()
    {
        const Link::Point p = Link::transformPoint({100, 200, 300, 0, 0, 9000}, {1000, 0, 0});
        QVERIFY(qAbs(p.x - 100) < 1e-9 && qAbs(p.y + 800) < 1e-9 && qAbs(p.z - 300) < 1e-9);
        const Link::Point q = Link::transformPoint({0, 0, 0, 9000, 9000, 0}, {0, 0, 1000});
        QVERIFY(qAbs(q.x) < 1e-9 && qAbs(q.y - 1000) < 1e-9 && qAbs(q.z) < 1e-9);
        const Link::Point t = Link::transformPoint({0, 0, 0, 0, 9000, 0}, {1000, 0, 0});
        QVERIFY(qAbs(t.x) < 1e-9 && qAbs(t.y) < 1e-9 && qAbs(t.z - 1000) < 1e-9);

        Link link(nullptr, ConstructUuid, false, QString(), nullptr, 0, 0, 0, 0, 0, 0, 0, Link::WireLink);
        QVERIFY(!link.uuid().isNull());
        QCOMPARE(link.statusToJson(false), QJsonObject());
        QSignalSpy end(&link, &Link::endPointChanged);
        link.setChildPose({10, 0, 0, 0, 0, 0});
        QCOMPARE(end.count(), 1);
        link.setChildPose({10.004, 0, 0, 0, 0, 0});
        QCOMPARE(end.count(), 1);
        QCOMPARE(link.points(), (QList<double>{0, 0, 0, 10, 0, 0}));
        QVERIFY(!link.toJson(false).contains("motion_uuid"));
    }

    void settingsJson()
    {
        Rig rig;
        const QJsonObject withoutIds = rig.link->toJson(true);
        QStringList keys = withoutIds.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"childLocationX", "childLocationY", "childLocationZ", "directMotion",
                                    "offset", "parentLocationX", "parentLocationY", "parentLocationZ"}));
        const QJsonObject full = rig.link->toJson(false);
        QCOMPARE(full.value("motion_uuid").toString(), Utils::uuidToText(rig.device->uuid()));

        // A settings object with the device and without a uuid: a new uuid.
        QList<Device *> devices{rig.device.get()};
        QJsonObject json = full;
        json.remove("link_uuid");
        json.insert("directMotion", "direct-pitch");
        std::unique_ptr<Link> copy(Link::fromJson(json, &devices, false, nullptr, ConstructUuid));
        QVERIFY(copy);
        QVERIFY(copy->uuid() != rig.link->uuid());
        QCOMPARE(copy->motionDevice(), rig.device.get());
        QCOMPARE(copy->linkType(), int(Link::DirectPitch));
        QVERIFY(copy->toJson(false).contains("motion_uuid"));

        // Refused: a geometry key missing or not a number, no "directMotion".
        for (const char *key : {"offset", "directMotion"}) {
            QJsonObject broken = full;
            broken.remove(key);
            QVERIFY2(!Link::fromJson(broken, &devices, false, nullptr, ConstructUuid), key);
        }
        QJsonObject textNumber = full;
        textNumber.insert("parentLocationX", "12");
        QVERIFY(!Link::fromJson(textNumber, &devices, false, nullptr, ConstructUuid));

        QCOMPARE(Link::typeToText(42), QStringLiteral("wire-link"));
        QCOMPARE(Link::typeToLabel(6), QStringLiteral("Direct from Rotate"));
        QCOMPARE(Link::typeToLabel(42), QStringLiteral("Direct from Rotate"));
        QCOMPARE(Link::typeFromText("Direct-X"), int(Link::WireLink));
    }

    // Four groups, each in a delta only after its change; a delta right
    // after a delta is empty, and a full status changes no marker.
    void statusDelta()
    {
        Rig rig;
        QCOMPARE(rig.link->statusToJson(false), QJsonObject());
        QCOMPARE(rig.link->statusToJson(true).keys().size(), 9);
        rig.link->setParameter(Link::ParentLocationX, 100);
        QStringList keys = rig.link->statusToJson(false).keys();
        QCOMPARE(keys, (QStringList{"coordinates-anchor", "link_uuid"}));
        QCOMPARE(rig.link->statusToJson(false), QJsonObject());
        rig.setDevice(3000, 0, "Warning");
        rig.link->statusUpdate(rig.device.get());
        QCOMPARE(rig.link->statusToJson(false).value("flags").toInt(), int(Link::DeviceWarning));
        QCOMPARE(rig.link->statusToJson(false), QJsonObject());
    }

    // Deltas of the same groups in a row: each carries the values of its
    // moment, also a value that changes and changes back, and a delta
    // already handed out keeps its values.
    void statusDeltaInRow()
    {
        Rig rig;
        rig.link->statusToJson(false);
        const auto anchorX = [](const QJsonObject &delta) {
            return delta.value("coordinates-anchor").toObject().value("x").toDouble();
        };
        QList<QJsonObject> deltas;
        for (double x : {100.0, 0.0, 100.0}) {
            rig.link->setParameter(Link::ParentLocationX, x);
            deltas << rig.link->statusToJson(false);
        }
        QCOMPARE(anchorX(deltas[0]), 100.0);
        QCOMPARE(anchorX(deltas[1]), 0.0);
        QCOMPARE(deltas[2], deltas[0]);
        QCOMPARE(deltas[1].keys(), (QStringList{"coordinates-anchor", "link_uuid"}));

        deltas.clear();
        for (double length : {10.0, -0.5, 10.0}) {
            rig.link->setStatusValues(length, 1, 2, 3, 4);
            deltas << rig.link->statusToJson(false);
        }
        QCOMPARE(deltas[0].value("length").toDouble(), 10.0);
        QCOMPARE(deltas[1].value("length").toDouble(), -0.5);
        QCOMPARE(deltas[2], deltas[0]);
        QCOMPARE(deltas[1].keys(), (QStringList{"difference", "length", "link-accel", "link-speed",
                                                "link_uuid", "percent-difference"}));
        // A full status in between stays whole; the delta after it has only
        // its own group again.
        QCOMPARE(rig.link->statusToJson(true).keys().size(), 9);
        rig.link->setStatusValues(20, 1, 2, 3, 4);
        const QJsonObject delta = rig.link->statusToJson(false);
        QCOMPARE(delta.keys().size(), 6);
        QCOMPARE(delta.value("length").toDouble(), 20.0);
        QCOMPARE(delta.value("link_uuid").toString(), Utils::uuidToText(rig.link->uuid()));
    }

    // The mirror's level and text of a received flags word; a group with a
    // missing key is skipped, the others still apply.
    void mirrorFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 0 << "OK";
        QTest::newRow("error and active") << (0x10 | 0x1000000) << 1 << "DEVICE ERROR | DEVICE ACTIVE";
        QTest::newRow("warning") << 0x10000 << 2 << "DEVICE WARNING";
        QTest::newRow("message") << 0x10000000 << 3 << "DEVICE MSG";
        QTest::newRow("active") << 0x1000000 << 5 << "DEVICE ACTIVE";
        QTest::newRow("limits in text order")
            << 0xF << 1 << "MAX DIFF REACHED | MAX ACCEL REACHED | MAX DECEL REACHED | MAX SPEED REACHED";
    }
    void mirrorFlags()
    {
        QFETCH(int, flags);
        QFETCH(int, level);
        QFETCH(QString, text);
        Link mirror(nullptr, ConstructUuid, true, QString(), nullptr, 0, 0, 0, 0, 0, 0, 0, Link::WireLink);
        QSignalSpy changed(&mirror, &Link::statusChanged);
        mirror.statusFromJson({{"flags", flags}, {"coordinates-anchor", QJsonObject{{"x", 1}, {"y", 2}}}});
        QCOMPARE(mirror.statusLevel(), level);
        QCOMPARE(mirror.statusText(), text);
        QCOMPARE(mirror.points().at(0), 0.0);
        QCOMPARE(changed.count(), flags ? 1 : 0);
    }

    void pid_data()
    {
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        // 0 from the error against the previous set point 0, plus 10 / 0.02;
        // then 2 × 10 with no set point change.
        QTest::newRow("feed-forward") << 100000.0 << 0.0 << 500.0 << 20.0;
        // A large error is clamped to 0.35 × 10 (integral reset), the
        // feed-forward would add 500 but the result stops at the limit; then
        // 3.5 alone.
        QTest::newRow("clamped") << 10.0 << -5000.0 << 10.0 << 3.5;
    }
    void pid()
    {
        QFETCH(double, limit);
        QFETCH(double, measured);
        QFETCH(double, first);
        QFETCH(double, second);
        PID pid(nullptr);
        pid.setParameters(2, 0.5, 1, 0.35);
        pid.setLimit(limit);
        if (limit > 10) {
            pid.setParameters(2, 0, 1, 0.35);
        }
        QCOMPARE(pid.compute(10, measured, 0.02), first);
        QCOMPARE(pid.compute(10, measured, 0.02), second);
        if (limit == 10.0)
            QCOMPARE(pid.integral(), 0.0);
        pid.reset();
        QCOMPARE(pid.previousSetpoint(), 10.0);
    }

    // Device bits follow the device's level, one at a time; a change from
    // Warning to Active is one flag change. The limit bits are left alone.
    void deviceBits()
    {
        Rig rig;
        QSignalSpy flags(rig.link.get(), &Link::linkFlagsChanged);
        rig.setDevice(3000, 0, "Offline");
        rig.link->statusUpdate(rig.device.get());
        QCOMPARE(rig.link->flags(), int(Link::DeviceError));
        rig.setDevice(3000, 0, "Warning");
        rig.link->statusUpdate(rig.device.get());
        flags.clear();
        rig.setDevice(3000, 0, "Active");
        rig.link->statusUpdate(rig.device.get());
        QCOMPARE(rig.link->flags(), int(Link::DeviceActive));
        QCOMPARE(flags.count(), 1);
        rig.link->setMotionDevice(nullptr);
        QCOMPARE(rig.link->flags(), 0);
    }

    // A new link whose device stands on its required position raises no
    // flag; from the 26th update on the window holds 26 samples.
    void windowAndFirstUpdate()
    {
        Rig rig(3000);
        for (int i = 1; i <= 30; ++i) {
            rig.link->update(20);
            QCOMPARE(rig.link->sampleCount(), qMin(i - 1, Link::SampleWindow));
        }
        QCOMPARE(rig.link->flags(), 0);
        QCOMPARE(rig.link->percentDifference(), 0.0);
        QVERIFY(rig.sent().isEmpty());
    }

    // A window of 0 with no difference: 0 %, no flag (0/0 is no NaN); the
    // first difference then raises MAX DIFF REACHED with 100 %.
    void zeroWindow()
    {
        Rig rig(3000, true, 0, 0);
        rig.link->update(20);
        rig.link->update(20);
        QCOMPARE(rig.link->percentDifference(), 0.0);
        QCOMPARE(rig.link->flags(), 0);
        rig.setDevice(2990, 0, "OK");
        for (int i = 0; i < 3; ++i)
            rig.link->update(20);
        QCOMPARE(rig.link->flags(), int(Link::MaxDiffReached));
        QCOMPARE(rig.link->percentDifference(), 1.0);
        QVERIFY(!std::isnan(rig.link->statusToJson(true).value("percent-difference").toDouble(std::nan(""))));
    }

    // Tracking by PID output: a simulated drive runs toward its end at
    // |out|, a real drive to the set point at |out| from 3 units/s on and
    // speed 0 below; in the dead band both go to the set point with the
    // creep speed.
    void trackingMoves_data()
    {
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<double>("devicePosition");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("speed");
        // Required 3000; kp 2: out = 2 × (3000 − device).
        QTest::newRow("sim up") << true << 2999.0 << 20000.0 << 2.0;
        QTest::newRow("sim down") << true << 3001.0 << -20000.0 << 2.0;
        QTest::newRow("real small") << false << 2999.0 << 3000.0 << 0.0;
        QTest::newRow("real down") << false << 3002.0 << 3000.0 << 4.0;
        QTest::newRow("sim dead band") << true << 2999.9 << 3000.0 << 1.0;
        QTest::newRow("real dead band") << false << 2999.9 << 3000.0 << 0.0;
    }
    void trackingMoves()
    {
        QFETCH(bool, simulated);
        QFETCH(double, devicePosition);
        QFETCH(double, position);
        QFETCH(double, speed);
        Rig rig(devicePosition, simulated);
        rig.link->motionSettingsChanged(rig.device.get());
        rig.link->setConstructMoving(true);
        rig.link->update(20);
        QCOMPARE(rig.sent(), QStringList{"device-move"});
        QCOMPARE(rig.last().value("position").toDouble(), position);
        QCOMPARE(rig.last().value("speed").toDouble(), speed);
        QCOMPARE(rig.last().value("driver-uuid").toString(), Utils::uuidToText(ConstructUuid));
    }

    // The construct comes to rest: the link keeps tracking while the device
    // still runs at 1 unit/s or more, then sends exactly one final
    // positioning and lets go (PID integral 0).
    void finalPositioning()
    {
        Rig rig(2990);
        rig.link->motionSettingsChanged(rig.device.get());
        rig.link->setConstructMoving(true);
        rig.link->update(20);
        rig.link->setConstructMoving(false);
        rig.setDevice(2995, 5, "Active", ConstructUuid);
        rig.commands->clear();
        rig.link->update(20);
        QVERIFY(rig.link->isTrackingLatched());
        rig.setDevice(2999, 0.5, "Active", ConstructUuid);
        rig.commands->clear();
        rig.link->update(20);
        QCOMPARE(rig.sent(), QStringList{"device-move"});
        QCOMPARE(rig.last().value("position").toDouble(), 3000.0);
        QVERIFY(!rig.link->isTrackingLatched());
        QCOMPARE(rig.link->pid()->integral(), 0.0);
        // Idle and still driving its device: the link stops it, once per
        // tick, and never moves it again.
        rig.commands->clear();
        rig.link->update(20);
        rig.link->update(20);
        QCOMPARE(rig.sent(), (QStringList{"device-stop", "device-stop"}));
    }

    // Someone else took the device (an operator stop released it): the link
    // ends its tracking without a command and logs it once; it latches
    // again only after its construct came to rest.
    void takenOverEndsTracking()
    {
        Rig rig(2990, false, 50, 100000);
        rig.link->motionSettingsChanged(rig.device.get());
        rig.link->setConstructMoving(true);
        rig.link->update(20);
        rig.setDevice(2995, 100, "Active", ConstructUuid);
        rig.link->update(20);
        rig.setDevice(2995, 0, "OK", QUuid());
        QSignalSpy log(rig.link.get(), &Link::log);
        rig.commands->clear();
        for (int i = 0; i < 5; ++i)
            rig.link->update(20);
        QVERIFY(rig.sent().isEmpty());
        QCOMPARE(log.count(), 1);
        QVERIFY(!rig.link->isTrackingLatched());
        rig.link->setConstructMoving(false);
        rig.link->update(20);
        rig.link->setConstructMoving(true);
        rig.link->update(20);
        QVERIFY(rig.link->isTrackingLatched());
    }

    // MAX DIFF REACHED while tracking: one quiet stop, then idle; a reset
    // clears the limit bits and sends a reset only to a device that needs one.
    void maxDiffStopAndReset()
    {
        Rig rig(2000, true, 50, 50);
        rig.link->motionSettingsChanged(rig.device.get());
        rig.link->setConstructMoving(true);
        QSignalSpy log(rig.link.get(), &Link::log);
        for (int i = 0; i < 5; ++i)
            rig.link->update(20);
        QVERIFY(rig.link->flags() & Link::MaxDiffReached);
        QVERIFY(rig.sent().contains("device-stop"));
        QCOMPARE(log.count(), 1);
        QVERIFY(!rig.link->isTrackingLatched());

        rig.commands->clear();
        rig.link->resetDevice(); // device OK and without driver
        QCOMPARE(rig.link->flags() & Link::LimitBits, 0);
        QVERIFY(rig.sent().isEmpty());
        rig.setDevice(2000, 0, "OK", ConstructUuid);
        rig.link->resetDevice();
        QCOMPARE(rig.sent(), QStringList{"device-reset"});
    }
};

QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
