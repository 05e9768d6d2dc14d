// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

// Tree cues, time-cue stores and timelines across a back-end show and its
// front-end mirror, wired command for command and delta for delta as by the
// show server: after each scripted sequence the mirror's containers equal
// the back end's. Devices get no drive link and every address is on
// loopback, so nothing opens a socket.
namespace {

// Keys of the saved show that the comparison looks at; differences in its other parts do not
// count.
const QStringList kCueParts{"simple_cue", "time_cue", "time_line"};

// The back end's items that targets point at.
struct Objects
{
    // These belong to the back end. The mirror has objects of its own with the same uuids, so
    // tests working on the mirror look them up there instead of using these pointers.
    Device *device;
    Construct *construct;
    IO *io;
    // Made up here and not registered with the IO; targets just carry it as the id of the output.
    QUuid output = QUuid::createUuid();
};

// Every address is a loopback one, and the device and IO are added without any link to real
// hardware.
Objects addObjects(ShowData *show)
{
    Items *items = show->items();
    Objects o;
    o.device = items->appendDevice(new Device(items, QStringLiteral("Hoist 1"), false, show->showSettings(),
                                              QStringLiteral("127.0.17.31"), 502, QString()));
    o.construct = items->addConstruct(false);
    o.io = items->appendIo(
        new IO(items, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.32"), 502, QString()));
    return o;
}

// A key missing from the saved show is left out of the result, so a part that both sides lack
// compares as equal.
QJsonObject cueParts(ShowData *show)
{
    const QJsonObject all = show->toJson();
    QJsonObject parts;
    for (const QString &key : kCueParts)
        parts.insert(key, all.value(key));
    return parts;
}

// Run-time state is compared next to the saved parts, so a mirror with the right cues but the
// wrong status is still caught.
QJsonObject cueStatus(ShowData *show)
{
    return QJsonObject{{"simplecue", show->simpleCue()->statusJson(true)},
                       {"timecue", show->timeCue()->statusJson(true)},
                       {"timeline", show->timeLine()->statusJson(true)}};
}

// Waits until the mirror's cue parts equal the back end's.
bool converged(MirrorPair &pair)
{
    // Each round lets queued events run for up to 20 ms, passes the status on and then compares.
    // The first equal round ends the wait; ten seconds without one is a failure.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pair.syncStatus();
        if (cueParts(pair.mirror()) == cueParts(pair.backEnd()) &&
            cueStatus(pair.mirror()) == cueStatus(pair.backEnd()))
            return true;
    }
    // Prints both sides on a timeout, since the caller's QVERIFY would only report false.
    qWarning() << "back end" << cueParts(pair.backEnd());
    qWarning() << "mirror" << cueParts(pair.mirror());
    return false;
}

} // namespace

// Each test drives one side and then waits in converged(). Calls on the mirror pass true, which
// sends a command to the back end; direct changes on the back end pass false.
class CueMirrorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    Objects m_objects;

