/*
 * Exercises the settings of a Device on its own: values go in through setSetting() or fromJson()
 * and come back through getSetting(), toJson() or the payload of a command signal. A change is
 * stored at once, but its broadcast waits for the event loop, so tests make their changes first
 * and then let a QSignalSpy wait for the signal. Limits are repaired on the way to that broadcast,
 * not in the setter. Absence of a broadcast is shown by a wait that times out. Every test builds
 * its own devices; only the driver factory, set before the first test, is shared.
 */
#include <QtTest>

#include "core/utils.h"
#include "motion/device.h"

#include <cmath>
#include <limits>
#include <memory>

// The settings side of a device: indexed settings, the coalesced
// "device-set-settings" broadcast, limit repair, copy and the settings JSON.
class DeviceSettingsTest : public QObject
{
    Q_OBJECT

    // Back-end devices in these tests get neither drive link nor simulator,
    // so nothing here opens a socket.
    static std::unique_ptr<Device> backEnd(const QString &name = QStringLiteral("Hoist 1"))
    {
        return std::make_unique<Device>(nullptr, name, false, nullptr, QStringLiteral("127.0.0.1"), 502,
                                        QString());
    }
    static std::unique_ptr<Device> mirror()
    {
        // True makes this the front-end side of a device. The role does not choose the kind of
        // command a change sends: the last argument of setSetting() does, and a back-end device
        // emits a client command too when that argument is true.
        return std::make_unique<Device>(nullptr, QStringLiteral("Hoist 1"), true, nullptr,
                                        QStringLiteral("127.0.0.1"), 502, QString());
    }
    static void expectWarning()
    {
        // Has to run before the call that warns. QTest takes one matching message per call and
        // fails the test if none arrives, so this also proves that the warning was given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:")));
    }

private slots:
    void initTestCase()
    {
        // The factory is static and serves devices built later, so it must be in place before any
        // test creates one. The default Drivers it returns hold no link.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    void jsonHasExactlyTheKeysSorted()
    {
        auto device = backEnd();
        const QJsonObject json = device->toJson();
        QStringList expected = {QStringLiteral("name"),         QStringLiteral("type"),
                                QStringLiteral("uuid"),         QStringLiteral("ip"),
                                QStringLiteral("port"),         QStringLiteral("maxposition"),
                                QStringLiteral("maxspeed"),     QStringLiteral("maxaccel"),
                                QStringLiteral("maxweight"),    QStringLiteral("minposition"),
                                QStringLiteral("minspeed"),     QStringLiteral("minaccel"),
                                QStringLiteral("minweight"),    QStringLiteral("estopdecel"),
                                QStringLiteral("errordecel"),   QStringLiteral("deadmandecel"),
                                QStringLiteral("manualspeed"),  QStringLiteral("manualaccel"),
                                QStringLiteral("manualdecel"),  QStringLiteral("premove"),
                                QStringLiteral("postmove"),     QStringLiteral("loadscale"),
                                QStringLiteral("loadtare"),     QStringLiteral("encoderscale"),
                                QStringLiteral("simulation"),   QStringLiteral("mediaoutput"),
                                QStringLiteral("staticwindow"), QStringLiteral("dynamicwindow"),
                                QStringLiteral("kp"),           QStringLiteral("kd"),
                                QStringLiteral("ki"),           QStringLiteral("clamp-pi"),
                                QStringLiteral("artdmxslot"),   QStringLiteral("library-id"),
                                QStringLiteral("units")};
        // Guards the list above against a slip in editing: the 34 indexed settings plus the uuid,
        // which has no setting index.
        QCOMPARE(expected.size(), 35);
        // QJsonObject::keys() comes back sorted and QCOMPARE on lists minds the order, so the
        // readable grouping above has to be sorted before the two can match.
        expected.sort();
        QCOMPARE(json.keys(), expected);

        // Written sorted, numbers as JSON doubles, the bools as booleans.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        // Checks the order in the written text itself, not just in keys(): one pair from the front
        // of the alphabet and one from the end.
        QVERIFY(text.indexOf("\"artdmxslot\"") < text.indexOf("\"clamp-pi\""));
        QVERIFY(text.indexOf("\"type\"") < text.indexOf("\"units\""));
        QVERIFY(json.value(QStringLiteral("port")).isDouble());
        QVERIFY(json.value(QStringLiteral("library-id")).isDouble());
        QVERIFY(json.value(QStringLiteral("simulation")).isBool());
        QCOMPARE(json.value(QStringLiteral("units")).toString(), QStringLiteral("mm"));
        QCOMPARE(json.value(QStringLiteral("uuid")).toString(), Utils::uuidToText(device->uuid()));
        QCOMPARE(json.value(QStringLiteral("clamp-pi")).toDouble(), 0.35);
        QCOMPARE(json.value(QStringLiteral("encoderscale")).toDouble(), 100000.0);
    }

    void settingRoundTrips_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        const QString libraryEntry = Utils::uuidToText(QUuid::createUuid());
        // One value per setting, in index order: entry 3 is the port, entry 33 the units. Each
        // must differ from the default of its setting, or the first check of the test fails. A new
        // setting needs its value at the matching place; too few entries would leave null variants
        // at the end without a compile error.
        const QVariant values[Device::SettingCount] = {QStringLiteral("Hoist 7"),
                                                       libraryEntry,
                                                       QStringLiteral("127.0.0.9"),
                                                       503,
                                                       12345.5,
                                                       750.25,
                                                       900.0,
                                                       1500.0,
                                                       -1200.0,
                                                       10.0,
                                                       60.0,
                                                       20.0,
                                                       1800.0,
                                                       2500.0,
                                                       1700.0,
                                                       90.0,
                                                       80.0,
                                                       70.0,
                                                       150.0,
                                                       900.0,
                                                       1234.0,
                                                       12.5,
                                                       65536.0,
                                                       true,
                                                       true,
                                                       7.5,
                                                       40.0,
                                                       3.25,
                                                       0.5,
                                                       0.125,
                                                       0.4,
                                                       12.0,
                                                       42,
                                                       QStringLiteral("cdeg")};
        // The row is named after the JSON key, so a failure names the setting instead of a bare
        // index.
        for (int index = 0; index < Device::SettingCount; ++index)
            QTest::newRow(qPrintable(Device::settingKey(index))) << index << values[index];
    }
    void settingRoundTrips()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        auto device = backEnd();
        // Without this check a setter that does nothing would pass whenever the test value
        // happened to equal the default.
        QVERIFY(device->getSetting(index) != value);
        device->setSetting(index, value, false);
        QCOMPARE(device->getSetting(index), value);

