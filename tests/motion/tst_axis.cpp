/*
 * Exercises an axis on its own, first alone and then as a back end and mirror joined by signals.
 * Edits enter either through setSetting() or as a command through processMessageFromRemote(); both
 * leave the settings pending until a timer sends them out as one command, so the tests wait on a
 * signal spy or on settingsPending() before they judge the result. Local edits that cross a limit
 * pair are repaired when the timer fires, while commands to a back end are refused pair by pair as
 * they are handled. The tests of the first kind look at the broadcast, those of the second also at
 * the log and at what stayed stored.
 */
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/interpoint.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <memory>

// The axis record: types, settings with their timer and validation, the
// settings and status JSON, the command handler and the relay of its path's
// commands, and a front-end mirror kept equal to the back end by commands
// alone. Devices are built through the driver factory seam, without a drive
// link or simulator.
class AxisTest : public QObject
{
    Q_OBJECT

    // One axis with what it reads from its construct and container.
    struct Rig
    {
        // The axis is given the addresses of the settings and the device list, so it is declared
        // last: members are built in declaration order, and it is destroyed before what it points
        // to. Moving it up in the struct would break both.
        explicit Rig(int type = Axis::X, bool clientMode = false)
            : axis(new Axis(clientMode, type, level, &settings, uuid, &devices, nullptr))
        {
        }
        // The destructor body runs before the members go, so the devices are deleted while the
        // axis still exists, also an axis that is bound to one of them.
        ~Rig() { qDeleteAll(devices); }
        ShowSettings settings;
        std::atomic_int level{Utils::StatusOK};
        QList<Device *> devices;
        QUuid uuid = QUuid::createUuid();
        std::unique_ptr<Axis> axis;

        Device *addDevice()
        {
            // The rig owns the device through this list. The axis holds the same list, which is
            // how a device added after the axis was built can still be found by its uuid in
            // fromJson().
            devices << new Device(nullptr, QStringLiteral("Hoist"), false, &settings,
                                  QStringLiteral("127.0.12.250"), 502, QString());
            return devices.last();
        }
    };

