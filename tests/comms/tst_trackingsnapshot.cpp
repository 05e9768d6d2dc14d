/*
 * Builds small shows, copies them into a TrackingSnapshot and checks either the copied fields or
 * the packets that PosiStageNet and Kinesys write from them. PosiStageNet packets are read back
 * through PsnDecoder, where the tracker id tells the kind of object and its place in its list;
 * Kinesys packets are read by byte offset. Shows hold lengths in thousandths of the decoded unit
 * and angles in hundredths of a degree, which the decoder returns as radians. The last test fills
 * one snapshot twice and compares it with a new one, so it depends on both being collected from an
 * unchanged show.
 */
#include <QtTest>

#include "comms/kinesys.h"
#include "comms/posistagenet.h"
#include "comms/trackingsnapshot.h"
#include "core/utils.h"
#include "framework/trackingshow.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/scenicobject.h"
#include "platform/psn/psndecoder.h"

#include <QtEndian>

#include <cmath>

// The copy of a show for the tracking sender: which objects join, in which
// slots their values land, and the packets a show of devices, constructs
// and scenic objects gives.
namespace {

// Reads the big-endian 16-bit id that opens each record after the header. The loop condition asks
// for a whole record, so a cut-off one at the end is left out and nothing is read past the packet.
QList<int> kinesysIds(const QByteArray &packet)
{
    QList<int> ids;
    for (int at = Kinesys::HeaderSize; at + Kinesys::RecordSize <= packet.size(); at += Kinesys::RecordSize)
        ids << qFromBigEndian<quint16>(packet.constData() + at);
    return ids;
}

// The fields of two lists of objects that differ, as text; empty when equal.
QString differences(const QVector<TrackingSnapshot::Object> &a, const QVector<TrackingSnapshot::Object> &b)
{
    // Comes first because the loop indexes both lists by the size of a.
    if (a.size() != b.size())
        return QStringLiteral("%1 objects against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        const TrackingSnapshot::Object &x = a.at(i);
        const TrackingSnapshot::Object &y = b.at(i);
        bool same = x.listPosition == y.listPosition && x.name == y.name && x.statusLevel == y.statusLevel;
        // Covers the seven value slots of an object. Exact comparison of the numbers is right
        // here, since both sides are copied from the same source values and no rounding lies
        // between them.
        for (int k = 0; k < 7; ++k)
            same = same && x.position[k] == y.position[k] && x.speed[k] == y.speed[k] &&
                   x.accel[k] == y.accel[k] && x.target[k] == y.target[k];
        if (!same)
            return QStringLiteral("object %1 (list position %2 against %3)")
                .arg(i)
                .arg(x.listPosition)
                .arg(y.listPosition);
    }
    return QString();
}

// The cases of the refill test. They travel through the data table as int, which spares the enum a
// metatype declaration.
enum Change { Nothing, ValuesMove, DevicesLeave, ObjectsJoin };

} // namespace

