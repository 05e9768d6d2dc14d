// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/dkwagonstatus.h"
#include "wagon/statuspeer.h"

#include <QJsonDocument>
#include <QMetaEnum>

#include <cmath>
#include <functional>
#include <limits>

using kd::dornbeck::client_server_messages::WagonStatusCnf;

using StatusChange = std::function<void(DKWagonStatus &)>;
// Lets QVariant hold the function type, which QTest::addColumn and QFETCH need for the columns
// that carry a change as data. It has to stand at global scope, before the first use of the type
// as a column.
Q_DECLARE_METATYPE(StatusChange)

namespace {

// A quiet NaN compares unequal to everything under IEEE rules, itself included;
// nanDiffersEveryTime rests on that.
const double wagonStatusTestNaN = std::numeric_limits<double>::quiet_NaN();

// A record with every field away from its cleared value.
DKWagonStatus wagonStatusFilled()
{
    // The flags go in through the parsers, so the record holds packed values. 65559 has wire bits
    // 0, 1, 2, 4 and 16 set, which pack to 1 + 2 + 4 + 8 + 2048 = 2063.
    DKWagonStatus s;
    s.parseStatusFlags(65559);
    // 143 has bits 0 to 3 and 7 set, which pack to 1 + 2 + 4 + 8 + 16 = 31.
    s.parseEstopStatusFlags(143);
    // The nine coordinates are all different, so a swapped component or a swapped position shows
    // up in the comparisons. The JSON tests rely on exactly these numbers.
    s.actualPosition = {1.0, 2.0, 3.0};
    s.actualVelocity = {4.0, 5.0, 6.0};
    s.wagonOffset = {7.0, 8.0, 9.0};
    DKWagonStatus::DriveUnitStatus unit;
    unit.angle = 1.5;
    unit.axisStatus.insert(QStringLiteral("A"), {2, 48.0, 1.0, 5});
    s.driveUnits = {unit};
    // Level and loss differ from each other and from 0, so parseDefaultReply can tell a kept value
    // from a cleared or a swapped one.
    s.commLevel = 3;
    s.packetLoss = 4;
    s.batteryVoltage = 51.0;
    s.version = QStringLiteral("v1");
    s.ownerClientName = QStringLiteral("client");
    s.ownerPlaybackName = QStringLiteral("playback");
    s.followingError = 0.5;
    s.pressure = 6.5;
    s.queueMode = true;
    return s;
}

// Builds the expected JSON of a position. The double parameters widen integer arguments, so
// callers may write 1500 or 0 and still get JSON numbers to compare with positionJson.
QJsonObject wagonStatusPose(double x, double y, double phi)
{
    return QJsonObject{{"x", x}, {"y", y}, {"phi", phi}};
}

} // namespace

// The wagon status record: packing of the wire masks, reading of status
// confirmations that python3-protobuf builds, comparison and JSON.
class WagonStatusTest : public QObject
{
    Q_OBJECT

private slots:
    // One row per enumerator, with its name as the row name. The values after 0 are successive
    // powers of two from 1 to 65536 for the status and from 1 to 16 for the e-stop; these are
    // packed values, not wire bits.
    void flagEnumsRegistered_data()
    {
        QTest::addColumn<QByteArray>("enumerator");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("value");

        const QList<QPair<const char *, int>> status{{"NoStatus", 0},
                                                     {"WagonOK", 1},
                                                     {"Initialized", 2},
                                                     {"Homed", 4},
                                                     {"Enabled", 8},
                                                     {"BrakesAreOpen", 16},
                                                     {"ReadyToMove", 32},
                                                     {"Moving", 64},
                                                     {"AtStartPosition", 128},
                                                     {"AtEndPosition", 256},
                                                     {"LocalControlConnected", 512},
                                                     {"CommandInProgress", 1024},
                                                     {"WagonEmergencyStopped", 2048},
                                                     {"ErrorExists", 4096},
                                                     {"DataError", 8192},
                                                     {"ResetNeeded", 16384},
                                                     {"FollowingErrorWarning", 32768},
                                                     {"ConfigurationError", 65536}};
        for (const auto &flag : status)
            QTest::newRow(flag.first) << QByteArray("StatusFlags") << QByteArray(flag.first) << flag.second;
        const QList<QPair<const char *, int>> estop{{"Estop_NoRadio", 0},         {"Estop_RadioAlive", 1},
                                                    {"Estop_RadioAliveError", 2}, {"Estop_RadioTriggered", 4},
                                                    {"Estop_RadioError", 8},      {"Estop_RelayError", 16}};
        for (const auto &flag : estop)
            QTest::newRow(flag.first)
                << QByteArray("EstopStatusFlags") << QByteArray(flag.first) << flag.second;
    }

