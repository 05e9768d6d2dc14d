/*
 * Drives a TimeCue container through commands and direct calls, then compares its stores, its cues
 * and the signals sent on the way. Commands name stores and cues by uuid text; the container finds
 * the object, changes it and echoes the change through serverRemoteCommand. Tests that need a
 * container make their own Stores, so names and counts start afresh. The status and show-file
 * tests pass the JSON of one container to a second one and compare the two.
 */
#include <QtTest>

#include <memory>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "framework/cueworld.h"
#include "framework/testenv.h"

// The time-cue stores: naming, commands and their echo order, load and
// release, sort, copy, cues at any depth, show-file form and status.
namespace {

struct Stores
{
    CueWorld world;
    // Declared after the world because it is built from pointers into it and has to be destroyed
    // before it.
    TimeCue container{&world.items, &world.settings, nullptr};

    // Goes through the command, whose "name" has no effect: the container picks the name itself.
    // New stores are appended, so the last one is the new one.
    TimeCue::TimeCueStore *addStore()
    {
        container.processCommand("timecue-add-store", {{"name", "ignored"}});
        return container.stores().last();
    }
    // With false the container makes the cue at once, at the end of the store's list, and returns
    // it.
    Cue *addCue(TimeCue::TimeCueStore *store) { return container.addCue(store, false); }
};

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

} // namespace