class TrackingSnapshotTest : public QObject
{
    Q_OBJECT
private slots:
    // A back-end construct: every axis's live values in its slot, and the
    // target of the last move in the same frame as the position.
    void constructAxesFillTheirSlots()
    {
        TrackingShow show(false);
        show.addConstruct(false);
        Construct *construct = show.addConstruct(false);
        construct->setStatusLevel(Utils::StatusOK);
        const QList<Axis *> axes = construct->axes();
        for (Axis *axis : axes)
            axis->setSetting(Axis::Active, true, false);

        Axis *x = axes.at(Axis::X);
        // The offset is added to both the live position and the move's target: 1500 + 100 gives
        // 1600 and 4000 + 100 gives 4100. Without an offset, a target left in the other frame
        // would go unnoticed.
        x->setOffset(100);
        x->move(4000, 500, 200, 200, 0, false);
        MotionControl::Current record;
        record.position = 1500;
        record.speed = 250;
        record.accel = -200;
        x->motionUpdated(record);
        axes.at(Axis::Rotate)->move(9000, 100, 100, 100, 0, false);
        // Starts from an empty record, so that the speed 250 and acceleration -200 of the X axis
        // do not carry over to Rotate.
        record = MotionControl::Current();
        record.position = 9000;
        axes.at(Axis::Rotate)->motionUpdated(record);
        record.position = 12345;
        axes.at(Axis::Circuit)->motionUpdated(record);
        // Changed after the motion updates and just before the copy, which must show this status
        // and not the OK set at the start.
        construct->setStatusLevel(Utils::StatusWarning);

        const TrackingSnapshot::Object object = TrackingSnapshot::constructObject(*construct, 2, true);
        QCOMPARE(object.listPosition, 2);
        QCOMPARE(object.name, construct->getSetting(0).toString());
        QCOMPARE(object.statusLevel, int(Utils::StatusWarning));
        QCOMPARE(object.position[Axis::X], 1600.0);
        QCOMPARE(object.speed[Axis::X], 250.0);
        QCOMPARE(object.accel[Axis::X], -200.0);
        QCOMPARE(object.target[Axis::X], 4100.0);
        QCOMPARE(object.position[Axis::Rotate], 9000.0);
        QCOMPARE(object.target[Axis::Rotate], 9000.0);
        QCOMPARE(object.position[Axis::Circuit], 12345.0);
        // Y was made active but never moved or updated, so its slot must stay at zero and take
        // nothing from its neighbours.
        QCOMPARE(object.position[Axis::Y], 0.0);

        // As the second construct of the list it is tracker 1002, turned a
        // quarter about z.
        TrackingSnapshot snapshot;
        snapshot.constructs << object;
        // Has no show of its own; the snapshot is handed to dataPackets instead.
        PosiStageNet psn(nullptr, nullptr);
        PsnDecoder decoder;
        QVERIFY(decoder.decode(psn.dataPackets(snapshot).value(0)));
        // Constructs are numbered from 1000, so list position 2 gives 1002.
        const PsnDecoder::Tracker tracker = decoder.trackers().value(1002);
        QVERIFY(tracker.hasOri && tracker.hasTarget);
        // 9000 hundredths of a degree are 90 degrees, or half of pi.
        QCOMPARE(tracker.ori.z, float(M_PI / 2));
        QCOMPARE(tracker.pos.x, 1.6f);
        QCOMPARE(tracker.target.x, 4.1f);
    }