    // Both flag enums can be looked up by name at run time, as flags.
    void flagEnumsRegistered()
    {
        QFETCH(QByteArray, enumerator);
        QFETCH(QByteArray, key);
        QFETCH(int, value);
        // The counts further down include inherited entries. A method count of 0 therefore also
        // shows that the record has no QObject base, which would bring its own signals and slots.
        const QMetaObject &meta = DKWagonStatus::staticMetaObject;
        QCOMPARE(meta.className(), "DKWagonStatus");
        const int index = meta.indexOfEnumerator(enumerator.constData());
        // Checked before the index is used, because indexOfEnumerator gives -1 for an unknown
        // name.
        QVERIFY(index >= 0);
        const QMetaEnum e = meta.enumerator(index);
        QVERIFY(e.isFlag());
        // Both enums and nothing else are registered: a further enum, a property or an invokable
        // method on the record makes this group of checks fail and needs new numbers here.
        QCOMPARE(meta.enumeratorCount(), 2);
        QCOMPARE(meta.propertyCount(), 0);
        QCOMPARE(meta.methodCount(), 0);
        bool ok = false;
        // The success flag is checked as well as the number, so an unknown key cannot be taken for
        // a valid enumerator.
        QCOMPARE(e.keyToValue(key.constData(), &ok), value);
        QVERIFY(ok);
    }

    // Carried by the wagon's signal, queued or in a variant.
    void metaTypeRegistered()
    {
        // The lookup by name has to come first. qMetaTypeId registers the type when it is not yet
        // known, so calling it earlier would hide a missing registration.
        const int id = QMetaType::type("DKWagonStatus");
        QVERIFY(id != QMetaType::UnknownType);
        QCOMPARE(id, qMetaTypeId<DKWagonStatus>());
        const DKWagonStatus filled = wagonStatusFilled();
        const QVariant carried = QVariant::fromValue(filled);
        // Compared on its own because operator== leaves the owner names out; the whole-record
        // comparison that follows would not notice a lost name.
        QCOMPARE(carried.value<DKWagonStatus>().ownerClientName, filled.ownerClientName);
        QCOMPARE(carried.value<DKWagonStatus>(), filled);
    }

    // Covers each of the 32 wire bits alone, then combinations. Named wire bits have gaps between
    // them while packed flags have none, so wire bit 12 becomes 512 (packed bit 9) and wire bit 25
    // becomes 65536 (packed bit 16).
    void statusMask_data()
    {
        QTest::addColumn<quint32>("wire");
        QTest::addColumn<int>("packed");

        // The named bits: wire bit → flag value.
        const QList<QPair<int, int>> named{{0, 1},      {1, 2},     {2, 4},     {4, 8},     {5, 16},
                                           {6, 32},     {7, 64},    {8, 128},   {9, 256},   {12, 512},
                                           {13, 1024},  {16, 2048}, {20, 4096}, {21, 8192}, {22, 16384},
                                           {24, 32768}, {25, 65536}};
        // The 1 is made unsigned before the shift, so the same expression also holds for bit 31 in
        // the next loop.
        for (const auto &bit : named)
            QTest::addRow("named bit %d", bit.first) << (quint32(1) << bit.first) << bit.second;
        // These fifteen bits and the seventeen named ones make up the full 32. Each must be
        // dropped without leaving a trace in the packed value.
        for (int bit : {3, 10, 11, 14, 15, 17, 18, 19, 23, 26, 27, 28, 29, 30, 31})
            QTest::addRow("bit %d without a name", bit) << (quint32(1) << bit) << 0;
        QTest::newRow("no bit") << quint32(0) << 0;
        // 0x37133F7 is the union of the named wire bits: 0xF7 for bits 0 to 2 and 4 to 7, 0x300
        // for 8 and 9, 0x3000 for 12 and 13, 0x10000 for 16, 0x700000 for 20 to 22 and 0x3000000
        // for 24 and 25. Packed they fill the low seventeen bits, 0x1FFFF.
        QTest::newRow("all seventeen named bits") << quint32(0x37133F7) << 0x1FFFF;
        QTest::newRow("all 32 bits") << quint32(0xFFFFFFFF) << 0x1FFFF;
        QTest::newRow("all bits without a name") << quint32(~0x37133F7u) << 0;
        QTest::newRow("ok, initialized, homed, enabled, e-stopped") << quint32(65559) << 2063;
    }