class TimeCueTest : public QObject
{
    Q_OBJECT

private slots:
    // The name follows from the last store's name. Two words ending in a number count up, a single
    // word starts again at "List 1", and two words without a pure number at the end, such as "List
    // 7b", give "New List".
    void storeNaming_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << ""
                              << "List 1";
        QTest::newRow("numbered") << "List 7"
                                  << "List 8";
        QTest::newRow("one word") << "Intro"
                                  << "List 1";
        QTest::newRow("two words") << "My List"
                                   << "New List";
        QTest::newRow("number and letter") << "List 7b"
                                           << "New List";
    }
    void storeNaming()
    {
        QFETCH(QString, last);
        QFETCH(QString, next);
        Stores s;
        // Without a last name no earlier store is made, so the new store is the container's first.
        if (!last.isEmpty())
            s.container.setStoreName(s.addStore(), last, false);
        QCOMPARE(s.addStore()->name, next);
    }

    // Cue names follow the same rule as store names, and the name sent with the command is ignored
    // here too.
    void cueNaming()
    {
        Stores s;
        auto *store = s.addStore();
        s.container.processCommand("timecue-add", {{"store-uuid", text(store->uuid)}, {"name", "x"}});
        QCOMPARE(store->cues.last()->name(), QStringLiteral("Cue 1"));
        store->cues.last()->setName("Cue 12", false);
        s.addCue(store)->setName("Cue 3", false);
        // The last cue counts, not the highest number: after "Cue 12" and then "Cue 3" comes "Cue
        // 4".
        QCOMPARE(s.addCue(store)->name(), QStringLiteral("Cue 4"));
        s.addCue(store)->setName("Big Bang", false);
        QCOMPARE(s.addCue(store)->name(), QStringLiteral("New Cue"));
        s.addCue(store)->setName("Opening", false);
        QCOMPARE(s.addCue(store)->name(), QStringLiteral("Cue 1"));
    }

    void cueCommandsFindTheirStore()
    {
        Stores s;
        // An empty store in front, so that a search stopping at the first store would miss the
        // cue.
        s.addStore();
        auto *store = s.addStore();
        Cue *cue = s.addCue(store);
        s.container.processCommand("timecue-set-name", {{"uuid", cue->uuidText()}, {"name", "Bang"}});
        QCOMPARE(cue->name(), QStringLiteral("Bang"));

        // Only "timecue-remove-store" removes a store.
        s.container.processCommand("timecue-remove", {{"uuid", text(store->uuid)}});
        QCOMPARE(s.container.storeCount(), 2);

        QSignalSpy echoes(&s.container, &TimeCue::serverRemoteCommand);
        s.container.processCommand("timecue-remove", {{"uuid", cue->uuidText()}});
        QCOMPARE(store->cues.size(), 0);
        QCOMPARE(TestEnv::commandsOf(echoes), QStringList{"timecue-remove"});
        // The command gave only the cue's uuid; the echo adds the uuid of the store the cue was
        // found in.
        QCOMPARE(echoes.at(0).at(1).toJsonObject().value("store-uuid").toString(), text(store->uuid));
    }

    // Cues go from last to first, each with cueRemoved before its echo, and the store follows only
    // when its cues are gone. A receiver can therefore still find the store while its cues are
    // being removed.
    void removeStoreOrder()
    {
        Stores s;
        auto *store = s.addStore();
        QList<Cue *> cues{s.addCue(store), s.addCue(store), s.addCue(store)};
        QStringList events;
        // Three signals write into one list, so their order relative to each other is compared and
        // not just the order within each signal.
        connect(&s.container, &TimeCue::serverRemoteCommand, this, [&](QString command, QJsonObject data) {
            events << command + " " + data.value("uuid").toString();
        });
        connect(&s.container, &TimeCue::cueRemoved, this,
                [&](QUuid uuid) { events << "cueRemoved " + text(uuid); });
        connect(&s.container, &TimeCue::storeRemoved, this,
                [&](QUuid uuid) { events << "storeRemoved " + text(uuid); });
        s.container.processCommand("timecue-remove-store", {{"uuid", text(store->uuid)}});
        QStringList expected;
        // The uuids are read from cues already removed, so their objects have to outlive the
        // command.
        for (int i = 2; i >= 0; --i)
            expected << "cueRemoved " + cues.at(i)->uuidText() << "timecue-remove " + cues.at(i)->uuidText();
        expected << "storeRemoved " + text(store->uuid) << "timecue-remove-store " + text(store->uuid);
        QCOMPARE(events, expected);
        QCOMPARE(s.container.storeCount(), 0);
    }

    // A removed store record waits for the reactions already queued, and
    // is freed with its container when that goes first (closing a show).
    void removedStoreIsFreedOnce_data()
    {
        QTest::addColumn<bool>("eventsRun");
        QTest::newRow("events run") << true;
        QTest::newRow("container goes first") << false;
    }
    void removedStoreIsFreedOnce()
    {
        QFETCH(bool, eventsRun);
        struct Counted : CueStore
        {
            // Must be set before the store is deleted, since the destructor writes through it.
            int *deaths = nullptr;
            ~Counted() override { ++*deaths; }
        };
        // Declared before the container, so that it still exists if the container is what frees
        // the store.
        int deaths = 0;
        auto container = std::make_unique<QObject>();
        auto *store = new Counted;
        store->deaths = &deaths;
        // The container passed here is the one whose end also frees the store; a plain QObject is
        // enough for it.
        CueStore::deleteLater(container.get(), store);
        QCOMPARE(deaths, 0);
        if (eventsRun)
            QTRY_COMPARE_WITH_TIMEOUT(deaths, 1, 10000);
        // With the events run, the store is gone by now and must not be deleted a second time;
        // without them, this reset is what frees it. Both ways end at one.
        container.reset();
        QCOMPARE(deaths, 1);
    }

    // storeStatusUpdate is sent only when the store's state changes, while each load is echoed.
    void loadAndRelease()
    {
        Stores s;
        auto *store = s.addStore();
        QCOMPARE(store->state, Utils::StoreReleased); // new stores start released
        Cue *a = s.addCue(store);
        Cue *b = s.addCue(store);
        QSignalSpy state(&s.container, &TimeCue::storeStatusUpdate);
        QSignalSpy echoes(&s.container, &TimeCue::serverRemoteCommand);
        s.container.processCommand("timecue-load-store", {{"uuid", text(store->uuid)}});
        QCOMPARE(state.count(), 1);
        QCOMPARE(a->status(), int(Cue::Loaded));

        QSignalSpy cueStatus(a, &Cue::cueStatusChanged);
        // The store is loaded already: no state signal and no cue status change, but a second
        // echo.
        s.container.loadStore(store, false);
        QCOMPARE(state.count(), 1);
        QCOMPARE(cueStatus.count(), 0);
        QCOMPARE(TestEnv::commandsOf(echoes), (QStringList{"timecue-load-store", "timecue-load-store"}));

        // Loading a loaded store is not without effect: a cue that has completed goes back to
        // loaded.
        b->setCompleted();
        s.container.loadStore(store, false);
        QCOMPARE(b->status(), int(Cue::Loaded));
        s.container.processCommand("timecue-release-store", {{"uuid", text(store->uuid)}});
        QCOMPARE(store->state, Utils::StoreReleased);
        QCOMPARE(a->status(), int(Cue::Released));
        QCOMPARE(state.count(), 2);
    }

    void statusDeltaAndFull()
    {
        Stores s;
        auto *store = s.addStore();
        Cue *a = s.addCue(store);
        QJsonObject delta = s.container.statusJson(false); // new store: its state
        QCOMPARE(delta.value("stores").toArray().at(0).toObject().value("state").toString(),
                 QStringLiteral("released"));
        // Reading the delta cleared it, so with nothing changed in between the next one is empty.
        QCOMPARE(s.container.statusJson(false), QJsonObject());
        const QJsonObject full = s.container.statusJson(true);
        QCOMPARE(full.value("stores").toArray().at(0).toObject().value("state").toString(),
                 QStringLiteral("released"));
        // The full form lists the cues even when none of them has changed.
        QCOMPARE(full.value("stores").toArray().at(0).toObject().value("cues").toArray().size(), 1);

        s.container.loadStore(store, false);
        delta = s.container.statusJson(false);
        const QJsonObject entry = delta.value("stores").toArray().at(0).toObject();
        QCOMPARE(entry.value("state").toString(), QStringLiteral("loaded"));
        // The cue is in the delta because loading the store changed its status too.
        QCOMPARE(entry.value("cues").toArray().size(), 1);

        TimeCue mirror(&s.world.items, &s.world.settings, nullptr);
        // The mirror is read from the show-file form, so its stores and cues have the same uuids,
        // by which the delta finds them.
        mirror.fromJson(s.container.toJson());
        QSignalSpy state(&mirror, &TimeCue::storeStatusUpdate);
        // The store's state is in place when its cues report their change.
        int stateSeenByCue = -1;
        // This is the mirror's own cue object, a different one from a. The start value of -1 shows
        // whether the signal came at all.
        connect(mirror.findCue(a->uuid()), &Cue::cueStatusChanged, this,
                [&] { stateSeenByCue = mirror.stores().at(0)->state; });
        mirror.statusFromJson(delta);
        QCOMPARE(stateSeenByCue, int(Utils::StoreLoaded));
        QCOMPARE(state.count(), 1);
        QCOMPARE(mirror.stores().at(0)->state, Utils::StoreLoaded);
        QCOMPARE(mirror.findCue(a->uuid())->status(), int(Cue::Loaded));
    }

    // Times 30, 10 and 20 sort to b, c, a.
    void sortEchoesOneMovePerCue()
    {
        Stores s;
        auto *store = s.addStore();
        Cue *a = s.addCue(store);
        Cue *b = s.addCue(store);
        Cue *c = s.addCue(store);
        a->setTime("30", false);
        b->setTime("10", false);
        c->setTime("20", false);
        QSignalSpy echoes(&s.container, &TimeCue::serverRemoteCommand);
        s.container.processCommand("timecue-sort-store", {{"store-uuid", text(store->uuid)}});
        QCOMPARE(store->cues, (QList<Cue *>{b, c, a}));
        QCOMPARE(TestEnv::commandsOf(echoes), (QStringList{"timecue-move", "timecue-move", "timecue-move"}));
        // The last echo carries index 2, the last place in a list of three.
        QCOMPARE(echoes.at(2).at(1).toJsonObject().value("index").toInt(), 2);
    }

    void copyTakesTargetsOnly()
    {
        Stores s;
        auto *store = s.addStore();
        Cue *a = s.addCue(store);
        s.addCue(store);
        a->setTime("12", false);
        // One target on a device and one on an output, to show that both kinds are copied.
        a->setDeviceTargetValue(s.world.device, Target::Position, 50, false);
        a->setIoTargetValue(s.world.io, s.world.output, Target::Delay, 2, false);
        s.container.processCommand("timecue-copy",
                                   {{"store-uuid", text(store->uuid)}, {"uuid", a->uuidText()}});
        // The copy is appended after the second cue, not placed beside its original.
        Cue *copy = store->cues.last();
        QCOMPARE(store->cues.size(), 3);
        QCOMPARE(copy->name(), QStringLiteral("Copy of Cue 1"));
        QCOMPARE(copy->targetCount(), 2);
        // The original's time is not taken over; the copy starts at 0.
        QCOMPARE(copy->timeMs(), qint64(0));
    }

    // A cue can sit under another cue. It then leaves the store's own list, yet findCue(),
    // cueCount() and commands by uuid still reach it.
    void nestedCuesAreFoundAndFreedBeforeTheirParent()
    {
        Stores s;
        auto *store = s.addStore();
        Cue *parent = s.addCue(store);
        Cue *child = s.addCue(store);
        s.container.processCommand(
            "timecue-move", {{"uuid", child->uuidText()}, {"parent_uuid", parent->uuidText()}, {"index", 0}});
        QCOMPARE(child->parentCue(), parent);
        QCOMPARE(store->cues, QList<Cue *>{parent});
        QCOMPARE(s.container.findCue(child->uuid()), child);
        QCOMPARE(s.container.cueCount(), 2);
        s.container.processCommand("timecue-set-name", {{"uuid", child->uuidText()}, {"name", "Deep"}});
        QCOMPARE(child->name(), QStringLiteral("Deep"));

        // The show file keeps the child, and reads back the same.
        const QJsonObject json = s.container.toJson();
        TimeCue again(&s.world.items, &s.world.settings, nullptr);
        again.fromJson(json);
        QCOMPARE(again.toJson(), json);

        // Removing a parent does not remove its child: the child moves up into the store's list
        // and has no parent any more.
        s.container.processCommand("timecue-remove", {{"uuid", parent->uuidText()}});
        QCOMPARE(child->parentCue(), nullptr);
        QCOMPARE(store->cues, QList<Cue *>{child});
    }

    // Reading drops only the part that is incomplete: a cue without "targets" costs that cue, a
    // store without "cues" costs that store.
    void showFileSkipsWhatDoesNotRead()
    {
        Stores s;
        auto *store = s.addStore();
        s.addCue(store);
        s.addCue(store);
        QJsonObject json = s.container.toJson();
        QJsonArray stores = json.value("stores").toArray();
        QJsonObject first = stores.at(0).toObject();
        QJsonArray cues = first.value("cues").toArray();
        QJsonObject broken = cues.at(0).toObject();
        broken.remove("targets");
        // Qt's JSON values behave as copies, so each edited level has to be written back into the
        // one above it.
        cues.replace(0, broken);
        first.insert("cues", cues);
        QJsonObject noCues = first;
        // A uuid of its own, so the second store is no duplicate of the first.
        noCues.insert("uuid", text(QUuid::createUuid()));
        noCues.remove("cues");
        stores = QJsonArray{first, noCues};
        TimeCue again(&s.world.items, &s.world.settings, nullptr);
        again.fromJson({{"stores", stores}});
        QCOMPARE(again.storeCount(), 1);
        // Of the two cues written, the one without "targets" is missing.
        QCOMPARE(again.stores().at(0)->cues.size(), 1);
    }
};

// Runs on a QCoreApplication without a GUI, which still gives the retry above its event loop.
QTEST_GUILESS_MAIN(TimeCueTest)
#include "tst_timecue.moc"