        // Second half of the trip: the changed device is written to JSON and a new one is built
        // from it. fromJson() returns a plain pointer that the caller has to own, hence the
        // unique_ptr around it.
        QList<QUuid> used;
        const QJsonObject json = device->toJson(&used);
        std::unique_ptr<Device> copy(Device::fromJson(json, 1, nullptr, nullptr));
        QVERIFY(copy);
        QCOMPARE(copy->uuid(), device->uuid());
        // Compares all settings and not just the changed one, so a value read into a neighbouring
        // setting shows as well.
        for (int i = 0; i < Device::SettingCount; ++i)
            QCOMPARE(copy->getSetting(i), device->getSetting(i));
        QCOMPARE(copy->toJson(), json);
        // Only the Type row puts a library entry into the device, so only that row may report one
        // used entry. The default type reports none.
        QCOMPARE(used.size(), index == Device::Type ? 1 : 0);
    }

    void fromJsonRefuses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::newRow("no port") << "port" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("port as text") << "port" << QJsonValue(QStringLiteral("502"));
        // 65536 and -1 are the nearest whole numbers outside the 16-bit port range, one on each
        // side, so a check that is off by one is caught.
        QTest::newRow("port above 65535") << "port" << QJsonValue(65536);
        QTest::newRow("negative port") << "port" << QJsonValue(-1);
        QTest::newRow("no name") << "name" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("uuid as number") << "uuid" << QJsonValue(5);
        QTest::newRow("ip as null") << "ip" << QJsonValue(QJsonValue::Null);
    }
    void fromJsonRefuses()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Starts from a complete, valid object and spoils a single key, so the refusal can come
        // from nothing else.
        QJsonObject json = backEnd()->toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        // A refusal has two parts: the warning registered here and the null pointer checked below.
        expectWarning();
        QVERIFY(!Device::fromJson(json, 0, nullptr, nullptr));
    }

    // Unlike a bad name, uuid, ip or port, a bad value in these keys does not cost the whole
    // device. A wrong type or an out-of-range number warns and leaves the default; a missing key
    // also leaves the default, and an unrecognised unit turns into "unknown".
    void fromJsonKeepsDefaultsOfMistypedKeys()
    {
        QJsonObject json = backEnd()->toJson();
        json.insert(QStringLiteral("simulation"), 1);
        json.insert(QStringLiteral("maxspeed"), QStringLiteral("750"));
        // A valid JSON number, but far above 2147483647, the largest 32-bit int, so it is refused
        // by range and not by type.
        json.insert(QStringLiteral("library-id"), 1e12);
        json.remove(QStringLiteral("kp"));
        json.insert(QStringLiteral("units"), QStringLiteral("inch"));
        json.insert(QStringLiteral("port"), 503.9);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:.*simulation")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:.*maxspeed")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:.*library-id")));
        std::unique_ptr<Device> device(Device::fromJson(json, 0, nullptr, nullptr));
        QVERIFY(device);
        QCOMPARE(device->getSetting(Device::Simulation), QVariant(false));
        QCOMPARE(device->getSetting(Device::MaxSpeed), QVariant(1000.0));
        QCOMPARE(device->getSetting(Device::LibraryId), QVariant(0));
        QCOMPARE(device->getSetting(Device::Kp), QVariant(2.0));
        QCOMPARE(device->getSetting(Device::Units), QVariant(QStringLiteral("unknown")));
        // The fraction is cut off, not rounded: 503.9 gives 503, where rounding would give 504.
        QCOMPARE(device->getSetting(Device::Port), QVariant(503));
    }

    void invalidUuidTextGetsANewUuid()
    {
        // A text that is no uuid does not stop construction. The device warns and takes a fresh
        // id, while a valid text, as in the second device below, is kept unchanged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:.*no valid uuid")));
        Device device(nullptr, QStringLiteral("Hoist"), true, nullptr, QStringLiteral("127.0.0.1"), 502,
                      QStringLiteral("not-a-uuid"));
        QVERIFY(!device.uuid().isNull());
        const QUuid uuid = QUuid::createUuid();
        Device known(nullptr, QStringLiteral("Hoist"), true, nullptr, QStringLiteral("127.0.0.1"), 502,
                     Utils::uuidToText(uuid));
        QCOMPARE(known.uuid(), uuid);
    }

    void normaliseLimits_data()
    {
        QTest::addColumn<QVariantMap>("set");      // key -> value before the repair
        QTest::addColumn<QVariantMap>("expected"); // key -> value after it
        // Lets a row be written as key and number pairs. Expected maps may name just the values
        // that matter, since the test looks up only the keys they contain.
        const auto map = [](std::initializer_list<std::pair<const char *, double>> pairs) {
            QVariantMap m;
            for (const auto &p : pairs)
                m.insert(QString::fromLatin1(p.first), p.second);
            return m;
        };
        QTest::newRow("consistent limits stay")
            << map({{"maxposition", 500}, {"minposition", -20}})
            << map({{"maxposition", 500}, {"minposition", -20}, {"maxaccel", 1000}, {"estopdecel", 2000}});
        // Equal limits count as crossed, because they leave no range. Both ends then go to their
        // defaults; neither 100 survives.
        QTest::newRow("equal positions") << map({{"minposition", 100}, {"maxposition", 100}})
                                         << map({{"maxposition", 30000}, {"minposition", -30000}});
        QTest::newRow("equal speeds")
            << map({{"minspeed", 5}, {"maxspeed", 5}}) << map({{"maxspeed", 1000}, {"minspeed", -1000}});
        // The error deceleration is the ceiling for the other three: with errordecel at 3000, the
        // values 5000, 4000 and 3500 all come down to 3000.
        QTest::newRow("decelerations chained")
            << map({{"estopdecel", 5000}, {"errordecel", 3000}, {"deadmandecel", 4000}, {"maxaccel", 3500}})
            << map({{"estopdecel", 3000}, {"deadmandecel", 3000}, {"maxaccel", 3000}, {"errordecel", 3000}});
        // Crossed acceleration limits reset the whole group, decelerations included. The
        // errordecel of 500 must not act as a ceiling first, or the others would end at 500
        // instead of 1000 and 2000.
        QTest::newRow("accel limits crossed")
            << map({{"minaccel", 1200}, {"maxaccel", 1100}, {"errordecel", 500}})
            << map({{"minaccel", 0},
                    {"maxaccel", 1000},
                    {"estopdecel", 2000},
                    {"errordecel", 3000},
                    {"deadmandecel", 2000}});
        // Here the acceleration limits are not crossed, so each bad value is replaced by itself:
        // -5 becomes 0, and the three decelerations become 2000. Note that errordecel gets 2000
        // here but 3000 in the row above.
        QTest::newRow("non-positive decelerations")
            << map({{"minaccel", -5}, {"errordecel", 0}, {"estopdecel", -1}, {"deadmandecel", 0}})
            << map({{"minaccel", 0}, {"errordecel", 2000}, {"estopdecel", 2000}, {"deadmandecel", 2000}});
        QTest::newRow("weights crossed")
            << map({{"minweight", 900}, {"maxweight", 800}}) << map({{"maxweight", 1000}, {"minweight", 50}});
        QTest::newRow("manual decel above maxaccel")
            << map({{"manualdecel", 2000}, {"maxaccel", 1000}}) << map({{"manualdecel", 1000}});
        // The manual speed of 5 is lifted to the minimum of 20 set in the same row. The row sets
        // no acceleration limit, so the floor of 50 that lifts both values of 10 comes from the
        // device's own defaults.
        QTest::newRow("manual values below the minimums")
            << map({{"minspeed", 20}, {"manualspeed", 5}, {"manualaccel", 10}, {"manualdecel", 10}})
            << map({{"manualspeed", 20}, {"manualaccel", 50}, {"manualdecel", 50}});
    }
    void normaliseLimits()
    {
        QFETCH(QVariantMap, set);
        QFETCH(QVariantMap, expected);
        auto device = backEnd();
        // A QVariantMap iterates in key order, so maxaccel is set before minaccel however the row
        // is written. The setters may pass through crossed limits on the way, which is why the
        // repair has to wait until all values are in.
        for (auto it = set.cbegin(); it != set.cend(); ++it) {
            for (int index = 0; index < Device::SettingCount; ++index) {
                if (Device::settingKey(index) == it.key())
                    device->setSetting(index, it.value(), false);
            }
        }
        // The members hold what was set, unchecked, until the broadcast.
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        // Attaching the spy after the setters loses nothing, as the broadcast cannot go out before
        // the event loop runs, and this wait is what runs it.
        QVERIFY(server.wait(2000));
        QCOMPARE(server.count(), 1);
        // Argument 0 of the signal is the command name, argument 1 the settings. Reading the
        // repaired values from the payload proves that the repair comes before the sending.
        const QJsonObject sent = server.at(0).at(1).toJsonObject();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(sent.value(it.key()).toDouble(), it.value().toDouble());
    }

    void quickChangesCoalesceIntoOneBroadcast()
    {
        auto device = backEnd();
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        QSignalSpy client(device.get(), &Device::clientRemoteCommand);
        QSignalSpy changed(device.get(), &Device::settingsChanged);
        // The three changes follow each other without returning to the event loop, so they fall
        // into one pending broadcast.
        device->setSetting(Device::MaxSpeed, 800.0, false);
        device->setSetting(Device::Name, QStringLiteral("Hoist 2"), false);
        device->setSetting(Device::PreMove, 150, false);
        QVERIFY(server.wait(2000));
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("device-set-settings"));
        const QJsonObject sent = server.at(0).at(1).toJsonObject();
        // The broadcast carries the complete settings, not just the three that changed.
        QCOMPARE(sent, device->toJson());
        QCOMPARE(sent.value(QStringLiteral("maxspeed")).toDouble(), 800.0);
        QCOMPARE(sent.value(QStringLiteral("name")).toString(), QStringLiteral("Hoist 2"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!server.wait(400));
        QCOMPARE(client.count(), 0);

        // The last change chooses the kind: local then remote gives one
        // client command and no server command.
        device->setSetting(Device::MaxSpeed, 700.0, false);
        device->setSetting(Device::MinSpeed, 5.0, true);
        QVERIFY(client.wait(2000));
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("device-set-settings"));
        QVERIFY(!client.wait(400));
        // Still the one command from the first half: the local change to 700 was taken over by the
        // remote one and sent no server command of its own.
        QCOMPARE(server.count(), 1);
    }

    void changeBelowTheHundredthIsNoChange()
    {
        auto device = backEnd();
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        // The difference of 0.004 is below the step of 0.01, so the value is not even stored: the
        // read below still gives exactly 1000.0. Setting a bool or a text to what it already holds
        // is no change either.
        device->setSetting(Device::MaxSpeed, 1000.004, false);
        device->setSetting(Device::Simulation, false, false);
        device->setSetting(Device::Name, QStringLiteral("Hoist 1"), false);
        QVERIFY(!server.wait(400));
        QCOMPARE(device->getSetting(Device::MaxSpeed), QVariant(1000.0));

        // In doubles 1000.01 - 1000.0 comes out slightly below 0.01, so a plain test for a
        // difference of at least 0.01 would miss this change.
        device->setSetting(Device::MaxSpeed, 1000.01, false);
        QVERIFY(server.wait(2000));
        QCOMPARE(device->getSetting(Device::MaxSpeed), QVariant(1000.01));
    }

    void units_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("broadcast");
        QTest::newRow("mm to cdeg") << "mm"
                                    << "cdeg"
                                    << "cdeg" << true;
        QTest::newRow("mm to an unknown key") << "mm"
                                              << "foo"
                                              << "unknown" << true;
        // "foo" is first turned into "unknown" and only then compared with the present unit.
        // Comparing the raw text would report a change here.
        QTest::newRow("unknown stays unknown") << "unknown"
                                               << "foo"
                                               << "unknown" << false;
        QTest::newRow("mm to mm") << "mm"
                                  << "mm"
                                  << "mm" << false;
    }
    void units()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, result);
        QFETCH(bool, broadcast);
        QJsonObject json = backEnd()->toJson();
        // The starting unit goes in through the JSON, as setSetting() would leave a broadcast
        // pending and spoil the rows that expect none.
        json.insert(QStringLiteral("units"), from);
        std::unique_ptr<Device> device(Device::fromJson(json, 0, nullptr, nullptr));
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        device->setSetting(Device::Units, to, false);
        QCOMPARE(device->getSetting(Device::Units).toString(), result);
        // wait() returns whether the signal came, so one line covers both cases: a generous limit
        // where it must come, a short one where it must not.
        QCOMPARE(server.wait(broadcast ? 2000 : 400), broadcast);
    }

    void refusedValuesChangeNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        // The int() casts are needed because the column is declared as int and QTest checks the
        // type of each value streamed into a row.
        QTest::newRow("NaN speed") << int(Device::MaxSpeed) << QVariant(std::nan(""));
        QTest::newRow("infinite position")
            << int(Device::MinPosition) << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("text for a number") << int(Device::Kp) << QVariant(QStringLiteral("fast"));
        QTest::newRow("port above 65535") << int(Device::Port) << QVariant(70000);
        QTest::newRow("negative port") << int(Device::Port) << QVariant(-1);
        // NaN needs a check of its own: it compares false with both ends of a range, so "below 0
        // or above 65535" does not catch it.
        QTest::newRow("NaN port") << int(Device::Port) << QVariant(std::nan(""));
        QTest::newRow("library-id beyond int") << int(Device::LibraryId) << QVariant(1e12);
        // The setting indexes run from 0 to 33, so 34 and -1 are the first ones outside at either
        // end.
        QTest::newRow("index 34") << 34 << QVariant(1.0);
        QTest::newRow("index -1") << -1 << QVariant(1.0);
    }
    void refusedValuesChangeNothing()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        auto device = backEnd();
        const QJsonObject before = device->toJson();
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        expectWarning();
        device->setSetting(index, value, false);
        QVERIFY(!server.wait(400));
        // Comparing the whole JSON also catches a refused value that ended up in some other
        // setting.
        QCOMPARE(device->toJson(), before);
    }

    void mirrorAssignsLocallyToo()
    {
        auto device = mirror();
        QSignalSpy client(device.get(), &Device::clientRemoteCommand);
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        device->setSetting(Device::MaxWeight, 2500.0, true);
        // Read before the event loop runs: the mirror shows its new value at once, without waiting
        // for an answer from the back end.
        QCOMPARE(device->getSetting(Device::MaxWeight), QVariant(2500.0));
        QVERIFY(client.wait(2000));
        QCOMPARE(client.at(0).at(1).toJsonObject().value(QStringLiteral("maxweight")).toDouble(), 2500.0);
        QCOMPARE(server.count(), 0);
    }

    void copyKeepsNameAddressAndPort()
    {
        auto source = backEnd(QStringLiteral("Source"));
        source->setSetting(Device::Ip, QStringLiteral("127.0.0.7"), false);
        source->setSetting(Device::Port, 503, false);
        source->setSetting(Device::MaxSpeed, 640.0, false);
        source->setSetting(Device::Units, QStringLiteral("cdeg"), false);
        source->setSetting(Device::Simulation, true, false);
        auto copy = backEnd(QStringLiteral("Copy"));
        // The source has a broadcast of its own pending from the setters above. The spy listens to
        // the copy alone, so that one is not counted.
        QSignalSpy server(copy.get(), &Device::serverRemoteCommand);
        copy->copySettingsFrom(source.get());
        QCOMPARE(copy->getSetting(Device::Name), QVariant(QStringLiteral("Copy")));
        QCOMPARE(copy->getSetting(Device::Ip), QVariant(QStringLiteral("127.0.0.1")));
        QCOMPARE(copy->getSetting(Device::Port), QVariant(502));
        // Starts at MaxPosition to pass over the name, address and port, which were just shown to
        // differ from the source.
        for (int index = Device::MaxPosition; index < Device::SettingCount; ++index)
            QCOMPARE(copy->getSetting(index), source->getSetting(index));
        QVERIFY(server.wait(2000));
        // Copying touches many settings but must end in a single broadcast, like a run of quick
        // setSetting() calls.
        QCOMPARE(server.count(), 1);
        QVERIFY(!server.wait(400));
    }

    void usedLibrariesAreListedOnce()
    {
        auto device = backEnd();
        QList<QUuid> used;
        device->toJson(&used);
        QVERIFY(used.isEmpty());
        const QUuid entry = QUuid::createUuid();
        device->setSetting(Device::Type, Utils::uuidToText(entry), false);
        // toJson() appends to the list it is given and skips entries already in it, so one list
        // can gather the entries of several calls. The second call below would otherwise add the
        // same uuid again.
        device->toJson(&used);
        device->toJson(&used);
        QCOMPARE(used, QList<QUuid>{entry});
    }

    void linkPortBecomesTheDevicePort()
    {
        auto device = backEnd();
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        // Called directly, since no link exists here to report it. The port in the second argument
        // replaces the 502 given at construction and is broadcast like an edited setting.
        device->linkConnectionChanged(0, 503);
        QCOMPARE(device->getSetting(Device::Port), QVariant(503));
        QVERIFY(server.wait(2000));
        QCOMPARE(server.at(0).at(1).toJsonObject().value(QStringLiteral("port")).toDouble(), 503.0);
    }

    void sendSettingsRemoteCarriesOnlyTheUuid()
    {
        auto device = mirror();
        QSignalSpy client(device.get(), &Device::clientRemoteCommand);
        device->sendSettings(true);
        // Counted without a wait: this command goes out inside the call, unlike the delayed
        // settings broadcast. It holds no settings, so edits have to travel in their own command.
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("device-send-settings-command"));
        QCOMPARE(client.at(0).at(1).toJsonObject(),
                 QJsonObject({{QStringLiteral("uuid"), Utils::uuidToText(device->uuid())}}));
        // Without a drive link the local form does nothing.
        QSignalSpy lines(device.get(), qOverload<QString, QString, QString>(&Device::log));
        device->sendSettings(false);
        QCOMPARE(lines.count(), 0);
    }
};

// Needs no GUI, but the macro still creates a QCoreApplication, whose event loop the delayed
// broadcasts and the spies' waits depend on.
QTEST_GUILESS_MAIN(DeviceSettingsTest)
#include "tst_devicesettings.moc"