    ShowData *back() const { return m_pair->backEnd(); }
    ShowData *mirror() const { return m_pair->mirror(); }

private slots:
    // Held for the whole run and released once at the end, not per test.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair = MirrorPair::create(MirrorPair::TimeModule | MirrorPair::LogicModule, false);
        // Added before the mirror connects, so the mirror already knows these objects when a test
        // looks them up by uuid.
        m_objects = addObjects(back());
        m_pair->connectMirror();
    }
    void cleanup() { m_pair.reset(); }

    void treeSequence()
    {
        SimpleCue *cues = mirror()->simpleCue();
        // The mirror's own list grows only when the back end's reply arrives, so the count is
        // waited for before topCueAt(0) is used.
        cues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(cues->cueCount(), 1, 5000);
        Cue *top = cues->topCueAt(0);
        cues->addCue(true, top);
        cues->addCue(true, top);
        QTRY_COMPARE_WITH_TIMEOUT(top->childCount(), 2, 5000);
        Cue *child = top->childAt(0);
        Device *device = mirror()->items()->findDevice(m_objects.device->uuid());
        Construct *construct = mirror()->items()->findConstruct(m_objects.construct->uuid());
        IO *io = mirror()->items()->findIo(m_objects.io->getUuid());
        QVERIFY(device && construct && io);
        child->setDeviceTargetValue(device, Target::Position, 1200, true);
        child->setAxisTargetValue(construct, Axis::Z, Target::Speed, 80, true);
        child->setIoTriggerMode(io, m_objects.output, IO::Pulse, true);
        child->setIoTargetValue(io, m_objects.output, Target::PulseTimer, 500, true);
        child->setLoop(top, 2, true);
        child->setTime("3.5", true);
        // Four target calls give three targets: device, axis and IO. The trigger mode and the
        // pulse timer concern the same output and share one.
        QTRY_COMPARE_WITH_TIMEOUT(child->targetCount(), 3, 5000);
        cues->copyCue(child, true);
        cues->copyCueTree(top, nullptr, true);
        // The top cue with two children makes 3, and copying the child adds a fourth in the same
        // tree. Copying that tree doubles it to 8.
        QTRY_COMPARE_WITH_TIMEOUT(cues->cueCount(), 8, 5000);
        cues->removeCue(top->childAt(1), true);
        top->setCheckpoint(true, true);
        QVERIFY(converged(*m_pair));
        QCOMPARE(back()->simpleCue()->cueCount(), 7);
        // The checkpoint was the last change made, so no other command may follow it from the
        // mirror.
        QCOMPARE(m_pair->toBackEnd().last().command, QStringLiteral("simplecue-set-checkpoint"));
    }

    void storeSequence()
    {
        TimeCue *timeCue = mirror()->timeCue();
        timeCue->addNewStore(true);
        timeCue->addNewStore(true);
        QTRY_COMPARE_WITH_TIMEOUT(timeCue->storeCount(), 2, 5000);
        // The second store is the one worked on. Once the first is removed at the end, it moves to
        // index 0, where the checks look for it.
        TimeCue::TimeCueStore *store = timeCue->stores().at(1);
        for (int i = 0; i < 3; ++i)
            timeCue->addCue(store, true);
        QTRY_COMPARE_WITH_TIMEOUT(store->cues.size(), 3, 5000);
        store->cues.at(0)->setTime("40", true);
        store->cues.at(1)->setTime("10", true);
        store->cues.at(2)->setTime("25", true);
        store->cues.at(0)->setDeviceTargetValue(mirror()->items()->findDevice(m_objects.device->uuid()),
                                                Target::Position, 300, true);
        timeCue->copyCue(store, store->cues.at(0), true);
        // The times are 40, 10 and 25, and the copy has time 0, so sorting puts the copy first.
        timeCue->sortStore(store, true);
        timeCue->loadStore(store, true);
        timeCue->setStoreName(timeCue->stores().at(0), "Intro", true);
        // The store just renamed is removed again, so the loaded state must stay with the other
        // store when its index changes.
        timeCue->removeStore(timeCue->stores().at(0), true);
        QVERIFY(converged(*m_pair));
        QCOMPARE(back()->timeCue()->stores().at(0)->state, Utils::StoreLoaded);
        QCOMPARE(timeCue->stores().at(0)->state, Utils::StoreLoaded);
        QCOMPARE(back()->timeCue()->stores().at(0)->cues.first()->timeMs(), qint64(0)); // the copy
    }

    void timelineSequence()
    {
        TimeLine *timeLine = mirror()->timeLine();
        timeLine->addNewStore(true);
        QTRY_COMPARE_WITH_TIMEOUT(timeLine->storeCount(), 1, 5000);
        TimeLine::TimeLineStore *store = timeLine->stores().at(0);
        timeLine->setStoreLine(store, {m_objects.construct->uuid(), Axis::X, 1}, true);
        // Points built by the editor and sent out of time order.
        for (const char *time : {"30", "10", "20", "5", "15"}) {
            // Declared before the point, so the list outlives the cue that refers to it. The point
            // itself ends with each round, so the cues in the store are separate objects.
            QList<Cue *> scratch;
            Cue point(nullptr, QStringLiteral("P %1").arg(time), Cue::TimeLineKind, &scratch, nullptr,
                      nullptr, QString());
            // Passing false keeps the change local; the time travels with the point in
            // insertCue().
            point.setTime(time, false);
            timeLine->insertCue(store, &point, true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(store->cues.size(), 5, 5000);
        // Sorted by time, the points are now 5, 10, 15, 20 and 30, so this is "P 5".
        Cue *first = store->cues.first();
        first->setAxisTargetValue(mirror()->items()->findConstruct(m_objects.construct->uuid()), Axis::X,
                                  Target::Position, 700, true);
        // Index 2 is "P 15". With time 1 it moves to the front but keeps its name, giving the
        // order P 15, P 5, P 10, P 20, P 30 checked below.
        store->cues.at(2)->setTime("1", true); // re-sorts on both sides
        timeLine->loadStore(store, true);
        QVERIFY(converged(*m_pair));
        QCOMPARE(store->cues.first()->timeMs(), qint64(1000));
        QStringList names;
        for (Cue *point : back()->timeLine()->stores().at(0)->cues)
            names << point->name();
        QCOMPARE(names, (QStringList{"P 15", "P 5", "P 10", "P 20", "P 30"}));
    }

    void removedObjectsTakeTheirTargetsEverywhere()
    {
        Cue *tree = back()->simpleCue()->addCue(false, nullptr);
        back()->timeCue()->addNewStore(false);
        Cue *timed = back()->timeCue()->addCue(back()->timeCue()->stores().at(0), false);
        back()->timeLine()->addNewStore(false);
        Cue *point = back()->timeLine()->addCue(back()->timeLine()->stores().at(0), false);
        // One cue of each kind gets a device, an axis and an IO target, nine targets in all.
        for (Cue *cue : {tree, timed, point}) {
            cue->setDeviceTargetValue(m_objects.device, Target::Position, 10, false);
            cue->setAxisTargetValue(m_objects.construct, Axis::Y, Target::Position, 20, false);
            cue->setIoTargetValue(m_objects.io, m_objects.output, Target::Delay, 1, false);
        }
        QVERIFY(converged(*m_pair));
        // Forgets the commands of the set-up, so that the count below covers just the removals.
        m_pair->clearRecord();
        back()->items()->removeDevice(m_objects.device, false);
        back()->items()->removeConstruct(m_objects.construct, false);
        back()->items()->removeIo(m_objects.io, false);
        // The cues themselves survive the removals, so these pointers stay usable; only their
        // targets are gone.
        for (Cue *cue : {tree, timed, point})
            QCOMPARE(cue->targetCount(), 0);
        QVERIFY(converged(*m_pair));
        // Three removed objects times three cues gives nine clear commands, one for each target.
        QCOMPARE(m_pair->commandsToMirror().filter("-clear-target").size(), 9);
        // The saved show names no removed object.
        const QByteArray saved = QJsonDocument(back()->toJson()).toJson();
        QVERIFY(!saved.contains(Utils::uuidToText(m_objects.construct->uuid()).toUtf8()));
    }

    void showTypeLeavesTimelineTargets()
    {
        Cue *tree = back()->simpleCue()->addCue(false, nullptr);
        back()->timeLine()->addNewStore(false);
        Cue *point = back()->timeLine()->addCue(back()->timeLine()->stores().at(0), false);
        tree->setDeviceTargetValue(m_objects.device, Target::Position, 10, false);
        point->setDeviceTargetValue(m_objects.device, Target::Position, 10, false);
        // Switching the type drops the device target of the tree cue, while the same target on the
        // timeline point stays.
        back()->showSettings()->setShowType(ShowSettings::Object, false);
        QCOMPARE(tree->targetCount(), 0);
        QCOMPARE(point->targetCount(), 1);
        QVERIFY(converged(*m_pair));
    }

    void showLoadRoundTripsAndMirrors()
    {
        // 1,000 tree cues in trees three deep, two time-cue stores and a
        // timeline store, with targets of every kind.
        SimpleCue *tree = back()->simpleCue();
        // Each round adds one top cue, three children and two cues below each child: 1 + 3 + 6 =
        // 10, so 100 rounds make 1,000.
        for (int i = 0; i < 100; ++i) {
            Cue *top = tree->addCue(false, nullptr);
            top->setIoTriggerMode(m_objects.io, m_objects.output, IO::On, false);
            for (int j = 0; j < 3; ++j) {
                Cue *child = tree->addCue(false, top);
                child->setDeviceTargetValue(m_objects.device, Target::Position, i * 10 + j, false);
                for (int k = 0; k < 2; ++k)
                    tree->addCue(false, child)->setLoop(top, k + 1, false);
            }
        }
        QCOMPARE(tree->cueCount(), 1000);
        // Puts the sixth tree first, so the order differs from the order of creation and the saved
        // show has to preserve it.
        tree->topCueAt(5)->move(nullptr, 0, false);
        for (int s = 0; s < 2; ++s) {
            back()->timeCue()->addNewStore(false);
            // The times below come out of order and repeat: i = 0 and i = 13 both give 0, i = 1
            // and i = 14 both give 7. Equal times must keep their places through saving and
            // loading.
            auto *store = back()->timeCue()->stores().last();
            for (int i = 0; i < 20; ++i)
                back()->timeCue()->addCue(store, false)->setTime(QString::number((i * 7) % 13), false);
        }
        back()->timeLine()->addNewStore(false);
        auto *line = back()->timeLine()->stores().last();
        for (int i = 0; i < 50; ++i) {
            Cue *point = back()->timeLine()->addCue(line, false);
            point->setAxisTargetValue(m_objects.construct, Axis::X, Target::Position, i, false);
            // Sent as a command, the way a client's change arrives. As 11 and 50 share no factor,
            // the points get each time from 0 to 49 once, in the order 0, 11, 22, 33, 44, 5 and so
            // on.
            back()->timeLine()->processCommand(
                "timeline-set-time", {{"uuid", point->uuidText()}, {"time", QString::number((i * 11) % 50)}});
        }
        const QByteArray text = QJsonDocument(back()->toJson()).toJson();

        // A separate back end with a uuid of its own and no mirror. Saving what it loaded must
        // give the same bytes again.
        ShowData second(ShowData::BackEnd, QUuid::createUuid());
        second.applyNewShow({{"show", QJsonDocument::fromJson(text).object()}});
        QCOMPARE(second.simpleCue()->cueCount(), 1000);
        const QByteArray again = QJsonDocument(second.toJson()).toJson();
        // Sizes are compared first for a short, readable failure; the full texts are too long to
        // be worth printing.
        QCOMPARE(again.size(), text.size());
        QVERIFY(again == text);

        // The mirror asks for the same show and ends equal to the back end.
        mirror()->simpleCue()->addCue(true, nullptr);
        // The extra cue makes 1,001, so the later return to 1,000 shows that the load really
        // replaced the show. Without it the count would be right before anything happened.
        QTRY_COMPARE_WITH_TIMEOUT(mirror()->simpleCue()->cueCount(), 1001, 10000);
        m_pair->mirror()->receiveCommandForClient("newshow",
                                                  {{"show", QJsonDocument::fromJson(text).object()}});
        // The request starts at the mirror, so the back end has to take the show first; only then
        // does comparing the two sides mean anything.
        QTRY_COMPARE_WITH_TIMEOUT(back()->simpleCue()->cueCount(), 1000, 10000);
        QVERIFY(converged(*m_pair));
    }
};

QTEST_GUILESS_MAIN(CueMirrorTest)
#include "tst_cuemirror.moc"
