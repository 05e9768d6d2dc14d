/*
 * Runs a Group in both of its roles, as the back end that holds the values and as the front-end
 * mirror that asks for changes, and checks what it stores, emits and writes to JSON. Changes enter
 * through setters, whose last argument chooses between doing and asking, or through
 * processMessageFromRemote(). Signal spies then tell the two directions apart: serverRemoteCommand
 * echoes a change that was made, clientRemoteCommand carries a request. Members are looked up in
 * the device list of an Items object, which is declared before the groups and so outlives them.
 * The signals are counted straight after the call, without an event loop.
 */
#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"

#include <memory>

// The group's settings, membership, commands, settings JSON and status JSON.
// Its members are front-end device mirrors: they open nothing and their
// values are set by hand.
namespace {

using TestEnv::commandsOf;

// Gives uuids the text form used in the commands and the JSON, so expected objects can be compared
// key by key.
QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// The device gets items as its parent and is also entered in its list. Both are needed: the list
// is where a group finds a member by uuid.
Device *addMember(Items &items, const QString &name)
{
    return items.appendDevice(
        new Device(&items, name, true, nullptr, QStringLiteral("127.0.13.200"), 502, QString()));
}

} // namespace

class GroupTest : public QObject
{
    Q_OBJECT

private slots:
    // The values cover the three JSON types in use: text, number and true/false. The tolerance row
    // sends 100.0, which a new group already has, so even its first call stores an equal value.
    void settersEmitAndEchoEveryCall_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("name") << "group-set-name"
                              << "name" << QJsonValue("Truss line");
        QTest::newRow("tolerance") << "group-set-tolerance"
                                   << "tolerance" << QJsonValue(100.0);
        QTest::newRow("overload") << "group-set-overload"
                                  << "overload" << QJsonValue(250.5);
        QTest::newRow("underload") << "group-set-underload"
                                   << "underload" << QJsonValue(-3.0);
        QTest::newRow("block-value") << "group-set-block-value"
                                     << "block-value" << QJsonValue(500.0);
        QTest::newRow("block-offset") << "group-set-block-offset"
                                      << "block-offset" << QJsonValue(25.0);
        QTest::newRow("active") << "group-set-active"
                                << "active" << QJsonValue(true);
        // The command says block-mode-active but the key is block-active, so a key cannot be
        // derived from its command.
        QTest::newRow("block-active") << "group-set-block-mode-active"
                                      << "block-active" << QJsonValue(true);
        QTest::newRow("allow-movement") << "group-set-allow-movement"
                                        << "allow-movement" << QJsonValue(true);
    }

    // The command applies the value even when it is the stored one: every
    // call emits settingsChanged and echoes the command to the front ends.
    // A value of another JSON type changes nothing.
    void settersEmitAndEchoEveryCall()
    {
        QFETCH(QString, command);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);

        // The null device list is enough here, as no member is looked up. The false makes this
        // group the back end.
        Group group(nullptr, "G", false, nullptr, QString());
        QSignalSpy settings(&group, &Group::settingsChanged);
        QSignalSpy server(&group, &Group::serverRemoteCommand);
        QSignalSpy client(&group, &Group::clientRemoteCommand);
        const QJsonObject payload{{"uuid", text(group.uuid())}, {key, value}};

        group.processMessageFromRemote(command, payload);
        group.processMessageFromRemote(command, payload);
        QCOMPARE(settings.count(), 2);
        QCOMPARE(commandsOf(server), (QStringList{command, command}));
        // The echo carries the same object that came in, uuid included.
        QCOMPARE(server.last().at(1).toJsonObject(), payload);
        QCOMPARE(group.toJson().value(key), value);
        // A back end that carries out a command sends no request of its own.
        QCOMPARE(client.count(), 0);

        // An array is the wrong type for all rows, and the next call leaves the key out
        // altogether. Both must pass without a signal or an echo, so the counts stay at 2.
        group.processMessageFromRemote(command,
                                       QJsonObject{{"uuid", text(group.uuid())}, {key, QJsonArray{}}});
        group.processMessageFromRemote(command, QJsonObject{{"uuid", text(group.uuid())}});
        QCOMPARE(settings.count(), 2);
        QCOMPARE(server.count(), 2);
    }

    // A front end's request only asks the back end.
    void remoteSetterOnlyAsks()
    {
        Group group(nullptr, "G", true, nullptr, QString());
        QSignalSpy settings(&group, &Group::settingsChanged);
        QSignalSpy client(&group, &Group::clientRemoteCommand);
        // The second argument true turns the setter into a request: a command goes out and the
        // stored value waits for the back end.
        group.setBlockActive(true, true);
        group.setTolerance(12, true);
        QCOMPARE(commandsOf(client), (QStringList{"group-set-block-mode-active", "group-set-tolerance"}));
        QCOMPARE(client.first().at(1).toJsonObject(),
                 (QJsonObject{{"uuid", text(group.uuid())}, {"block-active", true}}));
        QVERIFY(!group.isBlockActive());
        // Still the starting value, not the 12 asked for.
        QCOMPARE(group.tolerance(), 100.0);
        QCOMPARE(settings.count(), 0);
    }

    // Follows two devices through direct calls and then through commands. The return value tells
    // whether the call was carried out or sent, and the echoes must match the changes really made.
    void membership()
    {
        Items items(true, nullptr, nullptr);
        Device *a = addMember(items, "A");
        Device *b = addMember(items, "B");
        Group group(nullptr, "G", false, items.devices(), QString());
        QSignalSpy client(&group, &Group::clientRemoteCommand);
        QSignalSpy server(&group, &Group::serverRemoteCommand);

        QVERIFY(group.addDevice(a, false));
        QVERIFY(group.addDevice(b, true)); // only asked for
        QCOMPARE(group.devices(), QList<Device *>{a});
        // A device that is already a member is refused, whether the call would add it or just ask.
        QVERIFY(!group.addDevice(a, false));
        QVERIFY(!group.addDevice(a, true));
        QVERIFY(!group.addDevice(nullptr, true));
        // One echo for A, which was added, and one request for B. The refused calls left no trace
        // in either list.
        QCOMPARE(commandsOf(server), QStringList{"group-add-device"});
        QCOMPARE(commandsOf(client), QStringList{"group-add-device"});
        QCOMPARE(client.last().at(1).toJsonObject(),
                 (QJsonObject{{"uuid", text(group.uuid())}, {"device-uuid", text(b->uuid())}}));

        // A front end may ask to remove a device it does not list; locally
        // a non-member is refused.
        QVERIFY(group.removeDevice(b, true));
        QCOMPARE(commandsOf(client).last(), QStringLiteral("group-remove-device"));
        QVERIFY(!group.removeDevice(b, false));
        QVERIFY(!group.removeDevice(nullptr, true));

        // Through the commands; a uuid that names no device changes nothing.
        group.processMessageFromRemote("group-add-device", QJsonObject{{"device-uuid", text(b->uuid())}});
        group.processMessageFromRemote("group-add-device",
                                       QJsonObject{{"device-uuid", text(QUuid::createUuid())}});
        // A number is no uuid text, so this is ignored like the unknown uuid before it.
        group.processMessageFromRemote("group-add-device", QJsonObject{{"device-uuid", 3}});
        QCOMPARE(group.devices(), (QList<Device *>{a, b}));
        // A blank follows each name, the last one included.
        QCOMPARE(group.deviceNames(), QStringLiteral("A B "));
        group.processMessageFromRemote("group-remove-device", QJsonObject{{"device-uuid", text(a->uuid())}});
        QCOMPARE(group.devices(), QList<Device *>{b});
        // A was added by the direct call, B by the command, then A was removed. The messages that
        // changed nothing have no entry.
        QCOMPARE(commandsOf(server),
                 (QStringList{"group-add-device", "group-add-device", "group-remove-device"}));
    }

    // A row changes or removes keys of a valid entry, then says whether it loads and with how many
    // members. Refused rows give 0 members, a number that is not compared.
    void fromJson_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QStringList>("removedKeys");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("members");
        QTest::newRow("complete") << QJsonObject() << QStringList() << true << 2;
        QTest::newRow("optional keys missing")
            << QJsonObject() << QStringList{"block-value", "block-active", "block-offset", "allow-movement"}
            << true << 2;
        // Neither text leads to a device in the list. That costs the members but not the group,
        // unlike a missing "devices" key in the next row.
        QTest::newRow("deleted device")
            << QJsonObject{{"devices", QJsonArray{"gone", "AAAAAAAAAAAAAAAAAAAAAA=="}}} << QStringList()
            << true << 0;
        QTest::newRow("no devices") << QJsonObject() << QStringList{"devices"} << false << 0;
        // Types are not converted: 1 does not count as true, nor the text "100" below as a number.
        QTest::newRow("numeric active") << QJsonObject{{"active", 1}} << QStringList() << false << 0;
        QTest::newRow("text tolerance") << QJsonObject{{"tolerance", "100"}} << QStringList() << false << 0;
        QTest::newRow("no name") << QJsonObject() << QStringList{"name"} << false << 0;
    }

    // The settings JSON round trip with all eleven keys, and the show-file
    // entries that are refused or loaded without a member.
    void fromJson()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QStringList, removedKeys);
        QFETCH(bool, loads);
        QFETCH(int, members);

        Items items(true, nullptr, nullptr);
        Device *a = addMember(items, "A");
        Device *b = addMember(items, "B");
        Group source(nullptr, "Line", false, items.devices(), QString());
        // B goes in before A, against their order in the items, so the comparison at the end can
        // tell whether the group's own order is kept.
        source.addDevice(b, false);
        source.addDevice(a, false);
        source.setTolerance(40, false);
        source.setOverload(800, false);
        source.setUnderload(10, false);
        source.setActive(false, false);
        source.setBlockValue(250, false);
        source.setBlockOffset(12.5, false);
        source.setBlockActive(true, false);
        source.setAllowMovement(false, false);
        QJsonObject json = source.toJson();
        QCOMPARE(json.keys().size(), 11);
        for (auto it = change.begin(); it != change.end(); ++it)
            json.insert(it.key(), it.value());
        for (const QString &key : removedKeys)
            json.remove(key);

        if (!loads)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Group: entry .* not loaded$"));
        // One warning is due for each listed device that does not become a member: 2 - 0 = 2 for
        // the deleted ones, 2 - 2 = 0 for a complete entry. Refused rows are left out, as loading
        // stops before the members are reported.
        for (int i = 0; loads && i < json.value("devices").toArray().size() - members; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Group: \"Line\" skips a member"));
        // The caller owns the result, and a refused entry gives null.
        std::unique_ptr<Group> loaded(Group::fromJson(json, false, items.devices(), nullptr));
        QCOMPARE(bool(loaded), loads);
        if (!loaded)
            return;
        QCOMPARE(loaded->devices().size(), members);
        if (change.isEmpty() && removedKeys.isEmpty()) {
            QCOMPARE(loaded->toJson(), source.toJson());
            QCOMPARE(loaded->devices(), (QList<Device *>{b, a}));
        }
        // The source had both the other way round, so these values can only be the defaults for
        // missing keys.
        if (!removedKeys.isEmpty())
            QVERIFY(loaded->allowMovement() && !loaded->isBlockActive());
    }

    // The status delta writes the six keys only after a change; the full
    // status always, leaving the flag for the next delta.
    void statusToJson()
    {
        Items items(true, nullptr, nullptr);
        Device *a = addMember(items, "A");
        Group group(nullptr, "G", false, items.devices(), QString());
        // A new group has nothing to report, so the delta is an empty object without even the
        // uuid.
        QCOMPARE(group.statusToJson(false), QJsonObject());
        const QJsonObject full = group.statusToJson(true);
        QCOMPARE(full, (QJsonObject{{"uuid", text(group.uuid())},
                                    {"position", 0},
                                    {"delta", 0},
                                    {"load", 0},
                                    {"status", ""},
                                    {"info", "OK"}}));

        // Set while the device is not yet a member, so the group learns of it when the device is
        // added.
        a->statusFromJson(QJsonObject{{"position", 0.0},
                                      {"speed", 0.0},
                                      {"accel", 0.0},
                                      {"weight", 0.0},
                                      {"status", "BRAKING"},
                                      {"info", "Warning"}});
        group.addDevice(a, false); // recomputes: text and level change
        const QJsonObject expected{
            {"uuid", text(group.uuid())}, {"position", 0},    {"delta", 0}, {"load", 0},
            {"status", "BRAKING"},        {"info", "Warning"}};
        // The order of these four calls matters: the full status leaves the flag set, the first
        // delta reports and clears it, the second delta is empty, and the full status still has
        // all keys.
        QCOMPARE(group.statusToJson(true), expected);
        QCOMPARE(group.statusToJson(false), expected);
        QCOMPARE(group.statusToJson(false), QJsonObject());
        QCOMPARE(group.statusToJson(true), expected);
    }

    // Levels expected here are 0 for OK, 1 for Error, 2 for Warning and 4 for a text that is not
    // known. The comparison is case-sensitive, so "warning" gives 4.
    void mirrorStatusFromJson_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("emitted");
        QTest::newRow("Warning") << QJsonObject{{"info", "Warning"}} << 2 << 1;
        QTest::newRow("unknown level text") << QJsonObject{{"info", "warning"}} << 4 << 1;
        // A value equal to the present one causes no signal.
        QTest::newRow("OK unchanged") << QJsonObject{{"info", "OK"}} << 0 << 0;
        QTest::newRow("values and level") << QJsonObject{{"position", 12.9},
                                                         {"delta", -3.7},
                                                         {"load", 4},
                                                         {"status", "X"},
                                                         {"info", "Error"}}
                                          << 1 << 1;
        QTest::newRow("values") << QJsonObject{{"position", 12.9}, {"delta", -3.7}, {"status", "X"}} << 0
                                << 1;
        // Values of the wrong type are skipped one by one and leave the mirror as it was.
        QTest::newRow("types ignored")
            << QJsonObject{{"position", "12"}, {"status", 5}, {"info", 2}} << 0 << 0;
    }

    // The mirror takes the back end's values (numbers truncated) and emits
    // statusChanged once for all of them.
    void mirrorStatusFromJson()
    {
        QFETCH(QJsonObject, status);
        QFETCH(int, level);
        QFETCH(int, emitted);

        Group mirror(nullptr, "G", true, nullptr, QString());
        QSignalSpy changed(&mirror, &Group::statusChanged);
        mirror.statusFromJson(status);
        QCOMPARE(changed.count(), emitted);
        QCOMPARE(mirror.statusLevel(), level);
        // True for the two rows with a numeric position. 12.9 becomes 12 and -3.7 becomes -3, cut
        // towards zero rather than rounded down to -4.
        if (status.value("position").isDouble()) {
            QCOMPARE(mirror.position(), 12.0);
            QCOMPARE(mirror.delta(), -3.0);
            // The names cross over: info() returns the text sent under "status", while the "info"
            // key sets statusLevel().
            QCOMPARE(mirror.info(), QStringLiteral("X"));
        }
        // A mirror keeps no delta of its own.
        QCOMPARE(mirror.statusToJson(false), QJsonObject());
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(GroupTest)
#include "tst_group.moc"