    // The remote command signals carry the command name as argument 0 and its JSON data as
    // argument 1; this keeps the names only, in the order of sending.
    static QStringList commandsOf(const QSignalSpy &spy)
    {
        QStringList commands;
        for (const QList<QVariant> &call : spy)
            commands << call.at(0).toString();
        return commands;
    }

private slots:
    void initTestCase()
    {
        // The factory is static and serves every device made afterwards, so it is set once, before
        // the first test function runs. The default Drivers leaves both the link and the simulator
        // unset.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    void types_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("x") << 0 << "x";
        QTest::newRow("pitch") << 3 << "pitch";
        QTest::newRow("circuit") << 6 << "circuit";
        QTest::newRow("7") << 7 << "notset";
        QTest::newRow("-1") << -1 << "notset";
    }
    void types()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(Axis::typeToText(type), text);
        // The way back is not symmetric for types outside 0 to 6: 7 becomes "notset", and "notset"
        // becomes -1, not 7.
        QCOMPARE(Axis::typeFromText(text), type >= 0 && type <= 6 ? type : -1);
        // Type names are matched with their case: "z" names an axis type, "Z" does not.
        QCOMPARE(Axis::typeFromText("Z"), -1);
        QCOMPARE(Axis::typeFromText("notset"), -1);
    }

    void construction()
    {
        // A back-end axis starts out OK and has a simulator. The mirror below knows no state yet,
        // so it starts as offline with "--" and has no simulator.
        Rig backEnd(Axis::Circuit);
        QCOMPARE(backEnd.axis->statusText(), QStringLiteral("OK"));
        QCOMPARE(backEnd.axis->statusLevel(), int(Utils::StatusOK));
        QVERIFY(backEnd.axis->simulator());
        QVERIFY(backEnd.axis->curve());
        QCOMPARE(backEnd.axis->getSetting(Axis::MaxPosition).toDouble(), 30000.0);
        QCOMPARE(backEnd.axis->getSetting(Axis::MinWeight).toDouble(), 50.0);
        QCOMPARE(backEnd.axis->getSetting(Axis::Active).toBool(), false);
        QCOMPARE(backEnd.axis->getSetting(16), QVariant(0));

        Rig mirror(Axis::Y, true);
        QCOMPARE(mirror.axis->statusText(), QStringLiteral("--"));
        QCOMPARE(mirror.axis->statusLevel(), int(Utils::StatusOffline));
        QVERIFY(!mirror.axis->simulator());
        // The path is missing because of the type Y, not because this is a mirror: a mirror of
        // type Circuit has one, as mirrorFollowsTheBackEnd() relies on.
        QVERIFY(!mirror.axis->curve());
    }

    // Changes closer than a hundredth are none; a change goes out once,
    // 250 ms after the last of a burst, with the values at that time.
    void settingsTimer()
    {
        Rig rig;
        QSignalSpy server(rig.axis.get(), &Axis::serverRemoteCommand);
        // The stored max speed is 500, so this is a step of 0.004 and is dropped whole. It must
        // not be stored either: from 500.004 the next edit to 500.01 would be a step of only 0.006
        // and would be dropped as well.
        rig.axis->setSetting(Axis::MaxSpeed, 500.004, false);
        QVERIFY(!rig.axis->settingsPending());
        QElapsedTimer clock;
        clock.start();
        rig.axis->setSetting(Axis::MaxSpeed, 500.01, false);
        rig.axis->setSetting(Axis::MinSpeed, 10, false);
        rig.axis->setSetting(Axis::ManualAccel, 50, false);
        QVERIFY(rig.axis->settingsPending());
        QVERIFY(server.wait(5000));
        QVERIFY(clock.elapsed() >= 200); // a coarse timer may fire up to 5 % early
        // Three edits, one command: each edit falls into the same waiting time, and the data is
        // read from the axis when the timer fires.
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("construct-axis-set-settings"));
        const QJsonObject sent = server.at(0).at(1).toJsonObject();
        QCOMPARE(sent.value("maxspeed").toDouble(), 500.01);
        QCOMPARE(sent.value("minspeed").toDouble(), 10.0);
        QCOMPARE(sent.value("manualaccel").toDouble(), 50.0);
        QCOMPARE(sent.value("type").toString(), QStringLiteral("x"));

        // Remote: the value is kept and goes to the back end as a client command.
        QSignalSpy client(rig.axis.get(), &Axis::clientRemoteCommand);
        // The last argument selects the direction, not the mode of the axis: with true even this
        // back-end axis sends clientRemoteCommand instead of serverRemoteCommand.
        rig.axis->setSetting(Axis::MaxPosition, 2000, true);
        QVERIFY(client.wait(5000));
        QCOMPARE(client.at(0).at(1).toJsonObject().value("maxposition").toDouble(), 2000.0);

        // Values that are not finite numbers change nothing.
        rig.axis->setSetting(Axis::MaxPosition, std::nan(""), false);
        rig.axis->setSetting(Axis::MaxPosition, QStringLiteral("lots"), false);
        QCOMPARE(rig.axis->getSetting(Axis::MaxPosition).toDouble(), 2000.0);
        // Refused values must not start the timer either, or the axis would broadcast settings
        // that did not change.
        QVERIFY(!rig.axis->settingsPending());
    }

    void validation_data()
    {
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<QVariantMap>("expected");
        // The repair runs in steps when the timer fires, and a step that corrects something may
        // emit settingsChanged. The column counts these without the one signal that comes with the
        // broadcast itself.
        QTest::addColumn<int>("stepSignals"); // settingsChanged of steps 1-8
        // Equal ends count as crossed for positions. Both ends are then reset, so neither of the
        // two given values survives.
        QTest::newRow("equal positions") << QVariantMap{{"minposition", 100}, {"maxposition", 100}}
                                         << QVariantMap{{"minposition", -30000}, {"maxposition", 30000}} << 1;
        // 600 lies above the stored max speed of 500. The pair is reset to -1000 and 1000, which
        // are not the values a new axis starts with (0 and 500).
        QTest::newRow("crossed speeds")
            << QVariantMap{{"minspeed", 600}} << QVariantMap{{"minspeed", -1000}, {"maxspeed", 1000}} << 1;
        // The limits are lowered from the error deceleration down: estop 2500 is above error 2400
        // and becomes 2400, dead-man 2000 fits below that and stays, max acceleration 5000 is
        // above dead-man 2000 and becomes 2000. Two corrections give two step signals.
        QTest::newRow("decelerations in order")
            << QVariantMap{{"minaccel", 0},
                           {"maxaccel", 5000},
                           {"deadmandecel", 2000},
                           {"estopdecel", 2500},
                           {"errordecel", 2400}}
            << QVariantMap{{"estopdecel", 2400}, {"deadmandecel", 2000}, {"maxaccel", 2000}} << 2;
        // 1500 lies above the stored max acceleration of 1000. A crossed pair here resets the
        // three decelerations together with the accelerations, in a single step with one signal.
        QTest::newRow("crossed accelerations") << QVariantMap{{"minaccel", 1500}}
                                               << QVariantMap{{"minaccel", 0},
                                                              {"maxaccel", 1000},
                                                              {"estopdecel", 2000},
                                                              {"errordecel", 3000},
                                                              {"deadmandecel", 2000}}
                                               << 1;
        // 800 exceeds the stored max speed of 500 and is cut to it. This correction emits no step
        // signal, so only the signal of the broadcast is left to count.
        QTest::newRow("manual speed clamped silently")
            << QVariantMap{{"manualspeed", 800}} << QVariantMap{{"manualspeed", 500}} << 0;
        // 2000 lies above the stored max weight of 1000, so both ends are reset.
        QTest::newRow("weights") << QVariantMap{{"minweight", 2000}}
                                 << QVariantMap{{"minweight", 50}, {"maxweight", 1000}} << 1;
    }
    void validation()
    {
        QFETCH(QVariantMap, given);
        QFETCH(QVariantMap, expected);
        QFETCH(int, stepSignals);
        Rig rig;
        // setSetting() takes an index, so the key is looked up by counting from 1. The search ends
        // only on a match: a new row may use only keys that settingKey() returns from index 1 on.
        // The map hands the keys over in alphabetical order, not as written in the row.
        for (auto it = given.cbegin(); it != given.cend(); ++it) {
            int index = 1;
            while (Axis::settingKey(index) != it.key())
                ++index;
            rig.axis->setSetting(index, it.value(), false);
        }
        // The spies are made after the edits, so signals emitted by setSetting() itself are not
        // counted. The timer cannot have fired before this point, because no event loop has run
        // since the edits.
        QSignalSpy changed(rig.axis.get(), &Axis::settingsChanged);
        QSignalSpy server(rig.axis.get(), &Axis::serverRemoteCommand);
        QVERIFY(server.wait(5000));
        QCOMPARE(changed.count(), stepSignals + 1);
        const QJsonObject sent = server.at(0).at(1).toJsonObject();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(sent.value(it.key()).toDouble(), it.value().toDouble());
    }

    void offset()
    {
        Rig rig;
        rig.axis->setSetting(Axis::Active, true, false);
        rig.axis->setPosition(1000);
        QSignalSpy status(rig.axis.get(), &Axis::statusUpdate);
        rig.axis->setOffset(250);
        QCOMPARE(rig.axis->position(), 1250.0);
        // The offset is added on reading and the set position stays as it was: 1000 + 250 gives
        // 1250, while the position without offset is still 1000.
        QCOMPARE(rig.axis->positionWithoutOffset(), 1000.0);
        QCOMPARE(status.count(), 1);
        // Setting the same offset again is no change and must not announce a status update.
        rig.axis->setOffset(250);
        QCOMPARE(status.count(), 1);
    }

    void statusJson()
    {
        Rig rig;
        // With false only a status that changed since the last call is returned. This first call
        // uses up the initial state, so that the next one has nothing to report.
        rig.axis->statusToJson(false);
        QCOMPARE(rig.axis->statusToJson(false), QJsonObject());
        rig.axis->setPosition(10);
        // One changed value is enough to bring the unchanged info text along, and the later call
        // with true returns the very same object.
        const QJsonObject status = rig.axis->statusToJson(false);
        QCOMPARE(status.value("position").toDouble(), 10.0);
        QCOMPARE(status.value("info").toString(), QStringLiteral("OK"));
        QCOMPARE(status.value("type").toString(), QStringLiteral("x"));
        QCOMPARE(rig.axis->statusToJson(false), QJsonObject()); // no "type" alone
        QCOMPARE(rig.axis->statusToJson(true), status);

        Rig mirror(Axis::X, true);
        QSignalSpy update(mirror.axis.get(), &Axis::statusUpdate);
        // The return value tells whether anything changed. The same status a second time gives
        // false and emits no further statusUpdate, hence the count of 1 below.
        QVERIFY(mirror.axis->statusFromJson(status));
        QCOMPARE(mirror.axis->statusToJson(true), status);
        QCOMPARE(mirror.axis->statusLevel(), int(Utils::StatusOK));
        QVERIFY(!mirror.axis->statusFromJson(status));
        QCOMPARE(update.count(), 1);
        // Wrong JSON types are skipped.
        QVERIFY(!mirror.axis->statusFromJson({{"position", "far"}, {"status", 3}}));
    }

    void settingsJson()
    {
        Rig rig(Axis::Circuit);
        QJsonObject json = rig.axis->toJson();
        QCOMPARE(json.value("directdrive").toString(), QString());
        QCOMPARE(json.value("curve").toObject(), QJsonObject({{"points", QJsonArray()}}));
        QCOMPARE(json.value("type").toString(), QStringLiteral("circuit"));
        // The count includes "curve", which only axes with a path write. A new setting in the
        // record has to be added to this number.
        QCOMPARE(json.size(), 19);
        QVERIFY(!Rig(Axis::Tilt).axis->toJson().contains("curve"));

        // The device has to be in the rig's list before fromJson() runs, since "directdrive" is
        // resolved there by uuid.
        Device *device = rig.addDevice();
        json.insert("active", true);
        json.insert("artdmxslot", 12);
        json.insert("minspeed", "fast"); // skipped
        json.insert("curve",
                    QJsonObject{{"points", QJsonArray{QJsonObject{
                                               {"point-uuid", Utils::uuidToText(QUuid::createUuid())},
                                               {"x", 1},
                                               {"y", 2},
                                               {"z", 3}}}}});
        json.insert("directdrive", Utils::uuidToText(device->uuid()));
        QSignalSpy changed(rig.axis.get(), &Axis::settingsChanged);
        rig.axis->fromJson(json);
        QVERIFY(changed.count() >= 1);
        // The slot is not among the values taken over from the device, so it keeps what the JSON
        // gave although the axis is now bound.
        QCOMPARE(rig.axis->getSetting(Axis::ArtDmxSlot).toDouble(), 12.0);
        // The bound device's limits replace the axis's.
        QCOMPARE(rig.axis->getSetting(Axis::MaxSpeed), device->getSetting(Device::MaxSpeed));
        QCOMPARE(rig.axis->getSetting(Axis::ManualDecel), device->getSetting(Device::ManualDecel));
        QCOMPARE(rig.axis->curve()->points().size(), 1);
        QCOMPARE(rig.axis->directDrive(), device);

        // A uuid that names no device unbinds; a missing key leaves the binding.
        json.remove("curve");
        json.remove("directdrive");
        rig.axis->fromJson(json);
        QCOMPARE(rig.axis->directDrive(), device);
        json.insert("directdrive", Utils::uuidToText(QUuid::createUuid()));
        rig.axis->fromJson(json);
        QCOMPARE(rig.axis->directDrive(), nullptr);
    }

    // "construct-axis-set-settings" applies the keys of the right JSON type,
    // "active" first; the path commands reach the curve without the prefix.
    void commands()
    {
        Rig rig(Axis::Circuit);
        // The "type" in the data is not checked against the axis: "y" is applied to a circuit
        // axis. Choosing the right axis is up to the sender or whoever passes the command on. The
        // text given for "minspeed" is skipped, so the stored 0 remains.
        rig.axis->processMessageFromRemote(
            "construct-axis-set-settings",
            {{"active", true}, {"maxspeed", 300}, {"minspeed", "x"}, {"type", "y"}});
        QVERIFY(rig.axis->isActive());
        QCOMPARE(rig.axis->getSetting(Axis::MaxSpeed).toDouble(), 300.0);
        QCOMPARE(rig.axis->getSetting(Axis::MinSpeed).toDouble(), 0.0);

        QSignalSpy server(rig.axis.get(), &Axis::serverRemoteCommand);
        rig.axis->processMessageFromRemote("construct-axis-interpoint-add", {{"type", "circuit"}});
        QCOMPARE(rig.axis->curve()->points().size(), 1);
        // The curve's answer travels the other way through the axis, which puts the prefix back in
        // front and adds its own type, so that the receiver can tell the axis.
        QCOMPARE(commandsOf(server), QStringList{"construct-axis-interpoint-new"});
        QCOMPARE(server.at(0).at(1).toJsonObject().value("type").toString(), QStringLiteral("circuit"));

        const QString point = Utils::uuidToText(rig.axis->curve()->points().at(0)->uuid());
        rig.axis->processMessageFromRemote("construct-axis-interpoint-set-x",
                                           {{"point-uuid", point}, {"value", 7}});
        QCOMPARE(rig.axis->curve()->points().at(0)->x(), 7.0);
        // Near misses: a path prefix without a command, the bare axis prefix, another prefix
        // before a valid path command, and an unknown kind of object. None may reach the curve,
        // least of all the third, which would add a point.
        for (const QString &other :
             QStringList{"construct-axis-interpoint", "construct-axis", "construct-other-interpoint-add",
                         "construct-axis-meshobject-add"})
            rig.axis->processMessageFromRemote(other, {{"point-uuid", point}});
        QCOMPARE(rig.axis->curve()->points().size(), 1);

        // An axis without a path ignores path commands.
        Rig plain(Axis::Z);
        QSignalSpy plainServer(plain.axis.get(), &Axis::serverRemoteCommand);
        plain.axis->processMessageFromRemote("construct-axis-interpoint-add", {});
        QCOMPARE(plainServer.count(), 0);
    }

    // A limit pair that a settings command would leave inverted keeps its
    // stored ends (logged, answered with a broadcast of the kept settings);
    // the rest of the command applies, and the result counts, not the order
    // of the keys. An axis's load pair may have equal ends, as a drive's.
    void setSettingsThatInvertALimitPair_data()
    {
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("refusedPair"); // empty: accepted
        QTest::addColumn<QStringList>("kept");    // keys that keep their stored value
        // The test stores positions 1000 to 5000 first. A max of 500 would fall below the min of
        // 1000 and is refused, while "active" from the same command is applied.
        QTest::newRow("up limit below the down limit, activated")
            << QJsonObject{{"maxposition", 500}, {"active", true}}
            << "the position limits (min 1000, max 500)" << QStringList{"maxposition"};
        // The stored max speed is 500, and equal ends are refused for speeds. The position pair is
        // judged separately, so 7000 goes through.
        QTest::newRow("speeds, beside a valid position pair")
            << QJsonObject{{"minspeed", 500}, {"maxposition", 7000}} << "the speed limits (min 500, max 500)"
            << QStringList{"minspeed"};
        // Nothing else is in this command, so no setting changes at all; the broadcast has to come
        // nevertheless.
        QTest::newRow("accelerations") << QJsonObject{{"maxaccel", 0}}
                                       << "the acceleration limits (min 0, max 0)" << QStringList{"maxaccel"};
        QTest::newRow("loads") << QJsonObject{{"minweight", 1001}} << "the load limits (min 1001, max 1000)"
                               << QStringList{"minweight"};
        // Loads differ from the other pairs: 1000 and 1000 is accepted, whereas 1001 against 1000
        // in the row above is refused.
        QTest::newRow("equal loads are kept, as a drive's")
            << QJsonObject{{"minweight", 1000}} << "" << QStringList();
        // Taken alone, max 800 would be below the stored min of 1000. Both keys are put in before
        // the pair is judged, and 100 to 800 is valid.
        QTest::newRow("both ends down past the old down limit")
            << QJsonObject{{"maxposition", 800}, {"minposition", 100}} << "" << QStringList();
    }
    void setSettingsThatInvertALimitPair()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, refusedPair);
        QFETCH(QStringList, kept);
        Rig rig(Axis::Z);
        rig.axis->processMessageFromRemote("construct-axis-set-settings",
                                           {{"minposition", 1000}, {"maxposition", 5000}});
        // Lets the broadcast of the preparing command pass, so that the spy below sees only the
        // answer to the command under test.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.axis->settingsPending(), 5000);
        const QJsonObject before = rig.axis->toJson();

        QSignalSpy server(rig.axis.get(), &Axis::serverRemoteCommand);
        QSignalSpy log(rig.axis.get(), qOverload<QString, QString, QString>(&Axis::log));
        // The expected warning is registered before the command is handled. QtTest also fails the
        // test when such a message never comes, so this checks that the refusal is reported.
        if (!refusedPair.isEmpty())
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("^Axis: z .* \"construct-axis-set-settings\" "
                                                                "refused for ") +
                                                 QRegularExpression::escape(refusedPair)));
        rig.axis->processMessageFromRemote("construct-axis-set-settings", command);
        QJsonObject expected = before;
        // Builds the expected record from the stored one by applying every key that is not
        // refused. Numbers go in as doubles, so that integer literals in the rows bring no other
        // number type into the comparison.
        for (auto it = command.constBegin(); it != command.constEnd(); ++it) {
            if (!kept.contains(it.key()))
                expected.insert(it.key(),
                                it.value().isDouble() ? QJsonValue(it.value().toDouble()) : it.value());
        }
        // Compared before the event loop runs: the refusal happens while the command is handled,
        // not in the later repair.
        QCOMPARE(rig.axis->toJson(), expected);
        QVERIFY(server.wait(5000));
        // A broadcast follows a refusal too, even if nothing changed. Without it the sender would
        // go on showing the value it asked for.
        QCOMPARE(commandsOf(server), QStringList{"construct-axis-set-settings"});
        QCOMPARE(server.at(0).at(1).toJsonObject(), expected);
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);
        if (!refusedPair.isEmpty())
            QVERIFY2(log.at(0).at(2).toString().contains(refusedPair),
                     qPrintable(log.at(0).at(2).toString()));
    }

    // An edit is judged by its repaired result (the repair clamps the max
    // acceleration to the dead-man deceleration): a command that would
    // leave the acceleration pair inverted keeps what leads there as
    // stored; an accepted one only narrows; a later max speed edit changes
    // no other limit.
    void setSettingsJudgedByTheirRepair_data()
    {
        QTest::addColumn<QJsonObject>("first"); // accepted before
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("refusedPair"); // empty: accepted
        QTest::addColumn<QJsonObject>("expected");
        // Dead-man 300 would clamp the max acceleration from 1000 to 300, below the min of 500.
        // The command names neither end of that pair, yet it is the dead-man value that is
        // refused.
        QTest::newRow("dead-man deceleration below the min acceleration")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"deadmandecel", 300}}
            << "the acceleration limits (min 500, max 300)"
            << QJsonObject{
                   {"minaccel", 500}, {"maxaccel", 1000}, {"deadmandecel", 2000}, {"errordecel", 2000}};
        // The first command already clamps the max acceleration from 1000 to 800, so a min of 900
        // no longer fits although it would have fitted before.
        QTest::newRow("min acceleration above a clamped max acceleration")
            << QJsonObject{{"deadmandecel", 800}} << QJsonObject{{"minaccel", 900}}
            << "the acceleration limits (min 900, max 800)"
            << QJsonObject{{"minaccel", 0}, {"maxaccel", 800}, {"deadmandecel", 800}};
        // The max acceleration is clamped from 1000 to 800, which still lies above the min of 500,
        // so the edit is accepted.
        QTest::newRow("dead-man deceleration above it narrows the max acceleration")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"deadmandecel", 800}} << ""
            << QJsonObject{{"minaccel", 500}, {"maxaccel", 800}, {"deadmandecel", 800}};
    }
    void setSettingsJudgedByTheirRepair()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, command);
        QFETCH(QString, refusedPair);
        QFETCH(QJsonObject, expected);
        Rig rig(Axis::Z);
        Axis *axis = rig.axis.get();
        QSignalSpy server(axis, &Axis::serverRemoteCommand);
        QSignalSpy log(axis, qOverload<QString, QString, QString>(&Axis::log));
        axis->processMessageFromRemote("construct-axis-set-settings", first);
        // The second command must meet the settled limits of the first, and the first broadcast
        // must not be taken for the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!axis->settingsPending(), 5000);
        server.clear();
        if (!refusedPair.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused for ") +
                                                                  QRegularExpression::escape(refusedPair)));
        axis->processMessageFromRemote("construct-axis-set-settings", command);
        QVERIFY(server.wait(5000));
        const QJsonObject answer = server.last().at(1).toJsonObject();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            QVERIFY2(axis->toJson().value(it.key()) == it.value(), qPrintable(it.key()));
            QVERIFY2(answer.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);

        // An unrelated edit starts the timer and with it the repair once more. Everything except
        // the max speed has to stay equal, so a settled record is not narrowed further each time.
        QJsonObject settled = axis->toJson();
        axis->processMessageFromRemote("construct-axis-set-settings", {{"maxspeed", 400}});
        QVERIFY(server.wait(5000));
        QJsonObject after = axis->toJson();
        QCOMPARE(after.value("maxspeed").toDouble(), 400.0);
        settled.remove("maxspeed");
        after.remove("maxspeed");
        QCOMPARE(after, settled);
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);
    }

    // A mirror shows what its back end broadcasts, also a pair it would
    // itself refuse, and repairs nothing before its own broadcast.
    void mirrorTakesTheBroadcastAsItStands()
    {
        // Equal positions would be refused by a back end and reset by its repair, which makes them
        // a good probe for a mirror doing neither.
        Rig mirror(Axis::X, true);
        Axis *axis = mirror.axis.get();
        QSignalSpy log(axis, qOverload<QString, QString, QString>(&Axis::log));
        axis->processMessageFromRemote("construct-axis-set-settings",
                                       {{"minposition", 1000}, {"maxposition", 1000}});
        QCOMPARE(axis->getSetting(Axis::MinPosition).toDouble(), 1000.0);
        QCOMPARE(axis->getSetting(Axis::MaxPosition).toDouble(), 1000.0);
        // The value is read again once the timer is through, because that is when a back-end axis
        // would repair the pair to -30000 and 30000.
        QTRY_VERIFY_WITH_TIMEOUT(!axis->settingsPending(), 5000);
        QCOMPARE(axis->getSetting(Axis::MaxPosition).toDouble(), 1000.0);
        QCOMPARE(log.count(), 0);
    }

    // An axis driven by a drive copies the drive's load pair and keeps it,
    // equal ends included (one rule for both), without a log line.
    void directDriveKeepsTheDrivesLoadPair()
    {
        Rig rig(Axis::X);
        Axis *axis = rig.axis.get();
        Device *device = rig.addDevice();
        axis->setSetting(Axis::Active, true, false);
        axis->setDirectDrive(device, false);
        // Binding copies the device's limits and leaves the axis pending. That round is finished
        // before the spies start.
        QTRY_VERIFY_WITH_TIMEOUT(!axis->settingsPending(), 5000);
        QSignalSpy log(axis, qOverload<QString, QString, QString>(&Axis::log));
        QSignalSpy deviceLog(device, qOverload<QString, QString, QString>(&Device::log));
        QSignalSpy server(axis, &Axis::serverRemoteCommand);
        // The edit goes to the device, not to the axis; the axis has to pick up the new pair by
        // itself.
        device->processMessageFromRemote("device-set-settings", {{"minweight", 800}, {"maxweight", 800}});
        QTRY_COMPARE_WITH_TIMEOUT(axis->getSetting(Axis::MinWeight).toDouble(), 800.0, 5000);
        QVERIFY(server.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!axis->settingsPending(), 5000);
        // Checked again after the broadcast: a repair that treated equal loads as crossed would
        // have put 50 and 1000 here.
        QCOMPARE(axis->getSetting(Axis::MinWeight).toDouble(), 800.0);
        QCOMPARE(axis->getSetting(Axis::MaxWeight).toDouble(), 800.0);
        QCOMPARE(server.last().at(1).toJsonObject().value("maxweight").toDouble(), 800.0);
        QCOMPARE(log.count(), 0);
        QCOMPARE(deviceLog.count(), 0);
    }

    // A mirror that sends an inverted pair (no editor asked first) sends it
    // unrepaired, never widened; the back end refuses it and the mirror gets
    // the kept limits back.
    void mirrorGetsTheKeptLimitsBack()
    {
        Rig backEnd(Axis::X);
        Rig mirror(Axis::X, true);
        // Each side's outgoing signal feeds the other's command handler directly, standing in for
        // the network link. The command name and data pass unchanged.
        connect(mirror.axis.get(), &Axis::clientRemoteCommand, backEnd.axis.get(),
                &Axis::processMessageFromRemote);
        connect(backEnd.axis.get(), &Axis::serverRemoteCommand, mirror.axis.get(),
                &Axis::processMessageFromRemote);
        Axis *front = mirror.axis.get();
        Axis *back = backEnd.axis.get();
        front->setSetting(Axis::MinPosition, 1000, true);
        front->setSetting(Axis::MaxPosition, 5000, true);
        QTRY_COMPARE_WITH_TIMEOUT(back->getSetting(Axis::MaxPosition).toDouble(), 5000.0, 5000);
        // Both sides must be idle, or a late broadcast could overwrite the next edit on the
        // mirror.
        QTRY_VERIFY_WITH_TIMEOUT(!front->settingsPending() && !back->settingsPending(), 5000);

        QSignalSpy sent(front, &Axis::clientRemoteCommand);
        // Two warnings belong to one edit: the mirror's when it sends the pair 1000 to 500, then
        // the back end's when it refuses it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Axis: x sends .* unrepaired")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Axis: x .* refused for")));
        front->setSetting(Axis::MaxPosition, 500, true);
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.at(0).at(1).toJsonObject().value("maxposition").toDouble(), 500.0);
        // Only the edited end goes out.
        QVERIFY(!sent.at(0).at(1).toJsonObject().contains("minposition"));
        // The mirror holds 500 until the back end's broadcast of its kept settings arrives, so
        // this has to wait although the back end never changed.
        QTRY_COMPARE_WITH_TIMEOUT(front->getSetting(Axis::MaxPosition).toDouble(), 5000.0, 5000);
        QCOMPARE(front->getSetting(Axis::MinPosition).toDouble(), 1000.0);
        QCOMPARE(back->getSetting(Axis::MaxPosition).toDouble(), 5000.0);
        QCOMPARE(back->getSetting(Axis::MinPosition).toDouble(), 1000.0);
    }

    // A mirror wired to the back end by commands only: after a burst of
    // settings and a series of path edits both write the same record.
    void mirrorFollowsTheBackEnd()
    {
        Rig backEnd(Axis::Circuit);
        Rig mirror(Axis::Circuit, true);
        connect(mirror.axis.get(), &Axis::clientRemoteCommand, backEnd.axis.get(),
                &Axis::processMessageFromRemote);
        connect(backEnd.axis.get(), &Axis::serverRemoteCommand, mirror.axis.get(),
                &Axis::processMessageFromRemote);
        Axis *front = mirror.axis.get();
        Axis *back = backEnd.axis.get();

        front->setSetting(Axis::Active, true, true);
        front->setSetting(Axis::MaxSpeed, 400, true);
        front->setSetting(Axis::MinSpeed, 10, true);
        // Read before the edit, since this is the value both sides must show in the end.
        const double manualSpeed = back->getSetting(Axis::ManualSpeed).toDouble();
        // The back end does not clamp what was set: it keeps its manual speed.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("refused for the manual speed 900")));
        // 900 exceeds the max speed of 400 set just before. No event loop runs between these
        // edits, so they leave together, and the refusal of this one must not hold back the
        // others.
        front->setSetting(Axis::ManualSpeed, 900, true);
        QTRY_COMPARE_WITH_TIMEOUT(back->getSetting(Axis::MaxSpeed).toDouble(), 400.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(front->getSetting(Axis::ManualSpeed).toDouble(), manualSpeed, 5000);
        QVERIFY(back->isActive());

        Curve *curve = front->curve();
        for (int i = 0; i < 3; ++i) {
            // With true the mirror only asks for a point and so has none to return. The point
            // appears once the back end has created and announced it, which is why each round
            // waits for the new size.
            QCOMPARE(curve->addPoint(true), nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(curve->points().size(), i + 1, 5000);
        }
        curve->points().at(1)->setX(1000, true);
        curve->points().at(2)->setY(500, true);
        curve->reorderPoint(curve->points().at(0), 0, 2, true);
        // Which two points remain is not checked here; the comparison of the records below
        // requires that both sides hold the same ones in the same order.
        curve->removePoint(curve->points().at(1), true);
        QTRY_COMPARE_WITH_TIMEOUT(curve->points().size(), 2, 5000);
        QCOMPARE(back->curve()->points().size(), 2);
        // The mirror rebuilds its segments from the points: two points leave one segment.
        QCOMPARE(curve->segments().size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!front->settingsPending() && !back->settingsPending(), 5000);
        QCOMPARE(front->toJson(), back->toJson());
        // Status does not travel with the settings, so it is handed over by hand. The result is
        // true because the mirror was still in its offline state.
        QVERIFY(front->statusFromJson(back->statusToJson(true)));
        QCOMPARE(front->statusToJson(true), back->statusToJson(true));
    }
};

// The timers and the waiting need an event loop but no window, so a main with a core application
// is enough.
QTEST_GUILESS_MAIN(AxisTest)
#include "tst_axis.moc"
