// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "motion/scenicobject.h"
#include "show/showdata.h"

// Groups and scenic objects across a back-end show and its front-end mirror,
// wired command for command and delta for delta as by the show server.
// Devices get no drive link (driver factory seam), so nothing opens a
// socket; the back end's drive status is handed to its devices by hand.
class MotionObjectsMirrorTest : public QObject
{
    Q_OBJECT

    static MotionModbus::StatusData driveStatus(qint32 position, qint32 load)
    {
        MotionModbus::StatusData status;
        status.position = position;
        status.load = load;
        return status;
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    // Settings and membership asked for by the mirror are applied by the back
    // end and echoed; the supervision's status reaches the mirror in the
    // delta, and the back end's stop is logged.
    void groupSettingsMembershipAndStatus()
    {
        MirrorPair pair;
        pair.connectMirror();
        Items *back = pair.backEnd()->items();
        Items *mirror = pair.mirror()->items();
        QSignalSpy log(pair.backEnd(), qOverload<QString, QString, QString>(&ShowData::log));
        Device *d1 = back->addDevice(false);
        Device *d2 = back->addDevice(false);
        mirror->addGroup(true);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->groups()->size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->devices()->size(), 2, 5000);
        Group *mg = mirror->groups()->first();
        Group *bg = back->findGroup(mg->uuid());
        QVERIFY(bg);

        mg->setTolerance(50, true);
        mg->setBlockActive(true, true);
        mg->setName("Truss line", true);
        QVERIFY(mg->addDevice(mirror->findDevice(d1->uuid()), true));
        QVERIFY(mg->addDevice(mirror->findDevice(d2->uuid()), true));
        QCOMPARE(mg->tolerance(), 100.0); // only asked for
        QTRY_COMPARE_WITH_TIMEOUT(mg->devices().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mg->toJson(), bg->toJson(), 5000);
        QCOMPARE(bg->tolerance(), 50.0);
        QVERIFY(mg->isBlockActive());
        QCOMPARE(mg->name(), QStringLiteral("Truss line"));

        d1->modbusStatusUpdated(driveStatus(100, 7));
        d2->modbusStatusUpdated(driveStatus(300, 8));
        QCOMPARE(bg->delta(), 200.0);
        QTRY_COMPARE_WITH_TIMEOUT(mg->delta(), 200.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mg->load(), 15.0, 5000);
        QCOMPARE(mg->position(), 200.0);
        QCOMPARE(mg->statusLevel(), int(Utils::StatusOK));
        QCOMPARE(mg->info(), QStringLiteral("OK"));
        bool logged = false;
        for (const QList<QVariant> &line : log)
            logged |= line.at(0).toString() == "Group: Truss line" &&
                      line.at(2).toString() == "Supervision Stop: spread 200 over tolerance 50";
        QVERIFY(logged);

        // The mirror's members leave through the back end too.
        mg->removeDevice(mirror->findDevice(d1->uuid()), true);
        QTRY_COMPARE_WITH_TIMEOUT(mg->devices().size(), 1, 5000);
        QCOMPARE(bg->devices(), QList<Device *>{d2});
    }

    // A mirror edit reaches the back end and comes back; a back-end change
    // reaches the mirror; a back-end settings command that arrives while the
    // mirror's own edit is held (500 ms) is ignored by that mirror.
    void scenicSettingsAndPendingEdit()
    {
        MirrorPair pair;
        pair.connectMirror();
        ScenicObject *bs = pair.backEnd()->items()->addScenicObject(false);
        QTRY_VERIFY_WITH_TIMEOUT(pair.mirror()->items()->findScenicObject(bs->uuid()), 5000);
        ScenicObject *ms = pair.mirror()->items()->findScenicObject(bs->uuid());

        bs->setSetting(ScenicObject::PositionY, 777.0, false);
        QTRY_COMPARE_WITH_TIMEOUT(ms->locationY(), 777.0, 5000);
        ms->setSetting(ScenicObject::PositionX, 1500.0, true);
        QCOMPARE(ms->locationX(), 1500.0);
        QTRY_COMPARE_WITH_TIMEOUT(bs->locationX(), 1500.0, 5000);

        // A back-end broadcast handed over right after an edit, before the
        // edit went out: the edited name stays, other settings follow.
        ms->setSetting(ScenicObject::Name, "Edited", true);
        QJsonObject fromBack = bs->toJson(nullptr);
        fromBack.insert("positiony", -5.0);
        pair.mirror()->processMessageFromRemote("scenicobject-set-settings", fromBack, QString());
        QCOMPARE(ms->getSetting(ScenicObject::Name).toString(), QStringLiteral("Edited"));
        QCOMPARE(ms->locationY(), -5.0);
        QTRY_COMPARE_WITH_TIMEOUT(bs->getSetting(ScenicObject::Name).toString(), QStringLiteral("Edited"),
                                  5000);
        QTest::qWait(600); // the back end's own broadcast of the edit settles

        // Sent: a broadcast applies to every setting again.
        fromBack = bs->toJson(nullptr);
        fromBack.insert("name", "Renamed");
        pair.mirror()->processMessageFromRemote("scenicobject-set-settings", fromBack, QString());
        QCOMPARE(ms->getSetting(ScenicObject::Name).toString(), QStringLiteral("Renamed"));
    }

    void trackingReachesMirror_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QVector<double>>("tracked");
        QTest::newRow("as reported") << false << QVector<double>{10, 20, 30, 40, 50, 60};
        QTest::newRow("topic-flip-yz") << true << QVector<double>{10, 30, 20, 40, 60, -50};
    }

    // An IO cell's tracking report moves the back end's object whose topic
    // names the cell; the offset reaches the mirror in the status delta.
    void trackingReachesMirror()
    {
        QFETCH(bool, flip);
        QFETCH(QVector<double>, tracked);

        MirrorPair pair;
        pair.connectMirror();
        Items *back = pair.backEnd()->items();
        IO *io = back->appendIo(new IO(back, "Tracker", false, "127.0.13.90", 512, QString()));
        const QUuid cell = QUuid::createUuid();
        ScenicObject *bs = back->addScenicObject(false);
        bs->setSetting(ScenicObject::Topic, Utils::uuidToText(cell), false);
        bs->setSetting(ScenicObject::TopicFlipYz, flip, false);
        bs->setSetting(ScenicObject::RotationZ, 1000.0, false);
        QTRY_VERIFY_WITH_TIMEOUT(pair.mirror()->items()->findScenicObject(bs->uuid()), 5000);
        ScenicObject *ms = pair.mirror()->items()->findScenicObject(bs->uuid());
        QTRY_VERIFY_WITH_TIMEOUT(ms->topicFlipYz() == flip && ms->locationR() == 1000.0, 5000);

        emit io->cellTrackingDataUpdate(QUuid::createUuid(), IO::TrackingData{1, 1, 1, 1, 1, 1});
        emit io->cellTrackingDataUpdate(cell, IO::TrackingData{10, 20, 30, 40, 50, 60});
        QTRY_COMPARE_WITH_TIMEOUT(ms->locationX(), tracked[0], 5000);
        const QVector<double> location{ms->locationX(), ms->locationY(), ms->locationZ(),
                                       ms->locationP(), ms->locationT(), ms->locationR()};
        QCOMPARE(location, (QVector<double>{tracked[0], tracked[1], tracked[2], tracked[3], tracked[4],
                                            tracked[5] + 1000.0}));
    }
};

QTEST_GUILESS_MAIN(MotionObjectsMirrorTest)
#include "tst_motionobjects_mirror.moc"