    // Starts from a record that already holds 2063, so the parser has to replace the old flags. If
    // it only added bits, the row without any bit would still read 2063 instead of 0.
    void statusMask()
    {
        QFETCH(quint32, wire);
        QFETCH(int, packed);
        DKWagonStatus s = wagonStatusFilled();
        const DKWagonStatus before = s;
        // Parsing reports success for every row, the ones with only unnamed bits included; such
        // bits are ignored, not treated as an error.
        QVERIFY(s.parseStatusFlags(wire));
        QCOMPARE(int(s.statusFlags), packed);
        QCOMPARE(s.estopStatusFlags, before.estopStatusFlags);
    }

    // The four low wire bits keep their place, and bit 7 moves down to packed bit 4, value 16,
    // because bits 4 to 6 carry no name.
    void estopMask_data()
    {
        QTest::addColumn<quint32>("wire");
        QTest::addColumn<int>("packed");

        const QList<QPair<int, int>> named{{0, 1}, {1, 2}, {2, 4}, {3, 8}, {7, 16}};
        for (const auto &bit : named)
            QTest::addRow("named bit %d", bit.first) << (quint32(1) << bit.first) << bit.second;
        for (int bit : {4, 5, 6, 8, 9, 15, 16, 24, 31})
            QTest::addRow("bit %d without a name", bit) << (quint32(1) << bit) << 0;
        QTest::newRow("no bit") << quint32(0) << 0;
        // 143 = 1 + 2 + 4 + 8 + 128; the 128 turns into 16, which gives 15 + 16 = 31, all five
        // flags.
        QTest::newRow("bits 0 to 3 and 7") << quint32(143) << 31;
        // 112 = 16 + 32 + 64 is just the gap. The 16 on the wire must not be mistaken for the
        // packed flag of the same value.
        QTest::newRow("bits 4 to 6") << quint32(112) << 0;
        QTest::newRow("all 32 bits") << quint32(0xFFFFFFFF) << 31;
    }

    // The filled record starts with all five flags set (31), so each row with a smaller result
    // also proves that old flags are removed. The status flags must stay as they were.
    void estopMask()
    {
        QFETCH(quint32, wire);
        QFETCH(int, packed);
        DKWagonStatus s = wagonStatusFilled();
        const DKWagonStatus before = s;
        QVERIFY(s.parseEstopStatusFlags(wire));
        QCOMPARE(int(s.estopStatusFlags), packed);
        QCOMPARE(s.statusFlags, before.statusFlags);
    }

