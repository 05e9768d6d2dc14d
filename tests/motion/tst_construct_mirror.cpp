// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/link.h"
#include "show/showdata.h"

// Constructs and their links across a back-end show and its front-end
// mirror, wired as by the show server: the mirror's requests come back as
// the back end's commands, the link and construct status through the 100 ms
// delta. Devices get no drive link (driver factory seam).
class ConstructMirrorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    void linksAndStatusReachTheMirror()
    {
        MirrorPair pair;
        pair.connectMirror();
        Items *back = pair.backEnd()->items();
        Items *mirror = pair.mirror()->items();
        Device *device = back->addDevice(false);
        Construct *bc = back->addConstruct(false);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->findConstruct(bc->uuid()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->findDevice(device->uuid()), 5000);
        Construct *mc = mirror->findConstruct(bc->uuid());

        // Asked for by the mirror, made by the back end, echoed under the
        // back end's uuid.
        QVERIFY(mc->addNewLink(true));
        QVERIFY(mc->links().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(mc->links().size(), 1, 5000);
        QCOMPARE(bc->links().size(), 1);
        Link *bl = bc->links().at(0);
        Link *ml = mc->links().at(0);
        QCOMPARE(ml->uuid(), bl->uuid());
        QVERIFY(pair.commandsToBackEnd().contains("construct-add-link"));

        mc->setLinkMotion(ml, mirror->findDevice(device->uuid()), true);
        QTRY_COMPARE_WITH_TIMEOUT(bl->motionDevice(), device, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ml->motionDevice(), mirror->findDevice(device->uuid()), 5000);

        // The device goes offline: DEVICE ERROR on the link, LINK ERROR on
        // the construct, on both sides.
        device->deviceIsOffline();
        QVERIFY(bl->flags() & Link::DeviceError);
        QTRY_COMPARE_WITH_TIMEOUT(ml->statusText(), QStringLiteral("DEVICE ERROR"), 5000);
        QCOMPARE(ml->statusLevel(), int(Utils::StatusError));
        QTRY_VERIFY_WITH_TIMEOUT(mc->statusText().contains("LINK ERROR"), 5000);
        QCOMPARE(mc->statusLevel(), bc->statusLevel());

        // A copy asked for by the mirror: the same link uuids on both sides.
        mirror->copyConstruct(mc, true);
        QTRY_COMPARE_WITH_TIMEOUT(back->constructs()->size(), 2, 5000);
        Construct *backCopy = back->constructs()->last();
        QTRY_VERIFY_WITH_TIMEOUT(mirror->findConstruct(backCopy->uuid()) &&
                                     mirror->findConstruct(backCopy->uuid())->links().size() == 1,
                                 5000);
        QCOMPARE(mirror->findConstruct(backCopy->uuid())->links().at(0)->uuid(),
                 backCopy->links().at(0)->uuid());
        QVERIFY(backCopy->links().at(0)->uuid() != bl->uuid());

        // Settings asked for by the mirror come back as one batch.
        pair.clearRecord();
        mc->setSetting(Construct::PositionZ, 2500, true);
        mc->setSetting(Construct::Plumb, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(bc->getSetting(Construct::PositionZ).toDouble(), 2500.0, 5000);
        QCOMPARE(bc->getSetting(Construct::Plumb).toBool(), false);
        QCOMPARE(pair.commandsToBackEnd().count("construct-set-settings"), 1);
    }
};

QTEST_GUILESS_MAIN(ConstructMirrorTest)
#include "tst_construct_mirror.moc"