    // Scenic objects join by their media output with their world location;
    // constructs without media output are counted but not sent.
    void scenicObjectsAndCountedLists()
    {
        TrackingShow show;
        show.addConstruct(false);
        show.addConstruct(false);
        ScenicObject *wall = show.addScenicObject(true, QStringLiteral("Wall"));
        // Has no media output but still takes list position 2, so the next object is number 3
        // although only two are sent.
        show.addScenicObject(false);
        ScenicObject *third = show.addScenicObject(true);
        wall->setSetting(ScenicObject::PositionX, 1500, false);
        wall->setSetting(ScenicObject::RotationZ, 9000, false);
        // The tracked position adds to the set one: x is 1500 + 500 = 2000, sent as 2.0, and z is
        // 0 - 250, sent as -0.25.
        wall->setTrackedPosition(500, 0, -250, 0, 0, 0);
        third->setSetting(ScenicObject::PositionY, 3000, false);

        const TrackingSnapshot snapshot = TrackingSnapshot::collect(show.items(), true);
        QVERIFY(snapshot.devices.isEmpty());
        QVERIFY(snapshot.constructs.isEmpty());
        QCOMPARE(snapshot.scenicObjects.size(), 2);
        QCOMPARE(snapshot.scenicObjects.at(0).name, QStringLiteral("Wall"));
        QCOMPARE(snapshot.scenicObjects.at(1).listPosition, 3);

        // INFO names the trackers of the DATA that follows.
        PosiStageNet psn(show.items(), nullptr);
        PsnDecoder decoder;
        // Decoded before the data by the same decoder, which keeps the names; the check for Wall
        // further down relies on this order.
        QVERIFY(decoder.decode(psn.infoPackets("Desk").value(0)));
        const QList<QByteArray> data = psn.dataPackets();
        QCOMPARE(data.size(), 1);
        QVERIFY(decoder.decode(data.first()));
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{10001, 10003}));
        const PsnDecoder::Tracker first = decoder.trackers().value(10001);
        QCOMPARE(first.pos.x, 2.0f);
        QCOMPARE(first.pos.z, -0.25f);
        QCOMPARE(first.ori.z, float(M_PI / 2));
        QCOMPARE(first.speed.x, 0.0f);
        QCOMPARE(decoder.trackers().value(10003).pos.y, 3.0f);
        QCOMPARE(first.name, QStringLiteral("Wall"));

        // A scenic object switched off leaves the next send.
        wall->setSetting(ScenicObject::MediaOutput, false, false);
        // Calling dataPackets without a snapshot reads the show anew, so the change counts at
        // once. The decoder lists just the trackers of the latest data packet, so 10001 must be
        // gone.
        QVERIFY(decoder.decode(psn.dataPackets().value(0)));
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{10003}));
    }

    // A whole show through both writers: devices, constructs and scenic
    // objects, each counted in its own list.
    void showGivesEveryKind()
    {
        TrackingShow show;
        TrackingShow::setValues(show.addDevice(true), 2500, 300);
        TrackingShow::setValues(show.addDevice(true), -10, 0);
        show.addDevice(false);
        Construct *first = show.addConstruct(false);
        Construct *second = show.addConstruct(false);
        // Where the setting cannot be switched on, the skip ends the whole test, including the
        // Kinesys part below.
        if (!TrackingShow::setMediaOutput(first, true) || !TrackingShow::setMediaOutput(second, true))
            QSKIP("constructs carry no media output setting yet");
        const QList<Axis *> axes = second->axes();
        TrackingShow::setValues(axes.at(Axis::Rotate), 9000, 0);
        TrackingShow::setValues(axes.at(Axis::Z), 3000, 150, 10);
        show.addScenicObject(true);

        PosiStageNet psn(show.items(), nullptr);
        PsnDecoder decoder;
        QVERIFY(decoder.decode(psn.dataPackets().value(0)));
        // Each kind has its own number range: devices count from 1, constructs from 1001 and
        // scenic objects from 10001. The third device has no output and so no tracker.
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{1, 2, 1001, 1002, 10001}));
        const PsnDecoder::Tracker tracker = decoder.trackers().value(1002);
        QCOMPARE(tracker.ori.z, float(M_PI / 2));
        QCOMPARE(tracker.pos.z, 3.0f);
        QCOMPARE(tracker.speed.z, 0.15f);
        // A device's single position comes out as y: 2500 becomes 2.5.
        QCOMPARE(decoder.trackers().value(1).pos.y, 2.5f);

        // Kinesys: devices 1 and 2 and construct 1.
        QVERIFY(TrackingShow::setMediaOutput(second, false));
        first->setStatusLevel(Utils::StatusError);
        Kinesys kinesys(show.items(), nullptr);
        const QList<QByteArray> packets = kinesys.writePackets();
        QCOMPARE(packets.size(), 1);
        const QByteArray &packet = packets.first();
        QCOMPARE(packet.size(), 120);
        // Byte 20 holds the number of records: two devices plus seven axes of one construct make
        // 9. The scenic object adds none.
        QCOMPARE(int(quint8(packet.at(20))), 9);
        // Device n has the id n * 100 + 2, so 102 and 202. A construct has one id for each axis,
        // here 10100 plus the axis index 0 to 6.
        QCOMPARE(kinesysIds(packet), (QList<int>{102, 202, 10100, 10101, 10102, 10103, 10104, 10105, 10106}));
        // Steps over the header and the two device records to byte 9 of the construct's first
        // record.
        QCOMPARE(int(packet.at(Kinesys::HeaderSize + 2 * Kinesys::RecordSize + 9)), 1); // construct in error
    }

    // A snapshot kept from send to send and refilled (first with names,
    // then without) holds exactly what a fresh copy holds: nothing left of
    // the last fill, no stale name, the current values.
    void refilledSnapshotEqualsFreshCopy_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("nothing changes") << int(Nothing);
        QTest::newRow("values move") << int(ValuesMove);
        QTest::newRow("devices leave the output") << int(DevicesLeave);
        QTest::newRow("objects join") << int(ObjectsJoin);
    }
    void refilledSnapshotEqualsFreshCopy()
    {
        QFETCH(int, change);
        TrackingShow show;
        Device *first = show.addDevice(true, QStringLiteral("Hoist A"));
        Device *second = show.addDevice(true, QStringLiteral("Hoist B"));
        show.addDevice(false);
        TrackingShow::setValues(first, 1200, 100, 20);
        TrackingShow::setValues(second, -300, 0);
        Construct *construct = show.addConstruct(true);
        // Unlike the test above, this one goes on without construct output; the expected count is
        // then 0 and the other lists are still compared.
        const bool constructsOut = TrackingShow::setMediaOutput(construct, true);
        TrackingShow::setValues(construct->axes().at(Axis::Z), 2500, 50, 5, 10);
        show.addScenicObject(true, QStringLiteral("Wall"))->setTrackedPosition(100, 200, 300, 0, 0, 0);

        TrackingSnapshot kept;
        // This first fill takes the names, so that the second, without them, has something old to
        // clear.
        TrackingSnapshot::collect(show.items(), true, kept);
        QCOMPARE(kept.devices.size(), 2);
        QCOMPARE(kept.devices.at(1).name, QStringLiteral("Hoist B"));
        QCOMPARE(kept.constructs.size(), constructsOut ? 1 : 0);
        QCOMPARE(kept.scenicObjects.size(), 1);

        switch (change) {
        case ValuesMove:
            TrackingShow::setValues(first, 1800, -100, 5);
            TrackingShow::setValues(construct->axes().at(Axis::Z), 2000, 0, 0, 10);
            break;
        case DevicesLeave:
            // Both devices go, so the refilled list must shrink to nothing and not just overwrite
            // its first entries.
            first->setSetting(Device::MediaOutput, false, false);
            second->setSetting(Device::MediaOutput, false, false);
            break;
        case ObjectsJoin:
            // The new device is added after the others, so entry 0 is still the first device when
            // its position is checked at the end.
            TrackingShow::setValues(show.addDevice(true), 42, 1);
            show.addScenicObject(true);
            break;
        default:
            break;
        }
        TrackingSnapshot::collect(show.items(), false, kept);
        // Collected with the same names flag and with no change to the show in between; otherwise
        // the two could differ for reasons other than leftovers.
        const TrackingSnapshot fresh = TrackingSnapshot::collect(show.items(), false);
        QVERIFY2(differences(kept.devices, fresh.devices).isEmpty(),
                 qPrintable(differences(kept.devices, fresh.devices)));
        QVERIFY2(differences(kept.constructs, fresh.constructs).isEmpty(),
                 qPrintable(differences(kept.constructs, fresh.constructs)));
        QVERIFY2(differences(kept.scenicObjects, fresh.scenicObjects).isEmpty(),
                 qPrintable(differences(kept.scenicObjects, fresh.scenicObjects)));
        // With no devices left there is no entry 0 to read, so this case checks for an empty list.
        // In the others, slot 0 of the first entry must hold the device's current position, for
        // example 1800 after the values move.
        if (change == DevicesLeave)
            QVERIFY(kept.devices.isEmpty());
        else
            QCOMPARE(kept.devices.at(0).position[0], first->position());
    }
};

QTEST_GUILESS_MAIN(TrackingSnapshotTest)
#include "tst_trackingsnapshot.moc"