    // Every field of a full confirmation, as it arrives: packed masks,
    // floats widened without scaling, UTF-8 texts, units in reply order and
    // axes by name; lift, lock and navigation states do not enter.
    void parseFullConfirmation()
    {
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(QStringLiteral("full"), &ok);
        // QVERIFY leaves the test function on failure, so a confirmation that could not be
        // obtained is reported here and not as a row of wrong fields.
        QVERIFY(ok);
        DKWagonStatus s;
        QVERIFY(s.parse(status, true));
        // The packed value 2063 stands for OK, initialized, homed, enabled and emergency stopped:
        // 1 + 2 + 4 + 8 + 2048.
        QCOMPARE(int(s.statusFlags), 2063);
        QCOMPARE(int(s.estopStatusFlags), 31);
        // Going through positionJson compares x, y and phi in one step. The fractions used, such
        // as 0.125 and 0.25, are exact in binary, so widening float to double adds no rounding
        // error.
        QCOMPARE(DKWagonStatus::positionJson(s.actualPosition), wagonStatusPose(1500, -2000, 1.5));
        QCOMPARE(DKWagonStatus::positionJson(s.actualVelocity), wagonStatusPose(250, -0.5, 0.25));
        QCOMPARE(DKWagonStatus::positionJson(s.wagonOffset), wagonStatusPose(10, -20, 0.125));
        QCOMPARE(s.driveUnits.size(), 2);
        QCOMPARE(s.driveUnits[0].angle, 0.5);
        QCOMPARE(s.driveUnits[0].disabled, true);
        // The map sorts its keys, so this order does not depend on the order of the axes in the
        // reply.
        QCOMPARE(s.driveUnits[0].axisStatus.keys(), (QStringList{"drive", "steer"}));
        // value() would return a default axis for a missing key; the key check just before makes
        // sure that a real entry is read.
        const DKWagonStatus::DriveUnitStatus::AxisStatus drive = s.driveUnits[0].axisStatus.value("drive");
        QCOMPARE(drive.state, 2);
        QCOMPARE(drive.voltage, 48.5);
        QCOMPARE(drive.current, 2.5);
        // The unsigned suffix is needed because QCOMPARE wants the same type on both sides; the
        // levels and codes in this file are written that way throughout.
        QCOMPARE(drive.emergencyCode, 0x8110u);
        const DKWagonStatus::DriveUnitStatus::AxisStatus steer = s.driveUnits[0].axisStatus.value("steer");
        QCOMPARE(steer.state, 1);
        QCOMPARE(steer.current, -1.25);
        QCOMPARE(steer.emergencyCode, 0u);
        QCOMPARE(s.driveUnits[1].angle, -1.5);
        QCOMPARE(s.driveUnits[1].disabled, false);
        QVERIFY(s.driveUnits[1].axisStatus.isEmpty());
        QCOMPARE(s.commLevel, 4u);
        QCOMPARE(s.packetLoss, 3u);
        QCOMPARE(s.batteryVoltage, 51.25);
        QCOMPARE(s.version, QStringLiteral("wagon 4.2.1 \u00e9"));
        QCOMPARE(s.ownerClientName, QStringLiteral("desk 1"));
        QCOMPARE(s.ownerPlaybackName, QStringLiteral("playback A"));
        QCOMPARE(s.pressure, 6.5);
        QCOMPARE(s.followingError, 0.375);
        QCOMPARE(s.queueMode, true);
    }

    // The same empty reply is parsed both ways, as the two runs differ only in the fields that the
    // reply does not carry.
    void parseDefaultReply_data()
    {
        QTest::addColumn<bool>("clearFirst");
        QTest::newRow("cleared first") << true;
        QTest::newRow("not cleared first") << false;
    }

    // The empty reply gives the cleared record when cleared first; without
    // clearing, position, velocity, offset, communication and owner keep
    // their values, the rest is set from the reply and the units emptied.
    void parseDefaultReply()
    {
        QFETCH(bool, clearFirst);
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(QStringLiteral("empty"), &ok);
        QVERIFY(ok);
        const DKWagonStatus before = wagonStatusFilled();
        DKWagonStatus s = before;
        QVERIFY(s.parse(status, clearFirst));

        const DKWagonStatus::Position zero;
        // One operand is a temporary, so the conditional yields a temporary in both cases, a copy
        // of the earlier record in the second. Binding it to a const reference keeps it alive to
        // the end of the function.
        const DKWagonStatus &kept = clearFirst ? DKWagonStatus() : before;
        QCOMPARE(DKWagonStatus::positionJson(s.actualPosition),
                 DKWagonStatus::positionJson(kept.actualPosition));
        QCOMPARE(DKWagonStatus::positionJson(s.actualVelocity),
                 DKWagonStatus::positionJson(kept.actualVelocity));
        QCOMPARE(DKWagonStatus::positionJson(s.wagonOffset), DKWagonStatus::positionJson(kept.wagonOffset));
        // The filled record holds 3 and 4 here, which must survive when nothing is cleared and
        // drop to 0 otherwise.
        QCOMPARE(s.commLevel, clearFirst ? 0u : 3u);
        QCOMPARE(s.packetLoss, clearFirst ? 0u : 4u);
        QCOMPARE(s.ownerClientName, clearFirst ? QString() : QStringLiteral("client"));
        QCOMPARE(s.ownerPlaybackName, clearFirst ? QString() : QStringLiteral("playback"));
        // From here on the expected values are the same for both rows: an absent value in the
        // reply overwrites the old one with its default, for example 51.0 V with 0.0.
        QCOMPARE(int(s.statusFlags), 0);
        QCOMPARE(int(s.estopStatusFlags), 0);
        QCOMPARE(s.batteryVoltage, 0.0);
        QCOMPARE(s.followingError, 0.0);
        QCOMPARE(s.pressure, 0.0);
        QVERIFY(s.version.isEmpty());
        QCOMPARE(s.queueMode, false);
        QVERIFY(s.driveUnits.isEmpty());
        if (clearFirst) {
            // The JSON covers eleven keys but neither the drive units nor the communication
            // values, which is why those are checked separately above.
            QCOMPARE(s.saveToJson(), DKWagonStatus().saveToJson());
            QCOMPARE(DKWagonStatus::positionJson(s.actualPosition), DKWagonStatus::positionJson(zero));
        }
    }

