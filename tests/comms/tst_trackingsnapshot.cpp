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

QList<int> kinesysIds(const QByteArray &packet)
{
    QList<int> ids;
    for (int at = Kinesys::HeaderSize; at + Kinesys::RecordSize <= packet.size(); at += Kinesys::RecordSize)
        ids << qFromBigEndian<quint16>(packet.constData() + at);
    return ids;
}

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
        x->setOffset(100);
        x->move(4000, 500, 200, 200, 0, false);
        MotionControl::Current record;
        record.position = 1500;
        record.speed = 250;
        record.accel = -200;
        x->motionUpdated(record);
        axes.at(Axis::Rotate)->move(9000, 100, 100, 100, 0, false);
        record = MotionControl::Current();
        record.position = 9000;
        axes.at(Axis::Rotate)->motionUpdated(record);
        record.position = 12345;
        axes.at(Axis::Circuit)->motionUpdated(record);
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
        QCOMPARE(object.position[Axis::Y], 0.0);

        // As the second construct of the list it is tracker 1002, turned a
        // quarter about z.
        TrackingSnapshot snapshot;
        snapshot.constructs << object;
        PosiStageNet psn(nullptr, nullptr);
        PsnDecoder decoder;
        QVERIFY(decoder.decode(psn.dataPackets(snapshot).value(0)));
        const PsnDecoder::Tracker tracker = decoder.trackers().value(1002);
        QVERIFY(tracker.hasOri && tracker.hasTarget);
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
        show.addScenicObject(false);
        ScenicObject *third = show.addScenicObject(true);
        wall->setSetting(ScenicObject::PositionX, 1500, false);
        wall->setSetting(ScenicObject::RotationZ, 9000, false);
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
        if (!TrackingShow::setMediaOutput(first, true) || !TrackingShow::setMediaOutput(second, true))
            QSKIP("constructs carry no media output setting yet");
        const QList<Axis *> axes = second->axes();
        TrackingShow::setValues(axes.at(Axis::Rotate), 9000, 0);
        TrackingShow::setValues(axes.at(Axis::Z), 3000, 150, 10);
        show.addScenicObject(true);

        PosiStageNet psn(show.items(), nullptr);
        PsnDecoder decoder;
        QVERIFY(decoder.decode(psn.dataPackets().value(0)));
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{1, 2, 1001, 1002, 10001}));
        const PsnDecoder::Tracker tracker = decoder.trackers().value(1002);
        QCOMPARE(tracker.ori.z, float(M_PI / 2));
        QCOMPARE(tracker.pos.z, 3.0f);
        QCOMPARE(tracker.speed.z, 0.15f);
        QCOMPARE(decoder.trackers().value(1).pos.y, 2.5f);

        // Kinesys: devices 1 and 2 and construct 1.
        QVERIFY(TrackingShow::setMediaOutput(second, false));
        first->setStatusLevel(Utils::StatusError);
        Kinesys kinesys(show.items(), nullptr);
        const QList<QByteArray> packets = kinesys.writePackets();
        QCOMPARE(packets.size(), 1);
        const QByteArray &packet = packets.first();
        QCOMPARE(packet.size(), 120);
        QCOMPARE(int(quint8(packet.at(20))), 9);
        QCOMPARE(kinesysIds(packet), (QList<int>{102, 202, 10100, 10101, 10102, 10103, 10104, 10105, 10106}));
        QCOMPARE(int(packet.at(Kinesys::HeaderSize + 2 * Kinesys::RecordSize + 9)), 1); // construct in error
    }
};

QTEST_GUILESS_MAIN(TrackingSnapshotTest)
#include "tst_trackingsnapshot.moc"
