/*
 * Checks how a Device reports its state as JSON, takes such a report over, and handles the remote
 * commands sent to it. The tests build devices in two roles: a back end, which owns its values and
 * answers with deltas and broadcasts, and a mirror in client mode, which copies what it is sent.
 * Commands go in through processMessageFromRemote, and the results are read back through
 * statusToJson, toJson, getSetting and signal spies. Settings take effect at once, but their
 * broadcast follows later from the event loop, so tests wait for it before they count signals or
 * send the next command. The larger tests are data-driven: a function ending in _data supplies
 * rows and its namesake runs once per row.
 */
#include <QtTest>

#include "core/measurementlog.h"
#include "core/utils.h"
#include "motion/device.h"

#include <cmath>
#include <limits>
#include <memory>

// QtTest keeps table columns in QVariant, so the enum must be a known metatype before
// motionCommands_data can add a column of it and QFETCH can read it back. The macro has to stand
// at global scope, ahead of that first use.
Q_DECLARE_METATYPE(Device::MotionCommand::Kind)

// The status transfer of a device and its "device-" command handler.
class DeviceRemoteTest : public QObject
{
    Q_OBJECT

    // No drive link and no simulator: nothing here opens a socket.
    static std::unique_ptr<Device> make(bool clientMode)
    {
        // The name "Hoist 1" is part of what the tests expect: it appears in the refusal warning,
        // in the source of the log line and in the "Name" tag of the diagnostics measurement.
        // Changing it here means changing it there as well.
        return std::make_unique<Device>(nullptr, QStringLiteral("Hoist 1"), clientMode, nullptr,
                                        QStringLiteral("127.0.0.1"), 502, QString());
    }
    // Call this directly before the step that warns. QtTest swallows one matching message per call
    // and fails the test if that message never arrives, so it both silences the warning and proves
    // it was given.
    static void expectWarning()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Device:")));
    }
    static int indexOf(const QString &key)
    {
        int index = 0;
        while (index < Device::SettingCount && Device::settingKey(index) != key)
            ++index;
        return index;
    }
    // QJsonObject returns its keys sorted, so the lists compared with this result must be in
    // alphabetical order. The uuid is dropped because it only identifies the device and
    // accompanies any delta that has content.
    static QStringList keys(const QJsonObject &json)
    {
        QStringList k = json.keys();
        k.removeOne(QStringLiteral("uuid"));
        return k;
    }

