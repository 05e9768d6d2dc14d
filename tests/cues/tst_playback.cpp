#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "framework/cueworld.h"
#include "motion/device.h"
#include "motion/motionmodbus.h"

// Playbacks and their holder: selection and history texts, the tree run
// (done, autorun, holding bay, errors), routing and the JSON parts. Devices
// have no drive link; a test plays the drive by handing status records.
namespace {

struct Show
{
    CueWorld world;
    SimpleCue tree{&world.items, &world.settings, nullptr};
    TimeCue times{&world.items, &world.settings, nullptr};
    PBHolder holder{&tree, &times, &world.settings, nullptr};
    Playback *pb = holder.playbacks().first();

    Cue *add(Cue *parent, const QString &name)
    {
        Cue *cue = tree.addCue(false, parent);
        cue->setName(name, false);
        return cue;
    }
    int moveTo(Cue *cue, Device *device, double position)
    {
        cue->setDeviceTargetValue(device, Target::Position, position, false);
        return int(cue->deviceTarget(device)->parameter(Target::Position));
    }
    // Autorun cue A with children B and C; both devices report position 0.
    void autorunTree(Cue **a, Cue **b, Cue **c)
    {
        reportDrive(world.device, 0);
        reportDrive(world.otherDevice, 0);
        *a = add(nullptr, "A");
        *b = add(*a, "B");
        *c = add(*a, "C");
        (*a)->setAutorun(true, false);
    }
    void command(const QString &command, QJsonObject data = {})
    {
        data.insert("playback", pb->id());
        holder.processCommand(command, data, "op");
    }
    QString lastLine() const { return pb->history().value(pb->history().size() - 2); }
};

} // namespace

class PlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    // Routing picks the playback by its truncated number; other first words
    // and numbers outside 1..32 are not routed.
    void routing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonValue>("number");
        QTest::addColumn<int>("routedTo");
        QTest::newRow("one") << "playback-play" << QJsonValue(1) << 1;
        QTest::newRow("half") << "playback-play" << QJsonValue(0.5) << 1;
        QTest::newRow("32.9") << "playback-play" << QJsonValue(32.9) << 32;
        QTest::newRow("zero") << "playback-play" << QJsonValue(0) << 0;
        QTest::newRow("33") << "playback-play" << QJsonValue(33) << 0;
        QTest::newRow("text") << "playback-play" << QJsonValue("3") << 0;
        QTest::newRow("plural word") << "playbacks-play" << QJsonValue(1) << 0;
        QTest::newRow("capital") << "Playback-play" << QJsonValue(1) << 0;
    }
    void routing()
    {
        QFETCH(QString, command);
        QFETCH(QJsonValue, number);
        QFETCH(int, routedTo);
        Show show;
        show.holder.processCommand(command, {{"playback", number}}, "op");
        for (Playback *pb : show.holder.playbacks())
            QCOMPARE(pb->history().size(), pb->id() == routedTo ? 3 : 0);
    }

    // PLAY with nothing loaded changes nothing but the history: three
    // strings per entry.
    void playOnEmptyPlayback()
    {
        Show show;
        show.command("playback-play");
        show.command("playback-play");
        QCOMPARE(show.pb->history().size(), 6);
        QCOMPARE(show.pb->history().at(0), QString());
        QCOMPARE(show.pb->history().at(1), QStringLiteral("Pressed PLAY"));
        QVERIFY(show.pb->history().at(2).startsWith("*op* ["));
        QCOMPARE(show.pb->status(), 2);
        QCOMPARE(show.pb->runningCount(), 0);
    }

    // A cue with a parent releases the playback and writes "Released the
    // cue"; a top cue loads it with its tree.
    void masterCueSelection()
    {
        Show show;
        Cue *top = show.add(nullptr, "Top");
        Cue *child = show.add(top, "Child");
        show.command("playback-set-master-cue", {{"cueuuid", top->uuidText()}});
        QCOMPARE(show.pb->masterCue(), top);
        QCOMPARE(show.pb->state(), 0);
        QCOMPARE(show.pb->cueList(), (QList<Cue *>{top, child}));
        QCOMPARE(child->status(), int(Cue::Loaded));
        QCOMPARE(show.lastLine(), QStringLiteral("Loaded Top"));
        show.command("playback-set-master-cue", {{"cueuuid", child->uuidText()}});
        QCOMPARE(show.pb->masterCue(), nullptr);
        QCOMPARE(show.pb->state(), 2);
        QCOMPARE(child->status(), int(Cue::Released));
        QCOMPARE(show.lastLine(), QStringLiteral("Released the cue"));
    }

    // A done leaf makes the master the trigger cue; with nothing else
    // running the status becomes stopped. An autorun cue starts its
    // children, holding one until its device passes the value.
    void treeRunWithHoldingBay()
    {
        Show show;
        Device *hoist = show.world.device;
        Device *other = show.world.otherDevice;
        Cue *a, *b, *c;
        show.autorunTree(&a, &b, &c);
        Cue::HoldCondition hold;
        hold.device = other;
        hold.activeWhen = Cue::Greater;
        hold.value = 1500;
        c->setHeldBy(hold, false);
        const int wanted = show.moveTo(b, hoist, 400);
        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        show.command("playback-play");
        // A has no targets: done at once, B runs, C holds.
        QCOMPARE(a->status(), int(Cue::Completed));
        QCOMPARE(b->status(), int(Cue::Triggered));
        QCOMPARE(c->status(), int(Cue::Holding));
        QCOMPARE(show.pb->currentCue(), b);
        QCOMPARE(show.lastLine().split("---"),
                 (QStringList{"A is Done", "Changed trigger cue to B", "A has autorun enabled", "Playing B",
                              "Added C to the holding bay until " + other->getSetting(0).toString() +
                                  " is Greater than 1500"}));
        QCOMPARE(show.pb->status(), 0);

        reportDrive(other, 1500);
        emit other->positionChanged(other);
        QCOMPARE(c->status(), int(Cue::Holding));
        reportDrive(other, 1501);
        emit other->positionChanged(other);
        QVERIFY(show.pb->history().contains(QStringLiteral("Playing C")));
        QCOMPARE(show.pb->holdingCount(), 0);
        QCOMPARE(c->status(), int(Cue::Completed)); // no targets

        reportDrive(hoist, wanted);
        emit hoist->onTarget(hoist);
        QCOMPARE(b->status(), int(Cue::Completed));
        QVERIFY(show.lastLine().contains("Changed trigger master cue to A"));
        QCOMPARE(show.pb->currentCue(), a);
        QCOMPARE(show.pb->status(), 2);
    }

    // Equal holds within the cue-complete window (3), on both sides.
    void equalWindow_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("released");
        QTest::newRow("1003") << 1003 << true;
        QTest::newRow("1004") << 1004 << false;
        QTest::newRow("997") << 997 << true;
        QTest::newRow("996") << 996 << false;
    }
    void equalWindow()
    {
        QFETCH(int, position);
        QFETCH(bool, released);
        Show show;
        QCOMPARE(show.world.settings.cueCompleteWindow(), 3);
        Device *other = show.world.otherDevice;
        Cue *a = show.add(nullptr, "A");
        Cue *c = show.add(a, "C");
        a->setAutorun(true, false);
        Cue::HoldCondition hold;
        hold.device = other;
        hold.activeWhen = Cue::Equal;
        hold.value = 1000;
        c->setHeldBy(hold, false);
        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        show.command("playback-play");
        QCOMPARE(show.pb->holdingCount(), 1);
        reportDrive(other, position); // the device announces its new position
        QCOMPARE(show.pb->holdingCount(), released ? 0 : 1);
    }

    // An error while another cue runs stops every unfinished cue; a cue
    // not completed leaves the others running and the status playing.
    void errorStopsAllNotCompletedDoesNot()
    {
        Show show;
        Device *hoist = show.world.device;
        Device *other = show.world.otherDevice;
        Cue *a, *b, *c;
        show.autorunTree(&a, &b, &c);
        const int bWanted = show.moveTo(b, hoist, 400);
        show.moveTo(c, other, 400);
        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        show.command("playback-play");
        QCOMPARE(show.pb->runningCount(), 2);

        hoist->move(QUuid(), bWanted + 100, 100, 100, 100, 0, false);
        reportDrive(hoist, bWanted + 100);
        emit hoist->onTarget(hoist);
        QCOMPARE(show.lastLine(), QStringLiteral("B is not Completed"));
        QCOMPARE(show.pb->status(), 0);

        reportDrive(other, 100, kDriveWarningAlarm);
        QCOMPARE(show.lastLine(), QStringLiteral("C is interrupted"));
        QCOMPARE(show.pb->status(), 2);
        QCOMPARE(show.pb->runningCount(), 0);
        QCOMPARE(a->status(), int(Cue::Completed));
        QCOMPARE(c->status(), int(Cue::Interrupted));
    }

    // PLAY twice while running: the report is handled once.
    void playTwiceHandledOnce()
    {
        Show show;
        reportDrive(show.world.device, 0);
        Cue *a = show.add(nullptr, "A");
        const int wanted = show.moveTo(a, show.world.device, 400);
        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        show.command("playback-play");
        show.command("playback-play");
        QCOMPARE(show.pb->runningCount(), 2);
        const int before = show.pb->history().size();
        reportDrive(show.world.device, wanted);
        emit show.world.device->onTarget(show.world.device);
        QCOMPARE(show.pb->history().size(), before + 3);
        QCOMPARE(show.pb->runningCount(), 0);
    }

    // Status: an unchanged holder gives {}; the full status carries the
    // four keys for all 32; the mirror applies equal-length lists that
    // differ in content.
    void statusAndMirror()
    {
        Show show;
        Cue *a = show.add(nullptr, "A");
        Cue *b = show.add(nullptr, "B");
        show.holder.statusJson(false);
        QCOMPARE(show.holder.statusJson(false), QJsonObject());
        const QJsonArray all = show.holder.statusJson(true).value("playbacks").toArray();
        QCOMPARE(all.size(), 32);
        for (const QJsonValue &part : all)
            QCOMPARE(part.toObject().keys().size(), 5);

        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        const QJsonObject delta = show.holder.statusJson(false);
        QCOMPARE(delta.value("playbacks").toArray().size(), 1);

        CueWorld mirrorWorld;
        PBHolder mirror(&show.tree, &show.times, &mirrorWorld.settings, nullptr);
        mirror.statusFromJson(delta);
        Playback *m = mirror.playbacks().first();
        QCOMPARE(m->mirroredCueList(), (QList<Cue *>{a}));
        QCOMPARE(m->history(), show.pb->history());
        mirror.statusFromJson({{"playbacks", QJsonArray{QJsonObject{
                                                 {"playback", 1}, {"cuelist", QJsonArray{b->uuidText()}}}}}});
        QCOMPARE(m->mirroredCueList(), (QList<Cue *>{b}));
    }

    // Show file: only the named playback loads; clearing echoes an empty
    // "cueuuid" only for loaded playbacks.
    void showFileAndClear()
    {
        Show show;
        Cue *a = show.add(nullptr, "A");
        show.holder.fromJson(
            {{"playbacks", QJsonArray{QJsonObject{{"id", 5}, {"master-cue", a->uuidText()}}}}});
        for (Playback *pb : show.holder.playbacks())
            QCOMPARE(pb->masterCue(), pb->id() == 5 ? a : nullptr);
        QCOMPARE(
            show.holder.toJson().value("playbacks").toArray().at(4).toObject().value("master-cue").toString(),
            a->uuidText());
        QSignalSpy echoes(&show.holder, &PBHolder::serverRemoteCommand);
        show.holder.clear();
        QCOMPARE(echoes.count(), 2); // the release and its current-cue change
        QCOMPARE(echoes.at(1).at(0).toString(), QStringLiteral("playback-set-master-cue"));
        QCOMPARE(echoes.at(1).at(1).toJsonObject().value("cueuuid").toString(), QString());
    }

    // What a playback writes out follows every change, also when it was
    // written before in the same state: the show-file part through a
    // selection and its release, the full status through a status and state
    // taken from the back end, a selection (cue list, history) and a
    // release.
    void writtenFormFollowsChanges()
    {
        Show show;
        Cue *a = show.add(nullptr, "A");
        const QJsonObject emptyPart{{"id", 1}, {"master-cue", "empty"}};
        QCOMPARE(show.pb->toJson(), emptyPart);
        const QJsonObject idle = show.pb->statusJson(true);
        QCOMPARE(idle.value("playback").toInt(), 1);
        QCOMPARE(idle.value("cuelist").toArray(), QJsonArray());
        QCOMPARE(show.pb->statusJson(true), idle);

        show.pb->statusFromJson({{"status", "playing"}, {"state", "loaded"}});
        QJsonObject now = show.pb->statusJson(true);
        QCOMPARE(now.value("status").toString(), QStringLiteral("playing"));
        QCOMPARE(now.value("state").toString(), QStringLiteral("loaded"));
        show.pb->statusFromJson({{"status", idle.value("status")}, {"state", idle.value("state")}});
        QCOMPARE(show.pb->statusJson(true), idle);

        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        QCOMPARE(show.pb->toJson().value("master-cue").toString(), a->uuidText());
        now = show.pb->statusJson(true);
        QCOMPARE(now.value("cuelist").toArray(), QJsonArray{a->uuidText()});
        QVERIFY(!now.value("history").toArray().isEmpty());

        show.holder.clear();
        QCOMPARE(show.pb->toJson(), emptyPart);
        now = show.pb->statusJson(true);
        QCOMPARE(now.value("cuelist").toArray(), QJsonArray());
        QCOMPARE(now.value("history").toArray(), QJsonArray::fromStringList(show.pb->history()));
    }

    // A removed cue is dropped before it goes; a created cue outside a
    // playback's tree leaves the running playback alone.
    void removalAndCreation()
    {
        Show show;
        reportDrive(show.world.device, 0);
        Cue *a = show.add(nullptr, "A");
        Cue *b = show.add(a, "B");
        show.moveTo(a, show.world.device, 400);
        show.command("playback-set-master-cue", {{"cueuuid", a->uuidText()}});
        show.command("playback-play");
        QCOMPARE(show.pb->runningCount(), 1);
        show.add(nullptr, "Elsewhere");
        QCOMPARE(show.pb->runningCount(), 1);
        show.tree.removeCue(b, false);
        QCOMPARE(show.pb->cueList(), (QList<Cue *>{a}));
        QCOMPARE(show.pb->runningCount(), 1);
        show.tree.removeCue(a, false);
        QCOMPARE(show.pb->masterCue(), nullptr);
        QCOMPARE(show.pb->runningCount(), 0);
    }

    // A store playback advances its trigger cue through the store and
    // wraps; editing one of its cues keeps the store loaded.
    void storeRunWrapsAndSurvivesEdits()
    {
        Show show;
        show.times.addNewStore(false);
        TimeCue::TimeCueStore *store = show.times.stores().last();
        Cue *first = show.times.addCue(store, false);
        Cue *second = show.times.addCue(store, false);
        show.command("playback-set-store", {{"storeuuid", Utils::uuidToText(store->uuid)}});
        QCOMPARE(show.pb->currentCue(), first);
        show.command("playback-play");
        QCOMPARE(show.pb->currentCue(), second);
        show.command("playback-play");
        QCOMPARE(show.pb->currentCue(), first);
        QCOMPARE(show.lastLine(), second->name() + " is Done---Changed trigger cue to " + first->name());
        second->setName("Renamed", false);
        QCOMPARE(show.pb->store(), store);
        QCOMPARE(show.pb->state(), 0);
        QCOMPARE(show.pb->cueList().size(), 2);
        show.times.removeStore(store, false);
        QCOMPARE(show.pb->store(), nullptr);
        QCOMPARE(show.pb->cueList().size(), 0);
    }

    // The history keeps the last 1,000 entries.
    void historyBounded()
    {
        Show show;
        for (int i = 0; i < Playback::MaxHistoryEntries + 5; ++i)
            show.pb->addHistory("op", QString::number(i));
        QCOMPARE(show.pb->history().size(), Playback::MaxHistoryEntries * 3);
        QCOMPARE(show.pb->history().at(1), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(PlaybackTest)
#include "tst_playback.moc"