    void parseCoordinatesAndPresence_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QJsonObject>("position");
        QTest::addColumn<QJsonObject>("velocity");
        QTest::addColumn<QJsonObject>("offset");
        QTest::addColumn<bool>("queueMode");

        const QJsonObject zero = wagonStatusPose(0, 0, 0);
        QTest::newRow("only x in the actual position")
            << "only-x" << wagonStatusPose(2.5, 0, 0) << zero << zero << false;
        // Only phi of the offset has a value other than 0. Coordinates sent as 0 and coordinates
        // left out must give the same result.
        QTest::newRow("present zero and absent wrappers")
            << "zero-wrappers" << zero << zero << wagonStatusPose(0, 0, -0.5) << false;
        // The queue status counts by being there, even with nothing in it, so the flag is true. An
        // empty owner or communication part gives empty names and level 0.
        QTest::newRow("an empty queue status, owner and communication")
            << "empty-owner-and-queue" << zero << zero << zero << true;
    }

    // Absent wrappers of a present coordinate read as 0; the queue flag
    // follows the presence of the queue status alone.
    void parseCoordinatesAndPresence()
    {
        QFETCH(QString, sample);
        QFETCH(QJsonObject, position);
        QFETCH(QJsonObject, velocity);
        QFETCH(QJsonObject, offset);
        QFETCH(bool, queueMode);
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(sample, &ok);
        QVERIFY(ok);
        // Begins with the filled record, so a value the parser fails to reset stays visible: x
        // would remain 1 and the queue flag true.
        DKWagonStatus s = wagonStatusFilled();
        QVERIFY(s.parse(status, true));
        QCOMPARE(DKWagonStatus::positionJson(s.actualPosition), position);
        QCOMPARE(DKWagonStatus::positionJson(s.actualVelocity), velocity);
        QCOMPARE(DKWagonStatus::positionJson(s.wagonOffset), offset);
        QCOMPARE(s.queueMode, queueMode);
        // Holds for every row: the names and the level of the filled record are cleared whether
        // the reply leaves those parts out or sends them empty.
        QVERIFY(s.ownerClientName.isEmpty() && s.ownerPlaybackName.isEmpty());
        QCOMPARE(s.commLevel, 0u);
    }

    // Units in reply order, with and without axes; an axis without an
    // emergency code gives 0, a present 0 gives 0, a code its value; state
    // numbers outside the list and UTF-8 axis names as they arrive.
    void parseDriveUnits()
    {
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(QStringLiteral("drive-units"), &ok);
        QVERIFY(ok);
        DKWagonStatus s = wagonStatusFilled();
        // Parsed without clearing first, yet three units are expected and not four. The unit of
        // the filled record goes even though the record was not cleared.
        QVERIFY(s.parse(status, false));
        QCOMPARE(s.driveUnits.size(), 3);
        const auto &first = s.driveUnits[0].axisStatus;
        QCOMPARE(s.driveUnits[0].angle, 0.25);
        QCOMPARE(first.keys(), (QStringList{"A1", "A2", "B"}));
        QCOMPARE(first.value("A1").state, 1);
        QCOMPARE(first.value("A1").voltage, 48.0);
        QCOMPARE(first.value("A1").current, 1.5);
        QCOMPARE(first.value("A1").emergencyCode, 0u);
        // Reads 0 just like A1: the record does not keep the difference between a code that is
        // absent and one that was sent as 0.
        QCOMPARE(first.value("A2").emergencyCode, 0u);
        QCOMPARE(first.value("A2").state, 7);
        QCOMPARE(first.value("B").emergencyCode, 0x8110u);
        // The state is kept as a signed number, so a negative one survives unchanged.
        QCOMPARE(first.value("B").state, -3);
        QCOMPARE(s.driveUnits[1].disabled, true);
        QVERIFY(s.driveUnits[1].axisStatus.isEmpty());
        QCOMPARE(s.driveUnits[2].angle, -1.5);
        QCOMPARE(s.driveUnits[2].axisStatus.keys(), QStringList{QStringLiteral("\u00fcber")});
        // The largest 32-bit code must not turn into -1 or be cut off, so the field has to stay
        // unsigned and full width.
        QCOMPARE(s.driveUnits[2].axisStatus.first().emergencyCode, 0xFFFFFFFFu);

        // Rebuilt, not merged, by the next reply.
        QVERIFY(s.parse(StatusPeer::confirmation(QStringLiteral("only-x"), &ok), false));
        QVERIFY(ok);
        QVERIFY(s.driveUnits.isEmpty());
    }

    // A key that comes twice in one unit's axis map: the later entry counts,
    // whole (its missing emergency code is 0).
    void parseRepeatedAxisKey()
    {
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(QStringLiteral("repeated-axis-key"), &ok);
        QVERIFY(ok);
        DKWagonStatus s;
        QVERIFY(s.parse(status, true));
        QCOMPARE(s.driveUnits.size(), 1);
        // Two entries in the reply become one in the map, since they share the key.
        QCOMPARE(s.driveUnits[0].axisStatus.size(), 1);
        const DKWagonStatus::DriveUnitStatus::AxisStatus axis = s.driveUnits[0].axisStatus.value("A");
        QCOMPARE(axis.state, 2);
        QCOMPARE(axis.voltage, 20.0);
        QCOMPARE(axis.emergencyCode, 0u);
    }

    // Numbers outside their lists are taken over; unnamed mask bits are not.
    void parseOpenEnums()
    {
        bool ok = false;
        const WagonStatusCnf status = StatusPeer::confirmation(QStringLiteral("open-enums"), &ok);
        QVERIFY(ok);
        DKWagonStatus s;
        QVERIFY(s.parse(status, true));
        // The reply's masks set no named bit, so both packed values are 0, while the numbers
        // checked below pass through unfiltered.
        QCOMPARE(int(s.statusFlags), 0);
        QCOMPARE(int(s.estopStatusFlags), 0);
        QCOMPARE(s.commLevel, 9u);
        // value(0) gives a default unit when the list is empty, so a missing unit ends in a failed
        // comparison and not in an out-of-range access.
        QCOMPARE(s.driveUnits.value(0).axisStatus.value("A").state, -5);
    }

    // The cleared record's JSON: exactly eleven keys with their types.
    void saveToJsonOfClearedRecord()
    {
        // Clears a filled record instead of using a new one, so every field that is saved has to
        // be reset by clear() for the checks to pass.
        DKWagonStatus s = wagonStatusFilled();
        s.clear();
        const QJsonObject json = s.saveToJson();
        // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical
        // order; a new key goes in at its sorted place.
        QCOMPARE(json.keys(), (QStringList{"actualPosition", "actualVelocity", "batteryVoltage",
                                           "currentOwner", "estopStatus", "followingError", "pressure",
                                           "queueMode", "status", "version", "wagonOffset"}));
        for (const char *number : {"status", "estopStatus", "batteryVoltage", "followingError", "pressure"}) {
            QVERIFY2(json.value(number).isDouble(), number);
            QCOMPARE(json.value(number).toDouble(), 0.0);
        }
        for (const char *position : {"actualPosition", "actualVelocity", "wagonOffset"})
            QCOMPARE(json.value(position).toObject(), wagonStatusPose(0, 0, 0));
        QVERIFY(json.value("version").isString());
        QCOMPARE(json.value("version").toString(), QString());
        // The owner object is written even when both names are empty, so readers find the two keys
        // in every saved record.
        QCOMPARE(json.value("currentOwner").toObject(),
                 (QJsonObject{{"clientName", ""}, {"playbackName", ""}}));
        QVERIFY(json.value("queueMode").isBool());
        QCOMPARE(json.value("queueMode").toBool(), false);
    }

    // A filled record's JSON: the packed flags, not the wire masks; no
    // drive units or communication.
    void saveToJsonOfFilledRecord()
    {
        const QJsonObject json = wagonStatusFilled().saveToJson();
        QCOMPARE(json.size(), 11);
        // The record was filled from 65559 and 143; the JSON must carry 2063 and 31, so its
        // readers need the packed flag values.
        QCOMPARE(json.value("status").toInt(), 2063);
        QCOMPARE(json.value("estopStatus").toInt(), 31);
        QCOMPARE(json.value("actualPosition").toObject(), wagonStatusPose(1, 2, 3));
        QCOMPARE(json.value("actualVelocity").toObject(), wagonStatusPose(4, 5, 6));
        QCOMPARE(json.value("wagonOffset").toObject(), wagonStatusPose(7, 8, 9));
        QCOMPARE(json.value("batteryVoltage").toDouble(), 51.0);
        QCOMPARE(json.value("version").toString(), QStringLiteral("v1"));
        QCOMPARE(json.value("currentOwner").toObject(),
                 (QJsonObject{{"clientName", "client"}, {"playbackName", "playback"}}));
        QCOMPARE(json.value("followingError").toDouble(), 0.5);
        QCOMPARE(json.value("pressure").toDouble(), 6.5);
        QCOMPARE(json.value("queueMode").toBool(), true);
        // The overload with three numbers has to give the same layout as the one that takes a
        // position.
        QCOMPARE(DKWagonStatus::positionJson(1.5, -2, 0.25), wagonStatusPose(1.5, -2, 0.25));
    }

    // Each row changes a copy of the test's base record and gives the expected diff and equality.
    // The two are separate columns because they can disagree: a new owner name shows in the diff
    // while the records still count as equal.
    void diffAndEquality_data()
    {
        QTest::addColumn<StatusChange>("change");
        QTest::addColumn<QJsonObject>("diff");
        QTest::addColumn<bool>("equal");

        // The lambdas are wrapped explicitly, as QTest takes the type of the streamed value and
        // checks it against the column; a bare lambda has a type of its own.
        QTest::newRow("identical") << StatusChange([](DKWagonStatus &) {}) << QJsonObject() << true;
        QTest::newRow("status flags") << StatusChange([](DKWagonStatus &s) { s.parseStatusFlags(1); })
                                      << QJsonObject{{"status", 1}} << false;
        // Wire value 128 is bit 7 and packs to 16, so the diff holds the packed flag as well.
        QTest::newRow("e-stop flags") << StatusChange([](DKWagonStatus &s) { s.parseEstopStatusFlags(128); })
                                      << QJsonObject{{"estopStatus", 16}} << false;
        QTest::newRow("x of the actual position: the whole position")
            << StatusChange([](DKWagonStatus &s) { s.actualPosition.x = 1.5; })
            << QJsonObject{{"actualPosition", wagonStatusPose(1.5, 2, 3)}} << false;
        // x is 0 here and not the 4 of the filled record, because diffAndEquality sets it to 0
        // before the change runs. The changed phi brings the whole velocity into the diff.
        QTest::newRow("phi of the velocity")
            << StatusChange([](DKWagonStatus &s) { s.actualVelocity.phi = -6; })
            << QJsonObject{{"actualVelocity", wagonStatusPose(0, 5, -6)}} << false;
        QTest::newRow("y of the offset") << StatusChange([](DKWagonStatus &s) { s.wagonOffset.y = 0; })
                                         << QJsonObject{{"wagonOffset", wagonStatusPose(7, 0, 9)}} << false;
        QTest::newRow("battery") << StatusChange([](DKWagonStatus &s) { s.batteryVoltage = 50; })
                                 << QJsonObject{{"batteryVoltage", 50}} << false;
        QTest::newRow("version") << StatusChange([](DKWagonStatus &s) { s.version.clear(); })
                                 << QJsonObject{{"version", ""}} << false;
        QTest::newRow("playback name: both names, records equal")
            << StatusChange([](DKWagonStatus &s) { s.ownerPlaybackName = QStringLiteral("other"); })
            << QJsonObject{{"currentOwner", QJsonObject{{"clientName", "client"}, {"playbackName", "other"}}}}
            << true;
        QTest::newRow("client name") << StatusChange([](DKWagonStatus &s) {
            s.ownerClientName.clear();
        }) << QJsonObject{{"currentOwner", QJsonObject{{"clientName", ""}, {"playbackName", "playback"}}}}
                                     << true;
        QTest::newRow("following error") << StatusChange([](DKWagonStatus &s) { s.followingError = 0.75; })
                                         << QJsonObject{{"followingError", 0.75}} << false;
        QTest::newRow("pressure") << StatusChange([](DKWagonStatus &s) { s.pressure = 1; })
                                  << QJsonObject{{"pressure", 1}} << false;
        QTest::newRow("queue mode") << StatusChange([](DKWagonStatus &s) { s.queueMode = false; })
                                    << QJsonObject{{"queueMode", false}} << false;
        QTest::newRow("drive units, communication: not compared") << StatusChange([](DKWagonStatus &s) {
            s.driveUnits.clear();
            s.commLevel = 1;
            s.packetLoss = 0;
        }) << QJsonObject() << true;
        // 0.0 and -0.0 compare equal as numbers, so neither a diff entry nor an inequality may
        // come of it. A comparison by bits or by text would fail here.
        QTest::newRow("minus zero against zero") << StatusChange([](DKWagonStatus &s) {
            s.pressure = -0.0;
            s.actualVelocity.x = -0.0;
        }) << QJsonObject() << true;
    }

    // The diff holds the changed keys with this record's values; equality
    // leaves the owner, units and communication out.
    void diffAndEquality()
    {
        QFETCH(StatusChange, change);
        QFETCH(QJsonObject, diff);
        QFETCH(bool, equal);

        // Pressure and velocity x at +0, for the row that sets -0.
        DKWagonStatus previous = wagonStatusFilled();
        previous.pressure = 0.0;
        previous.actualVelocity.x = 0.0;
        DKWagonStatus current = previous;
        // Only the copy is changed, so the diff must show the values of the current record and not
        // those of the previous one.
        change(current);
        QCOMPARE(current.saveDiffToJson(previous), diff);
        QCOMPARE(current == previous, equal);
        // Checked in both directions and through operator!=, so the operators cannot drift apart
        // when a field is added to one of them.
        QCOMPARE(previous == current, equal);
        QCOMPARE(current != previous, !equal);
        QCOMPARE(current.saveDiffToJson(current), QJsonObject());
    }

    // One row for each floating-point field that the diff compares, with one component standing
    // for each position. The key is the single entry the diff may then contain.
    void nanDiffersEveryTime_data()
    {
        QTest::addColumn<StatusChange>("nan");
        QTest::addColumn<QString>("key");
        QTest::newRow("pressure") << StatusChange([](DKWagonStatus &s) { s.pressure = wagonStatusTestNaN; })
                                  << "pressure";
        QTest::newRow("battery") << StatusChange([](DKWagonStatus &s) {
            s.batteryVoltage = wagonStatusTestNaN;
        }) << "batteryVoltage";
        QTest::newRow("following error")
            << StatusChange([](DKWagonStatus &s) { s.followingError = wagonStatusTestNaN; })
            << "followingError";
        QTest::newRow("a position component")
            << StatusChange([](DKWagonStatus &s) { s.actualPosition.y = wagonStatusTestNaN; })
            << "actualPosition";
        QTest::newRow("a velocity component")
            << StatusChange([](DKWagonStatus &s) { s.actualVelocity.x = wagonStatusTestNaN; })
            << "actualVelocity";
        QTest::newRow("an offset component")
            << StatusChange([](DKWagonStatus &s) { s.wagonOffset.phi = wagonStatusTestNaN; })
            << "wagonOffset";
    }

    // A NaN field appears in every diff, against a copy and against the
    // record itself, and the record is equal to nothing, itself included.
    void nanDiffersEveryTime()
    {
        QFETCH(StatusChange, nan);
        QFETCH(QString, key);
        DKWagonStatus s = wagonStatusFilled();
        nan(s);
        const DKWagonStatus copy = s;
        // Only the keys are compared, so the test does not depend on how a NaN value is
        // represented in JSON. Exactly one key also shows that the untouched fields add nothing.
        QCOMPARE(s.saveDiffToJson(copy).keys(), QStringList{key});
        // Comparing a record with itself rules out a shortcut that returns early when both
        // addresses are the same; the self-comparison further down does this for operator==.
        QCOMPARE(s.saveDiffToJson(s).keys(), QStringList{key});
        QCOMPARE(s.saveDiffToJson(wagonStatusFilled()).keys(), QStringList{key});
        // The same key has to appear when NaN is on the previous side only, where the saved value
        // is an ordinary number.
        QCOMPARE(wagonStatusFilled().saveDiffToJson(s).keys(), QStringList{key});
        QVERIFY(!(s == copy));
        QVERIFY(!(s == s));
        QVERIFY(!(s == wagonStatusFilled()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(WagonStatusTest)
#include "tst_wagonstatus.moc"