private slots:
    void initTestCase()
    {
        // The factory is static, so setting it once before the first test covers the devices of
        // the whole run. It returns an empty set of drivers, which keeps real drive code out of
        // these tests.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    void fullStatusOfANewDevice()
    {
        auto device = make(false);
        const QJsonObject status = device->statusToJson(true);
        // The count includes "uuid" and is checked again in the delta test, so a key added to the
        // full status has to be counted in both places.
        QCOMPARE(status.size(), 27);
        QCOMPARE(status.value(QStringLiteral("uuid")).toString(), Utils::uuidToText(device->uuid()));
        // The crossed pairing: the text under "status", the level under "info".
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("--"));
        // With no driver at work the level reads "Offline" and the text is the "--" placeholder.
        // The two differ, so swapping the keys would be noticed.
        QCOMPARE(status.value(QStringLiteral("info")).toString(), QStringLiteral("Offline"));
        QCOMPARE(status.value(QStringLiteral("driver-uuid")).toString(),
                 QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="));
        QCOMPARE(status.value(QStringLiteral("position")).toDouble(), 0.0);
        // Nothing changed yet: the delta is empty, without "uuid".
        QCOMPARE(device->statusToJson(false), QJsonObject());
    }

    // Changes are flagged per group, not per key: touching one value sends its whole group.
    // Reading the delta clears the flags, so the next delta is empty until something changes
    // again.
    void deltaCarriesOnlyChangedGroupsOnce()
    {
        auto device = make(false);
        // This answer sets two parameter keys, yet the delta below also carries
        // "parameter-request", the counter that belongs to the same group.
        device->processMessageFromRemote(
            QStringLiteral("device-custom-parameter-read"),
            {{QStringLiteral("parameter-number"), 1821}, {QStringLiteral("parameter-value"), 77}});
        device->setDriverUuid(QUuid::createUuid());
        // The full status leaves the flags alone.
        QCOMPARE(device->statusToJson(true).size(), 27);
        // The full status was read between the changes and this delta. Had it cleared the flags,
        // this object would be empty and the key list below would not match.
        const QJsonObject delta = device->statusToJson(false);
        QCOMPARE(keys(delta),
                 QStringList({QStringLiteral("driver-uuid"), QStringLiteral("parameter-number"),
                              QStringLiteral("parameter-request"), QStringLiteral("parameter-value")}));
        QVERIFY(delta.contains(QStringLiteral("uuid")));
        QCOMPARE(delta.value(QStringLiteral("parameter-value")).toInt(), 77);
        QCOMPARE(device->statusToJson(false), QJsonObject());

        // Only "apc-safety" is sent, but all four apc keys are expected back, because the group
        // travels as a unit. The parameter and driver keys must be absent, as the earlier delta
        // already delivered them.
        device->processMessageFromRemote(QStringLiteral("device-apc-read"),
                                         {{QStringLiteral("apc-safety"), 3}});
        QCOMPARE(keys(device->statusToJson(false)),
                 QStringList({QStringLiteral("apc-config"), QStringLiteral("apc-controller"),
                              QStringLiteral("apc-machine"), QStringLiteral("apc-safety")}));
    }

    // A mirror has nobody to report to, so changes leave its delta empty. The value itself is
    // still stored, which the full status at the end shows with "apc-config" at 1.
    void mirrorDeltaIsAlwaysEmpty()
    {
        auto device = make(true);
        device->processMessageFromRemote(QStringLiteral("device-apc-read"),
                                         {{QStringLiteral("apc-config"), 1}});
        device->setDriverUuid(QUuid::createUuid());
        QCOMPARE(device->statusToJson(false), QJsonObject());
        QCOMPARE(device->statusToJson(true).value(QStringLiteral("apc-config")).toInt(), 1);
    }

    // Carries a full status from a back end to a mirror and expects one signal per changed group,
    // then compares the two full statuses key by key.
    void mirrorTakesTheBackEndStatus()
    {
        auto backEnd = make(false);
        backEnd->processMessageFromRemote(
            QStringLiteral("device-custom-parameter-read"),
            {{QStringLiteral("parameter-number"), 12}, {QStringLiteral("parameter-value"), -4}});
        backEnd->processMessageFromRemote(QStringLiteral("device-apc-read"),
                                          {{QStringLiteral("apc-machine"), 9}});
        backEnd->setDriverUuid(QUuid::createUuid());
        QJsonObject status = backEnd->statusToJson(true);
        // With no drive behind the back end, these values are written into the JSON by hand. They
        // differ from a new mirror's defaults, so the status and diagnostics groups count as
        // changed and their signals have something to announce.
        status.insert(QStringLiteral("position"), 1234.5);
        status.insert(QStringLiteral("status"), QStringLiteral("MOVING UP | ACCEL"));
        status.insert(QStringLiteral("info"), QStringLiteral("Active"));
        status.insert(QStringLiteral("serial-number"), 4711);

        auto mirror = make(true);
        QSignalSpy update(mirror.get(), &Device::statusUpdate);
        QSignalSpy parameter(mirror.get(), &Device::parameterUpdate);
        QSignalSpy apc(mirror.get(), &Device::apcUpdate);
        QSignalSpy diagnostics(mirror.get(), &Device::deviceDiagnosticUpdate);
        QSignalSpy driver(mirror.get(), &Device::driverUuidChanged);
        // The object still holds the back end's uuid, which is not the mirror's. The values are
        // taken over all the same, so matching a status to the right device is up to the caller.
        mirror->statusFromJson(status);
        QCOMPARE(update.count(), 1);
        QCOMPARE(parameter.count(), 1);
        QCOMPARE(apc.count(), 1);
        QCOMPARE(diagnostics.count(), 1);
        QCOMPARE(driver.count(), 1);
        QCOMPARE(mirror->driverUuid(), backEnd->driverUuid());
        QJsonObject mirrored = mirror->statusToJson(true);
        // Both devices have their own uuid, so that key is removed from both sides before the
        // comparison. Everything else must be equal, including the values inserted by hand.
        mirrored.remove(QStringLiteral("uuid"));
        status.remove(QStringLiteral("uuid"));
        QCOMPARE(mirrored, status);

        // The same object again changes nothing and emits nothing.
        mirror->statusFromJson(status);
        QCOMPARE(update.count(), 1);
        QCOMPARE(parameter.count(), 1);
        QCOMPARE(diagnostics.count(), 1);
    }

    // The six live values form one group that is taken whole or not at all. Each row spoils one
    // key, by removing it or by giving it the wrong type, and leaves the other five good.
    void statusGroupNeedsAllItsKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::newRow("no weight") << "weight" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("status text as number") << "status" << QJsonValue(3);
        QTest::newRow("speed as text") << "speed" << QJsonValue(QStringLiteral("10"));
    }
    void statusGroupNeedsAllItsKeys()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        auto mirror = make(true);
        QJsonObject status{{QStringLiteral("position"), 10.0},
                           {QStringLiteral("speed"), 2.0},
                           {QStringLiteral("accel"), 1.0},
                           {QStringLiteral("weight"), 300.0},
                           {QStringLiteral("status"), QStringLiteral("OK")},
                           {QStringLiteral("info"), QStringLiteral("OK")}};
        // Undefined is only a marker in the table for a missing key. The removal is spelled out so
        // that the row tests an absent key and not a key with an odd value.
        if (value.isUndefined())
            status.remove(key);
        else
            status.insert(key, value);
        // The full status is kept from before the call, so the comparison at the end would also
        // catch a partial update, for example a position of 10 taken over although the weight is
        // missing.
        const QJsonObject before = mirror->statusToJson(true);
        QSignalSpy update(mirror.get(), &Device::statusUpdate);
        mirror->statusFromJson(status);
        QCOMPARE(update.count(), 0);
        QCOMPARE(mirror->statusToJson(true), before);
    }

    // The version arrives with the status but belongs to the settings: it must raise
    // settingsChanged and leave statusUpdate silent, even when it is the only key in the object.
    void versionAloneIsASettingsChange()
    {
        auto mirror = make(true);
        QSignalSpy update(mirror.get(), &Device::statusUpdate);
        QSignalSpy settings(mirror.get(), &Device::settingsChanged);
        mirror->statusFromJson({{QStringLiteral("version"), 7.0}});
        QCOMPARE(settings.count(), 1);
        QCOMPARE(update.count(), 0);
        QCOMPARE(mirror->statusToJson(true).value(QStringLiteral("version")).toDouble(), 7.0);
    }

    // One command sets a text, a decimal number, two integers and a flag, each checked through
    // getSetting. The unknown key is passed over without a warning and does not stop the others
    // from being applied.
    void setSettingsCommand()
    {
        auto device = make(false);
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        device->processMessageFromRemote(QStringLiteral("device-set-settings"),
                                         {{QStringLiteral("uuid"), Utils::uuidToText(device->uuid())},
                                          {QStringLiteral("units"), QStringLiteral("cdeg")},
                                          {QStringLiteral("maxspeed"), 640},
                                          {QStringLiteral("port"), 503},
                                          {QStringLiteral("library-id"), 42},
                                          {QStringLiteral("mediaoutput"), true},
                                          {QStringLiteral("unknown-key"), QStringLiteral("x")}});
        // These checks come before the event loop runs, so they also show that the settings are in
        // force as soon as the handler returns and do not wait for the broadcast.
        QCOMPARE(device->getSetting(Device::Units), QVariant(QStringLiteral("cdeg")));
        QCOMPARE(device->getSetting(Device::MaxSpeed), QVariant(640.0));
        QCOMPARE(device->getSetting(Device::Port), QVariant(503));
        QCOMPARE(device->getSetting(Device::LibraryId), QVariant(42));
        QCOMPARE(device->getSetting(Device::MediaOutput), QVariant(true));
        // Applied with remote false: the broadcast goes out as a server command.
        QVERIFY(server.wait(2000));
        QCOMPARE(server.count(), 1);
    }

    // Each row gives one reason to refuse a value: wrong type, not finite, outside the range of
    // the setting, null, or too big for an int. For instance 70000 is above 65535, the highest
    // port, and 1e12 is above 2147483647.
    void setSettingsWithABadValueChangesNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("maxspeed as text") << "maxspeed" << QJsonValue(QStringLiteral("640"));
        // JSON text cannot express infinity, but a QJsonValue built in memory can hold it, so the
        // handler has to check for finite numbers itself.
        QTest::newRow("infinite minposition")
            << "minposition" << QJsonValue(-std::numeric_limits<double>::infinity());
        QTest::newRow("simulation as number") << "simulation" << QJsonValue(1);
        QTest::newRow("port out of range") << "port" << QJsonValue(70000);
        QTest::newRow("name as null") << "name" << QJsonValue(QJsonValue::Null);
        QTest::newRow("library-id beyond int") << "library-id" << QJsonValue(1e12);
    }
    void setSettingsWithABadValueChangesNothing()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        auto device = make(false);
        // A snapshot of all settings, so that the comparison below catches any change and not only
        // one to the key of the row.
        const QJsonObject before = device->toJson();
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        expectWarning();
        // A good key beside the bad one is not applied either.
        device->processMessageFromRemote(QStringLiteral("device-set-settings"),
                                         {{QStringLiteral("maxposition"), 900}, {key, value}});
        QCOMPARE(device->toJson(), before);
        // Proving that no broadcast comes means waiting out the full 400 ms, so each row of this
        // table takes at least that long.
        QVERIFY(!server.wait(400));
    }

    // A limit pair that a command would leave inverted is refused (the
    // repair would reset it to its wide defaults): that pair keeps its
    // stored ends, the rest of the command applies, the back end logs it
    // and answers with a broadcast of what it keeps. The result counts, not
    // the order of the keys: both ends of a pair moved past the old ones in
    // one command go through.
    void setSettingsThatInvertALimitPair_data()
    {
        // The rows build on the position pair 1000 ... 5000 that the test sets first; the other
        // pairs still have their defaults, with an upper end of 1000 for speed, acceleration and
        // load. "kept" lists the named keys that must not take their new value, and the other keys
        // of the command must.
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("refusedPair"); // empty: accepted
        QTest::addColumn<QStringList>("kept");    // keys that keep their stored value
        // The new maximum 500 lies below the stored minimum 1000, so the position keeps its
        // maximum of 5000. The name in the same command has nothing to do with the pair and is
        // still applied.
        QTest::newRow("up limit below the down limit, with a new name")
            << QJsonObject{{"maxposition", 500}, {"name", "Renamed"}}
            << "the position limits (min 1000, max 500)" << QStringList{"maxposition"};
        // The new minimum meets the stored maximum of 5000. For positions equal ends already count
        // as inverted, as there would be no travel left between them.
        QTest::newRow("equal positions")
            << QJsonObject{{"minposition", 5000}} << "the position limits (min 5000, max 5000)"
            << QStringList{"minposition"};
        // Both ends are named and 900 is above 800, so both keep their stored values. The position
        // maximum of 7000 is above the stored 1000 and goes through beside them.
        QTest::newRow("speeds, beside a valid position pair")
            << QJsonObject{{"minspeed", 900}, {"maxspeed", 800}, {"maxposition", 7000}}
            << "the speed limits (min 900, max 800)" << QStringList{"minspeed", "maxspeed"};
        QTest::newRow("accelerations")
            << QJsonObject{{"minaccel", 1000}} << "the acceleration limits (min 1000, max 1000)"
            << QStringList{"minaccel"};
        // Loads are judged by a looser rule than the other pairs: 1001 against a maximum of 1000
        // is refused, while the row with 1000 against 1000 further down is accepted.
        QTest::newRow("loads") << QJsonObject{{"minweight", 1001}} << "the load limits (min 1001, max 1000)"
                               << QStringList{"minweight"};
        // Two refused pairs give one warning and one log line that names both, joined by "and", in
        // the order speed before load.
        QTest::newRow("two pairs")
            << QJsonObject{{"minspeed", 2000}, {"minweight", 2000}}
            << "the speed limits (min 2000, max 1000) and the load limits (min 2000, max 1000)"
            << QStringList{"minspeed", "minweight"};
        QTest::newRow("equal loads are a device's to keep")
            << QJsonObject{{"minweight", 1000}} << "" << QStringList();
        // Judged key by key, a maximum of 800 would fail against the stored minimum of 1000.
        // Judged by the result, 100 ... 800 is a valid pair and is accepted.
        QTest::newRow("both ends down past the old down limit")
            << QJsonObject{{"maxposition", 800}, {"minposition", 100}} << "" << QStringList();
        QTest::newRow("both ends up past the old up limit")
            << QJsonObject{{"maxposition", 9000}, {"minposition", 6000}} << "" << QStringList();
    }
    // Sets the base pair, sends the command of the row and compares the device, its broadcast and
    // its log with an expectation worked out from the settings before the command.
    void setSettingsThatInvertALimitPair()
    {
        QFETCH(QJsonObject, command);
        QFETCH(QString, refusedPair);
        QFETCH(QStringList, kept);
        auto device = make(false);
        device->processMessageFromRemote(
            QStringLiteral("device-set-settings"),
            {{QStringLiteral("minposition"), 1000}, {QStringLiteral("maxposition"), 5000}});
        // The broadcast of the first command must be out before the next spy is made, or it could
        // be mixed up with the answer to the command under test. The spy can be created after the
        // command because the broadcast waits for the event loop.
        QSignalSpy settled(device.get(), &Device::serverRemoteCommand);
        QVERIFY(settled.wait(2000));
        const QJsonObject before = device->toJson();

        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        // Device has two signals called log, one with three strings and one with a MeasurementLog
        // pointer, so the overload must be named. The same holds for the other spies on log.
        QSignalSpy log(device.get(), qOverload<QString, QString, QString>(&Device::log));
        if (!refusedPair.isEmpty()) {
            // The pair text contains parentheses, which a regular expression would read as a
            // group, hence the escape. The fixed part starts with the name "Hoist 1" even in the
            // row that renames the device, so the refusal is reported under the old name.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Device: Hoist 1 \"device-set-settings\" "
                                                                   "refused for ") +
                                                    QRegularExpression::escape(refusedPair) +
                                                    QStringLiteral(": they would be inverted")));
        }
        device->processMessageFromRemote(QStringLiteral("device-set-settings"), command);
        // The expectation starts from the stored settings and takes over the command except for
        // the kept keys. Any setting changed beyond what the command names therefore shows up as a
        // difference.
        QJsonObject expected = before;
        for (auto it = command.constBegin(); it != command.constEnd(); ++it) {
            if (!kept.contains(it.key()))
                expected.insert(it.key(),
                                it.value().isDouble() ? QJsonValue(it.value().toDouble()) : it.value());
        }
        // Checked before waiting: refusing the pair and applying the rest are both done when the
        // handler returns.
        QCOMPARE(device->toJson(), expected);
        // The answer, a refused pair or not: one broadcast of what the
        // device holds, for every front end.
        QVERIFY(server.wait(2000));
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("device-set-settings"));
        // The payload is the complete set of settings, not just the changed keys. A front end that
        // had already shown a refused value gets the stored one back this way.
        QCOMPARE(server.at(0).at(1).toJsonObject(), expected);
        // A refusal writes exactly one log line, however many pairs it covers, and an accepted
        // command writes none.
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);
        if (!refusedPair.isEmpty()) {
            QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Device: Hoist 1"));
            QVERIFY2(log.at(0).at(2).toString().contains(refusedPair),
                     qPrintable(log.at(0).at(2).toString()));
        }
    }

    // An edit is judged by its repaired result: a deceleration is no pair
    // end, but the repair clamps the max acceleration to it, so one below
    // the min acceleration would leave the pair inverted (and the next
    // broadcast would reset it to 0 ... 1000). Such a command keeps the
    // settings that lead there as stored (logged); an accepted one only
    // narrows what it did not name; a later unrelated command changes no
    // limit at all.
    void setSettingsJudgedByTheirRepair_data()
    {
        // "first" prepares the device and must be accepted without a log line. "expected" lists
        // only the keys that matter to the row. The defaults at work are an acceleration of 50 ...
        // 1000, 2000 for the three decelerations, and a manual speed of 100.
        QTest::addColumn<QJsonObject>("first"); // accepted before
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("refusedPair"); // empty: accepted
        QTest::addColumn<QJsonObject>("expected");
        // A dead-man deceleration of 300 would pull the max acceleration from 1000 down to 300,
        // below the stored minimum of 500. The deceleration is what leads there, so it stays at
        // 2000 and the pair at 500 ... 1000.
        QTest::newRow("dead-man deceleration below the min acceleration")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"deadmandecel", 300}}
            << "the acceleration limits (min 500, max 300)"
            << QJsonObject{{"minaccel", 500},
                           {"maxaccel", 1000},
                           {"deadmandecel", 2000},
                           {"estopdecel", 2000},
                           {"errordecel", 2000}};
        // The limit works through a chain: the e-stop deceleration caps the dead-man deceleration,
        // which caps the max acceleration. A value of 400 thus brings the maximum to 400, below
        // the minimum of 500. The rename is still applied.
        QTest::newRow("quick-stop deceleration below it, with a new name")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"estopdecel", 400}, {"name", "Renamed"}}
            << "the acceleration limits (min 500, max 400)"
            << QJsonObject{{"minaccel", 500}, {"maxaccel", 1000}, {"estopdecel", 2000}, {"name", "Renamed"}};
        // The error deceleration lowers the max acceleration too: with 450 the pair would end as
        // 500 ... 450, so it stays at 2000.
        QTest::newRow("error deceleration below it")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"errordecel", 450}}
            << "the acceleration limits (min 500, max 450)"
            << QJsonObject{{"minaccel", 500}, {"maxaccel", 1000}, {"errordecel", 2000}};
        // The first command has already narrowed the max acceleration to 800. A minimum of 900 is
        // measured against that value and not against the default of 1000, so it is refused.
        QTest::newRow("min acceleration above a clamped max acceleration")
            << QJsonObject{{"deadmandecel", 800}} << QJsonObject{{"minaccel", 900}}
            << "the acceleration limits (min 900, max 800)"
            << QJsonObject{{"minaccel", 50}, {"maxaccel", 800}, {"deadmandecel", 800}};
        // With all three values the pair would be 600 ... 300. The two pair ends go back to their
        // stored 50 and 1000, while the deceleration of 300 holds and then clamps the maximum,
        // which gives 50 ... 300.
        QTest::newRow("refused pair beside a deceleration that holds")
            << QJsonObject() << QJsonObject{{"minaccel", 600}, {"maxaccel", 700}, {"deadmandecel", 300}}
            << "the acceleration limits (min 600, max 300)"
            << QJsonObject{{"minaccel", 50}, {"maxaccel", 300}, {"deadmandecel", 300}};
        // The accepted counterpart: 800 is still above the minimum of 500, so the deceleration is
        // set and the max acceleration follows from 1000 to 800, although the command does not
        // name it.
        QTest::newRow("dead-man deceleration above it narrows the max acceleration")
            << QJsonObject{{"minaccel", 500}} << QJsonObject{{"deadmandecel", 800}} << ""
            << QJsonObject{{"minaccel", 500}, {"maxaccel", 800}, {"deadmandecel", 800}};
        QTest::newRow("equal loads") << QJsonObject() << QJsonObject{{"minweight", 800}, {"maxweight", 800}}
                                     << "" << QJsonObject{{"minweight", 800}, {"maxweight", 800}};
        // A value the command names that the repair would replace is not
        // what was set (and may be wider than anything set): kept as stored.
        QTest::newRow("acceleration pair below 0")
            << QJsonObject{{"minaccel", 0}, {"maxaccel", 300}}
            << QJsonObject{{"minaccel", -5}, {"maxaccel", -1}}
            << "the maximum acceleration -1 (it would become 1000: a drive's maximum acceleration is above "
               "0); "
               "the minimum acceleration -5 (it would become 0: the minimum acceleration is never below 0)"
            << QJsonObject{{"minaccel", 0}, {"maxaccel", 300}};
        // With a minimum of 0 the pair is already equal, so the message is about the pair and not
        // about a maximum that has to be above 0.
        QTest::newRow("max acceleration 0")
            << QJsonObject{{"minaccel", 0}, {"maxaccel", 300}} << QJsonObject{{"maxaccel", 0}}
            << "the acceleration limits (min 0, max 0)" << QJsonObject{{"minaccel", 0}, {"maxaccel", 300}};
        // Zero would not act as a cap. The repair would replace it by the default of 2000, which
        // is more than the stored 1500, so the command is refused and 1500 stays.
        QTest::newRow("dead-man deceleration 0")
            << QJsonObject{{"deadmandecel", 1500}} << QJsonObject{{"deadmandecel", 0}}
            << "the dead-man deceleration 0 (it would become 2000: a drive's dead-man deceleration is above "
               "0)"
            << QJsonObject{{"deadmandecel", 1500}, {"maxaccel", 1000}};
        // The dead-man deceleration is expected at 1500 as well, since the first command capped it
        // along with the e-stop deceleration. The refused command must not widen it again.
        QTest::newRow("e-stop deceleration below 0")
            << QJsonObject{{"estopdecel", 1500}} << QJsonObject{{"estopdecel", -3}}
            << "the e-stop deceleration -3 (it would become 2000: a drive's e-stop deceleration is above 0)"
            << QJsonObject{{"estopdecel", 1500}, {"deadmandecel", 1500}};
        // The stored 2500 shows that the error deceleration may be above its default of 2000. The
        // refused 0 must leave it there, while the name beside it is applied.
        QTest::newRow("error deceleration 0")
            << QJsonObject{{"errordecel", 2500}} << QJsonObject{{"errordecel", 0}, {"name", "Renamed"}}
            << "the error deceleration 0 (it would become 2000: a drive's error deceleration is above 0)"
            << QJsonObject{{"errordecel", 2500}, {"name", "Renamed"}};
        // The value is not cut to the cap of 2000: a named value that would be changed is refused
        // whole, so the maximum stays at 1000. Only settings the command does not name are
        // adjusted silently.
        QTest::newRow("max acceleration above the dead-man deceleration")
            << QJsonObject() << QJsonObject{{"maxaccel", 2500}}
            << "the maximum acceleration 2500 (it would become 2000: the dead-man deceleration 2000 caps the "
               "maximum acceleration)"
            << QJsonObject{{"maxaccel", 1000}};
        // Setting the e-stop deceleration to 1500 has already capped the dead-man deceleration at
        // 1500. Asking for 1800 would end at 1500 again, which is not what was asked, so it is
        // refused with that reason.
        QTest::newRow("dead-man deceleration above the e-stop deceleration")
            << QJsonObject{{"estopdecel", 1500}} << QJsonObject{{"deadmandecel", 1800}}
            << "the dead-man deceleration 1800 (it would become 1500: the e-stop deceleration 1500 caps the "
               "dead-man deceleration)"
            << QJsonObject{{"deadmandecel", 1500}};
        // The manual speed is judged against the max speed of the same command, 800, not the
        // stored one. Only the manual speed falls back, to 100, which fits within 0 ... 800.
        QTest::newRow("manual speed above the max speed, beside a max speed that holds")
            << QJsonObject() << QJsonObject{{"manualspeed", 5000}, {"maxspeed", 800}}
            << "the manual speed 5000 (it would become 800: the manual speed stays within the speed limits "
               "(min 0, max 800))"
            << QJsonObject{{"manualspeed", 100}, {"maxspeed", 800}};
        // Keeping the replaced max acceleration would leave the min
        // acceleration above the stored one: that is kept too, and named.
        QTest::newRow("min acceleration beside a max acceleration that is kept")
            << QJsonObject() << QJsonObject{{"minaccel", 1500}, {"maxaccel", 2500}}
            << "the acceleration limits (min 1500, max 1000): they would be inverted; the maximum "
               "acceleration "
               "2500 (it would become 2000: the dead-man deceleration 2000 caps the maximum acceleration)"
            << QJsonObject{{"minaccel", 50}, {"maxaccel", 1000}};
        // A pair's reset replaces its decelerations; with the pair kept, a
        // deceleration beside it holds.
        QTest::newRow("refused pair beside a deceleration it would have reset")
            << QJsonObject() << QJsonObject{{"minaccel", 1000}, {"deadmandecel", 800}}
            << "the acceleration limits (min 1000, max 1000)"
            << QJsonObject{{"minaccel", 50}, {"maxaccel", 800}, {"deadmandecel", 800}};
    }
    void setSettingsJudgedByTheirRepair()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, command);
        QFETCH(QString, refusedPair);
        QFETCH(QJsonObject, expected);
        auto device = make(false);
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        QSignalSpy log(device.get(), qOverload<QString, QString, QString>(&Device::log));
        // Rows without a preparation send nothing here, and waiting for a broadcast would then run
        // into the timeout.
        if (!first.isEmpty()) {
            device->processMessageFromRemote(QStringLiteral("device-set-settings"), first);
            QVERIFY(server.wait(2000));
        }
        // The preparing command must have been accepted in full. Clearing the spy after it leaves
        // only the answer to the command under test in the list.
        QCOMPARE(log.count(), 0);
        server.clear();
        if (!refusedPair.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("\"device-set-settings\" refused for ") +
                                                    QRegularExpression::escape(refusedPair)));
        }
        device->processMessageFromRemote(QStringLiteral("device-set-settings"), command);
        QVERIFY(server.wait(2000));
        const QJsonObject answer = server.last().at(1).toJsonObject();
        // Each expected key is compared twice, on the device and in its broadcast, so the front
        // ends cannot be told something other than what is stored. The key is printed on failure,
        // as the row may list several.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            QVERIFY2(device->toJson().value(it.key()) == it.value(), qPrintable(it.key()));
            QVERIFY2(answer.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);
        if (!refusedPair.isEmpty())
            QVERIFY2(log.at(0).at(2).toString().contains(refusedPair),
                     qPrintable(log.at(0).at(2).toString()));

        // A later unrelated command changes no limit and logs nothing.
        QJsonObject settled = device->toJson();
        device->processMessageFromRemote(QStringLiteral("device-set-settings"), {{"name", "Again"}});
        QVERIFY(server.wait(2000));
        QJsonObject after = device->toJson();
        // The name is the one thing the second command is meant to change. Everything else must
        // match, which shows that the repaired settings are stable and a further pass finds
        // nothing to do.
        settled.remove("name");
        after.remove("name");
        QCOMPARE(after, settled);
        QCOMPARE(log.count(), refusedPair.isEmpty() ? 0 : 1);
    }

    // A library template's unset 0 ... 0 pair is the repair's to reset: an
    // edit of another pair is judged without it and goes through, but not a
    // deceleration that the reset would replace. Loading
    // such values repairs them until the repair holds (a min acceleration
    // above the dead-man deceleration, which the first pass clamps the max
    // acceleration to, is reset at once, not by the next unrelated edit),
    // and the log line names the pair.
    void unsetAndLoadedPairsAreTheRepairs()
    {
        // The settings of a throwaway device serve as a complete JSON template, in which only the
        // acceleration values are then replaced. The test owns the raw pointers that fromJson
        // returns, hence the unique_ptr around each.
        QJsonObject json = make(false)->toJson();
        json.insert("minaccel", 0.0);
        json.insert("maxaccel", 0.0);
        std::unique_ptr<Device> made(Device::fromJson(json, 0, nullptr, nullptr));
        QVERIFY(made);
        QSignalSpy log(made.get(), qOverload<QString, QString, QString>(&Device::log));
        QSignalSpy server(made.get(), &Device::serverRemoteCommand);
        // The command touches only the position, so the unset acceleration pair must not block it.
        // By the time of the broadcast the pair has been reset and its maximum reads 1000, without
        // a log line, as nothing the user asked for was refused.
        made->processMessageFromRemote(QStringLiteral("device-set-settings"), {{"maxposition", 7000}});
        QCOMPARE(made->getSetting(Device::MaxPosition).toDouble(), 7000.0);
        QVERIFY(server.wait(2000));
        QCOMPARE(made->getSetting(Device::MaxAccel).toDouble(), 1000.0);
        QCOMPARE(log.count(), 0);

        // A second device from the same JSON is needed because the first one has had its pair
        // repaired by now.
        std::unique_ptr<Device> unset(Device::fromJson(json, 0, nullptr, nullptr));
        QSignalSpy unsetLog(unset.get(), qOverload<QString, QString, QString>(&Device::log));
        QSignalSpy unsetServer(unset.get(), &Device::serverRemoteCommand);
        // Resetting the 0 ... 0 pair also puts the dead-man deceleration back to 2000, so the 500
        // from the command would be lost. It is refused with that reason instead of vanishing
        // unseen.
        const QString replaced = QStringLiteral("the dead-man deceleration 500 (it would become 2000: the "
                                                "acceleration limits (min 0, max 0) are reset)");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused for ") +
                                                              QRegularExpression::escape(replaced)));
        unset->processMessageFromRemote(QStringLiteral("device-set-settings"), {{"deadmandecel", 500}});
        QVERIFY(unsetServer.wait(2000));
        QCOMPARE(unsetLog.count(), 1);
        QVERIFY2(unsetLog.at(0).at(2).toString().contains(replaced),
                 qPrintable(unsetLog.at(0).at(2).toString()));
        QCOMPARE(unset->getSetting(Device::DeadmanDecel).toDouble(), 2000.0);

        // The loading case: the dead-man deceleration of 300 first clamps the maximum from 1000 to
        // 300, which leaves 500 ... 300. That is inverted, so a further pass resets the pair to 0
        // ... 1000.
        json.insert("minaccel", 500.0);
        json.insert("maxaccel", 1000.0);
        json.insert("deadmandecel", 300.0);
        std::unique_ptr<Device> loaded(Device::fromJson(json, 0, nullptr, nullptr));
        QSignalSpy loadLog(loaded.get(), qOverload<QString, QString, QString>(&Device::log));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Limits reset on loading")));
        // fromJson leaves the limits as they were loaded; the repair is this separate call. The
        // spy is therefore connected in time to see its log line.
        loaded->normaliseLoadedLimits();
        QCOMPARE(loadLog.count(), 1);
        QVERIFY2(loadLog.at(0).at(2).toString().contains(
                     QStringLiteral("the acceleration limits (min 500, max 300) were inverted; now "
                                    "acceleration 0 ... 1000")),
                 qPrintable(loadLog.at(0).at(2).toString()));
        // A later edit of the name must find nothing left to repair. The old name is put back into
        // the copy before the comparison, so that only a changed limit could make it fail.
        const QJsonObject repaired = loaded->toJson();
        QSignalSpy loadedServer(loaded.get(), &Device::serverRemoteCommand);
        loaded->processMessageFromRemote(QStringLiteral("device-set-settings"), {{"name", "Again"}});
        QVERIFY(loadedServer.wait(2000));
        QJsonObject after = loaded->toJson();
        after.insert("name", repaired.value("name"));
        QCOMPARE(after, repaired);
    }

    // The show server applies the keys present: a command that names one
    // setting leaves every other as stored.
    void setSettingsAppliesOnlyTheKeysPresent()
    {
        auto device = make(false);
        device->processMessageFromRemote(QStringLiteral("device-set-settings"),
                                         {{"maxposition", 4000}, {"name", "Narrowed"}});
        // Waits for the broadcast of the preparing command, so that the expectation is taken from
        // settled values and the next wait can only end with the answer to the second command.
        QSignalSpy server(device.get(), &Device::serverRemoteCommand);
        QVERIFY(server.wait(2000));
        QJsonObject expected = device->toJson();
        device->processMessageFromRemote(QStringLiteral("device-set-settings"), {{"manualspeed", 50}});
        expected.insert("manualspeed", 50.0);
        QCOMPARE(device->toJson(), expected);
        QVERIFY(server.wait(2000));
        // The broadcast holds all settings, including the maximum of 4000 and the name from the
        // earlier command, so a receiver needs no history to be up to date.
        QCOMPARE(server.last().at(1).toJsonObject(), expected);
    }

    // A mirror shows what its show server broadcasts, also a pair it would
    // itself refuse: the server judged it.
    void mirrorTakesTheBroadcastAsItStands()
    {
        auto mirror = make(true);
        QSignalSpy log(mirror.get(), qOverload<QString, QString, QString>(&Device::log));
        // Equal position ends are refused on a back end, as the "equal positions" row shows. The
        // mirror must take them without a log line, or it would show something other than its
        // server.
        mirror->processMessageFromRemote(QStringLiteral("device-set-settings"),
                                         {{"minposition", 1000}, {"maxposition", 1000}});
        QCOMPARE(mirror->getSetting(Device::MinPosition).toDouble(), 1000.0);
        QCOMPARE(mirror->getSetting(Device::MaxPosition).toDouble(), 1000.0);
        // A mirror emits the delayed signal too. The maximum is read again after it, because that
        // is the point at which a back end has repaired its limits; here the pair must still be
        // 1000 ... 1000.
        QSignalSpy server(mirror.get(), &Device::serverRemoteCommand);
        QVERIFY(server.wait(2000));
        QCOMPARE(mirror->getSetting(Device::MaxPosition).toDouble(), 1000.0);
        QCOMPARE(log.count(), 0);
    }

    // Reading the same parameter twice may give the same value, and a front end still has to learn
    // that a new answer came. "parameter-request" goes up with each accepted answer, so the second
    // delta differs from the first and the mirror signals again.
    void parameterAnswersCountEveryRepeat()
    {
        auto backEnd = make(false);
        auto mirror = make(true);
        QSignalSpy backEndUpdate(backEnd.get(), &Device::parameterUpdate);
        QSignalSpy mirrorUpdate(mirror.get(), &Device::parameterUpdate);
        const QJsonObject answer{{QStringLiteral("parameter-number"), 1821.0},
                                 {QStringLiteral("parameter-value"), 15.0}};
        for (int i = 1; i <= 2; ++i) {
            backEnd->processMessageFromRemote(QStringLiteral("device-custom-parameter-read"), answer);
            const QJsonObject delta = backEnd->statusToJson(false);
            QCOMPARE(delta.value(QStringLiteral("parameter-request")).toInt(), i);
            mirror->statusFromJson(delta);
        }
        QCOMPARE(backEndUpdate.count(), 2);
        QCOMPARE(mirrorUpdate.count(), 2);

        // An answer without a value is refused: no signal, no flag and so an empty delta. A front
        // end does not take it for a fresh reading.
        expectWarning();
        backEnd->processMessageFromRemote(QStringLiteral("device-custom-parameter-read"),
                                          {{QStringLiteral("parameter-number"), 1821.0}});
        QCOMPARE(backEndUpdate.count(), 2);
        QCOMPARE(backEnd->statusToJson(false), QJsonObject());
    }

    // Each accepted answer signals, even when it repeats the last one. An answer with one mistyped
    // value is refused whole, so the good "apc-config" of 8 beside it is dropped and the stored
    // value stays 0.
    void apcRead()
    {
        auto device = make(false);
        QSignalSpy apc(device.get(), &Device::apcUpdate);
        device->processMessageFromRemote(QStringLiteral("device-apc-read"),
                                         {{QStringLiteral("apc-machine"), 5}});
        device->processMessageFromRemote(QStringLiteral("device-apc-read"),
                                         {{QStringLiteral("apc-machine"), 5}});
        QCOMPARE(apc.count(), 2); // always, also for a repeated answer
        expectWarning();
        device->processMessageFromRemote(
            QStringLiteral("device-apc-read"),
            {{QStringLiteral("apc-config"), 8}, {QStringLiteral("apc-safety"), "x"}});
        QCOMPARE(apc.count(), 2);
        const QJsonObject status = device->statusToJson(true);
        QCOMPARE(status.value(QStringLiteral("apc-machine")).toInt(), 5);
        QCOMPARE(status.value(QStringLiteral("apc-config")).toInt(), 0);
    }

    void internalDiagnostics()
    {
        auto device = make(false);
        QList<MeasurementLog::Measurement> measurements;
        // The measurements are copied out while the signal is being delivered, so the test does
        // not depend on how long the log object behind the pointer lives.
        connect(device.get(), qOverload<MeasurementLog *>(&Device::log), this,
                [&measurements](MeasurementLog *log) {
                    for (int i = 0; i < log->count(); ++i)
                        measurements.append(log->at(i));
                });
        QSignalSpy diagnostics(device.get(), &Device::deviceDiagnosticUpdate);
        // Dates come as one number in the order day, month, year: 15032024 is 15 March 2024. The
        // travelled distance comes in two 16-bit halves: 0x2 shifted up by 16 bits plus 0x1234
        // gives 0x21234.
        const QJsonObject report{{QStringLiteral("serial-number"), 4711},
                                 {QStringLiteral("running-time"), 360},
                                 {QStringLiteral("last-maintenance-day"), 15032024},
                                 {QStringLiteral("last-inspection-day"), 13132024}, // month 13: no date
                                 {QStringLiteral("watchdog"), 3},
                                 {QStringLiteral("travelled-distance-output-low"), 0x1234},
                                 {QStringLiteral("travelled-distance-output-high"), 0x2},
                                 {QStringLiteral("load-kg"), 250},
                                 {QStringLiteral("status-word"), 99}};
        device->processMessageFromRemote(QStringLiteral("device-internal-diagnostics"), report);
        QCOMPARE(diagnostics.count(), 1);
        QCOMPARE(measurements.size(), 1);
        const MeasurementLog::Measurement &m = measurements.first();
        QCOMPARE(m.name, QStringLiteral("device"));
        QCOMPARE(m.tags, (QVector<QPair<QString, QString>>{
                             {QStringLiteral("Name"), QStringLiteral("Hoist 1")},
                             {QStringLiteral("Serial Number"), QStringLiteral("4711")}}));
        QStringList fieldNames;
        for (const auto &f : m.fields)
            fieldNames << f.first;
        // The order is part of the check, since the values below are picked by index: 3 and 4 are
        // the two dates and 5 is the travelled distance. Fields the report did not supply, such as
        // the brake cycles, are listed too.
        QCOMPARE(fieldNames,
                 QStringList({"Running Time", "B1 cycles", "B2 cycles", "Last maint", "Last inspect",
                              "travel rev", "ptc resistance", "load uA", "load kg"}));
        // The day is taken as midnight in local time, so the number of seconds depends on the time
        // zone of the machine. It is therefore worked out here and not written as a constant.
        const qint64 march15 = QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
        QCOMPARE(m.fields.at(3).second, QVariant(int(march15)));
        // A number that is no date becomes 0 and does not spoil the report; only a value of the
        // wrong type does that, as the end of this test shows.
        QCOMPARE(m.fields.at(4).second, QVariant(0));
        QCOMPARE(m.fields.at(5).second, QVariant(0x21234));

        const QJsonObject status = device->statusToJson(true);
        QCOMPARE(status.value(QStringLiteral("watchdog")).toInt(), 3);
        // The status carries the converted seconds, not the day number that came in.
        QCOMPARE(status.value(QStringLiteral("last-maintenance-day")).toDouble(), double(march15));

        // Equal values, or only one half of the travelled distance: nothing.
        device->processMessageFromRemote(QStringLiteral("device-internal-diagnostics"), report);
        device->processMessageFromRemote(QStringLiteral("device-internal-diagnostics"),
                                         {{QStringLiteral("travelled-distance-output-low"), 1}});
        QCOMPARE(diagnostics.count(), 1);
        QCOMPARE(measurements.size(), 1);
        // The lone low half of 1 was not merged with the stored high half, which would have given
        // 0x20001. The distance changes only when both halves arrive together.
        QCOMPARE(device->statusToJson(true).value(QStringLiteral("travelled-distance")).toInt(), 0x21234);

        // A mistyped value refuses the whole report.
        expectWarning();
        device->processMessageFromRemote(
            QStringLiteral("device-internal-diagnostics"),
            {{QStringLiteral("running-time"), 999}, {QStringLiteral("load-kg"), "x"}});
        // The running time of 999 in the same report was valid but is dropped with it, so 360
        // stays.
        QCOMPARE(diagnostics.count(), 1);
        QCOMPARE(device->statusToJson(true).value(QStringLiteral("running-time")).toInt(), 360);
    }

    void motionCommands_data()
    {
        using K = Device::MotionCommand;
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<Device::MotionCommand::Kind>("kind");
        QTest::addColumn<QVariantList>("values"); // the fields the kind carries

        const QUuid driver = QUuid::createUuid();
        const QJsonObject move{{QStringLiteral("driver-uuid"), Utils::uuidToText(driver)},
                               {QStringLiteral("position"), 1500.0},
                               {QStringLiteral("speed"), 200.0},
                               {QStringLiteral("accel"), 300.0},
                               {QStringLiteral("decel"), 400.0}};
        // Both helpers take the object by value and change their own copy, so the complete move
        // stays intact for the rows that follow.
        const auto without = [](QJsonObject o, const QString &key) {
            o.remove(key);
            return o;
        };
        const auto with = [](QJsonObject o, const QString &key, const QJsonValue &v) {
            o.insert(key, v);
            return o;
        };
        const double inf = std::numeric_limits<double>::infinity();

        // The values are listed in the order in which motionCommands reads the fields back:
        // driver, position, speed, acceleration, deceleration. A row with another order would fail
        // although the parser is right.
        QTest::newRow("move") << "device-move" << move << K::Move
                              << QVariantList{driver, 1500.0, 200.0, 300.0, 400.0};
        // A move needs all its fields, with the right type and finite. Nothing is filled in by
        // default: an incomplete move becomes Refused and carries no values.
        QTest::newRow("move without driver-uuid")
            << "device-move" << without(move, QStringLiteral("driver-uuid")) << K::Refused << QVariantList{};
        QTest::newRow("move with position as text")
            << "device-move" << with(move, QStringLiteral("position"), QStringLiteral("1500")) << K::Refused
            << QVariantList{};
        QTest::newRow("move with infinite speed")
            << "device-move" << with(move, QStringLiteral("speed"), inf) << K::Refused << QVariantList{};
        QTest::newRow("universal time")
            << "device-universaltime"
            << QJsonObject{{"phase", 0.25}, {"amplitude", 100.0}, {"period", 4000.0}} << K::UniversalTime
            << QVariantList{0.25, 100.0, 4000.0};
        // A period of 0 is a finite number of the right type and is still refused, because a cycle
        // needs a length.
        QTest::newRow("universal time with period 0")
            << "device-universaltime" << QJsonObject{{"phase", 0.0}, {"amplitude", 100.0}, {"period", 0.0}}
            << K::Refused << QVariantList{};
        QTest::newRow("universal time without amplitude")
            << "device-universaltime" << QJsonObject{{"phase", 0.0}, {"period", 10.0}} << K::Refused
            << QVariantList{};
        QTest::newRow("stop") << "device-stop" << QJsonObject() << K::Stop << QVariantList{};
        QTest::newRow("controlled stop") << "device-controlledstop" << QJsonObject{{"decel", 800.0}}
                                         << K::ControlledStop << QVariantList{800.0};
        // An unusable deceleration does not refuse the command: it turns into a plain Stop. A
        // request to stop has to end in a stop, whatever else is wrong with it.
        QTest::newRow("controlled stop, decel as text is a quick stop")
            << "device-controlledstop" << QJsonObject{{"decel", "800"}} << K::Stop << QVariantList{};
        QTest::newRow("controlled stop, infinite decel is a quick stop")
            << "device-controlledstop" << QJsonObject{{"decel", inf}} << K::Stop << QVariantList{};
        // The result is the same as with a bad deceleration, but without a warning, since the key
        // is merely absent.
        QTest::newRow("controlled stop without decel")
            << "device-controlledstop" << QJsonObject() << K::Stop << QVariantList{};
        QTest::newRow("reset") << "device-reset" << QJsonObject() << K::Reset << QVariantList{};
        QTest::newRow("bypass") << "device-bypass-soft-limits-command" << QJsonObject() << K::BypassSoftLimits
                                << QVariantList{};
        QTest::newRow("enable") << "device-enable-soft-limits-command" << QJsonObject() << K::EnableSoftLimits
                                << QVariantList{};
        QTest::newRow("reference") << "device-reference" << QJsonObject{{"position", -25.5}} << K::Reference
                                   << QVariantList{-25.5};
        QTest::newRow("reference without position")
            << "device-reference" << QJsonObject() << K::Refused << QVariantList{};
        QTest::newRow("receive apc") << "device-receive-apc-command" << QJsonObject() << K::ReceiveApc
                                     << QVariantList{};
        QTest::newRow("receive settings")
            << "device-receive-settings-command" << QJsonObject() << K::ReceiveSettings << QVariantList{};
        QTest::newRow("send settings")
            << "device-send-settings-command" << QJsonObject() << K::SendSettings << QVariantList{};
        // The fraction is cut off and not rounded: 1821.9 gives 1821. Only a number that does not
        // fit an int is refused, as in the next row.
        QTest::newRow("receive parameter truncated")
            << "device-receive-parameter-command" << QJsonObject{{"parameter", 1821.9}} << K::ReceiveParameter
            << QVariantList{1821};
        QTest::newRow("receive parameter beyond int")
            << "device-receive-parameter-command" << QJsonObject{{"parameter", 1e12}} << K::Refused
            << QVariantList{};
        QTest::newRow("send parameter")
            << "device-send-parameter-command" << QJsonObject{{"parameter", 1830}, {"value", -1000}}
            << K::SendParameter << QVariantList{1830, -1000};
        QTest::newRow("send parameter without value")
            << "device-send-parameter-command" << QJsonObject{{"parameter", 1830}} << K::Refused
            << QVariantList{};
        // Command names are compared exactly. An unknown name gives NotMotion and no warning,
        // unlike Refused, which marks a known motion command with unusable data.
        QTest::newRow("case matters") << "device-Stop" << QJsonObject() << K::NotMotion << QVariantList{};
    }
    void motionCommands()
    {
        using K = Device::MotionCommand;
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(Device::MotionCommand::Kind, kind);
        QFETCH(QVariantList, values);
        // Refusals, and a controlled stop that falls back to a quick stop
        // for want of a usable deceleration, are reported.
        const bool warns = kind == K::Refused || (command == QLatin1String("device-controlledstop") &&
                                                  data.contains(QStringLiteral("decel")) && kind == K::Stop);
        if (warns)
            expectWarning();
        // The parser is static and needs no device, so the decoded command is checked on its own
        // first and the effect on a device afterwards.
        const Device::MotionCommand c = Device::parseMotionCommand(command, data);
        QCOMPARE(c.kind, kind);
        // Only the fields that belong to the kind are compared. A kind without fields lands in the
        // default branch, where the row must list no values, so a row with a forgotten case here
        // fails instead of passing unchecked.
        switch (kind) {
        case K::Move:
            QCOMPARE(QVariantList({c.driverUuid, c.position, c.speed, c.accel, c.decel}), values);
            break;
        case K::UniversalTime:
            QCOMPARE(QVariantList({c.phase, c.amplitude, c.period}), values);
            break;
        case K::ControlledStop:
            QCOMPARE(QVariantList({c.decel}), values);
            break;
        case K::Reference:
            QCOMPARE(QVariantList({c.position}), values);
            break;
        case K::ReceiveParameter:
            QCOMPARE(QVariantList({c.parameter}), values);
            break;
        case K::SendParameter:
            QCOMPARE(QVariantList({c.parameter, c.value}), values);
            break;
        default:
            QVERIFY(values.isEmpty());
        }

        // Through the handler, on either role, a motion command never
        // touches the settings or the status; only an accepted move on the
        // back end takes its driver.
        for (bool clientMode : {false, true}) {
            // A new device per role keeps the driver taken by an accepted move on the back end
            // from showing up in the mirror's run.
            auto device = make(clientMode);
            const QJsonObject settings = device->toJson();
            QJsonObject status = device->statusToJson(true);
            // The handler reports the problem again for each device, and one expectation covers
            // one message, so it has to be renewed on every pass.
            if (warns)
                expectWarning();
            device->processMessageFromRemote(command, data);
            QCOMPARE(device->toJson(), settings);
            // The expected status is built from the one before the command, with the driver as its
            // single difference. On a mirror even that must stay unchanged.
            if (kind == K::Move && !clientMode)
                status.insert(QStringLiteral("driver-uuid"), data.value(QStringLiteral("driver-uuid")));
            QCOMPARE(device->statusToJson(true), status);
        }
    }

    // A line handed in from outside is passed on as the three-string log signal, once and with its
    // text unchanged as the third argument.
    void processLogRelaysLines()
    {
        auto device = make(false);
        QSignalSpy lines(device.get(), qOverload<QString, QString, QString>(&Device::log));
        device->processLog(QStringLiteral("MotionModbus: 127.0.0.1"), QStringLiteral("KX-NET"),
                           QStringLiteral("Connected"));
        QCOMPARE(lines.count(), 1);
        QCOMPARE(lines.at(0).at(2).toString(), QStringLiteral("Connected"));
    }
};

// The signal spies need a running event loop for their waits, and this macro supplies an
// application object without a GUI. The moc file is included below because the class with Q_OBJECT
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DeviceRemoteTest)
#include "tst_deviceremote.moc"
