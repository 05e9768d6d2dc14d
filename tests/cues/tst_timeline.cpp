/*
 * Drives a TimeLine container and checks that its stores keep their points in time order. Adding a
 * point, changing its time and reading a show file each lead to a sorted list, and the moves this
 * takes are echoed through serverRemoteCommand. Each test builds its own Lines, a world with a
 * container on it, and addPoint() fills it through the same commands that are under test. Points
 * can be named by their uuid alone, and status and show-file JSON list them under "lines".
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "cues/timeline.h"
#include "framework/cueworld.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"

// The timeline stores: naming, the line, time order on insertion and on
// point edits, commands that name a point alone, show-file form and status.
namespace {

struct Lines
{
    CueWorld world;
    // Holds pointers into the world, so it is declared after it and destroyed first.
    TimeLine container{&world.items, &world.settings, nullptr};

    TimeLine::TimeLineStore *addStore()
    {
        container.processCommand("timeline-add-store", {{"name", "ignored"}});
        return container.stores().last();
    }
    // The time is set by command, which also sorts the store, so the point may not be the last one
    // afterwards. Use the returned pointer rather than the list's end.
    Cue *addPoint(TimeLine::TimeLineStore *store, const QString &time)
    {
        Cue *point = container.addCue(store, false);
        container.processCommand("timeline-set-time", {{"uuid", point->uuidText()}, {"time", time}});
        return point;
    }
};

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

} // namespace

class TimeLineTest : public QObject
{
    Q_OBJECT

private slots:
    // A new point's name is the store's name, a dash and a name counted from the last point.
    void naming()
    {
        Lines l;
        auto *store = l.addStore();
        QCOMPARE(store->name, QStringLiteral("List 1"));
        l.container.processCommand("timeline-add", {{"store-uuid", text(store->uuid)}});
        QCOMPARE(store->cues.last()->name(), QStringLiteral("List 1 - Cue 1"));
        l.container.addCue(store, false);
        // The last name already carries the store's prefix and does not count up, so "Cue 1" comes
        // again. A plain two-word name does count: "Take 4" leads to "Cue 5".
        QCOMPARE(store->cues.last()->name(), QStringLiteral("List 1 - Cue 1"));
        store->cues.last()->setName("Take 4", false);
        QCOMPARE(l.container.addCue(store, false)->name(), QStringLiteral("List 1 - Cue 5"));
        store->cues.last()->setName("Big Bang", false);
        QCOMPARE(l.container.addCue(store, false)->name(), QStringLiteral("List 1 - New Cue"));
        l.container.setStoreName(store, "List 2", false);
        QCOMPARE(l.addStore()->name, QStringLiteral("List 3"));
    }

    // The command has no effect here even with a valid store and point: no new point and no echo.
    void copyDoesNothing()
    {
        Lines l;
        auto *store = l.addStore();
        Cue *point = l.container.addCue(store, false);
        QSignalSpy echoes(&l.container, &TimeLine::serverRemoteCommand);
        l.container.processCommand("timeline-copy",
                                   {{"store-uuid", text(store->uuid)}, {"uuid", point->uuidText()}});
        QCOMPARE(echoes.count(), 0);
        QCOMPARE(store->cues.size(), 1);
    }

    void lineSetAndRead()
    {
        Lines l;
        auto *store = l.addStore();
        const QString construct = text(l.world.construct->uuid());
        // Only the uuid is given; the axis then reads as -1 and the index as 0.
        l.container.processCommand("timeline-set-id-store", {{"store-uuid", text(store->uuid)},
                                                             {"id", QJsonObject{{"uuid", construct}}}});
        QCOMPARE(store->line.uuid, l.world.construct->uuid());
        QCOMPARE(store->line.axis, -1);
        QCOMPARE(store->line.index, 0);
        // An "id" that is not an object leaves the line as it was.
        l.container.processCommand("timeline-set-id-store", {{"store-uuid", text(store->uuid)}, {"id", "x"}});
        QCOMPARE(store->line.uuid, l.world.construct->uuid());

        TimeLine::StoreLine line{l.world.construct->uuid(), Axis::Tilt, 3};
        // The text is compact JSON, and its keys come in alphabetical order because QJsonObject
        // sorts them.
        QCOMPARE(TimeLine::lineToText(line),
                 QStringLiteral("{\"axis\":\"tilt\",\"index\":3,\"uuid\":\"%1\"}").arg(construct));
        // The axis is read by its name, and a fractional index is cut, not rounded: 3.9 gives 3.
        const TimeLine::StoreLine back =
            TimeLine::lineFromJson({{"uuid", construct}, {"axis", "tilt"}, {"index", 3.9}});
        QCOMPARE(back.axis, int(Axis::Tilt));
        QCOMPARE(back.index, 3);

        // A store without "id" writes the null uuid's text.
        TimeLine again(&l.world.items, &l.world.settings, nullptr);
        again.fromJson(
            {{"stores", QJsonArray{QJsonObject{
                            {"name", "L"}, {"uuid", text(QUuid::createUuid())}, {"lines", QJsonArray()}}}}});
        QCOMPARE(
            again.toJson().value("stores").toArray().at(0).toObject().value("id").toObject().value("uuid"),
            QJsonValue(text(QUuid())));
    }

    // A new point goes to its place by time and moves alone: one move echo,
    // none when it already stands there; among equal times it goes last.
    void newPointMovesAloneToItsPlace()
    {
        Lines l;
        auto *store = l.addStore();
        Cue *a = l.addPoint(store, "10");
        Cue *b = l.addPoint(store, "20");
        QJsonObject json = a->toJson();
        // The copied JSON still has the uuid of a, so the new point needs its own.
        json.insert("uuid", text(QUuid::createUuid()));
        json.insert("time", "00:00:05.000");
        json.insert("store-uuid", text(store->uuid));
        QSignalSpy echoes(&l.container, &TimeLine::serverRemoteCommand);
        // At 5 seconds the point belongs before a and b, which is index 0, the index copied from
        // a.
        l.container.processCommand("timeline-new", json);
        QCOMPARE(store->cues.size(), 3);
        QCOMPARE(store->cues.at(0)->timeMs(), qint64(5000));
        QCOMPARE(store->cues.mid(1), (QList<Cue *>{a, b}));
        const QStringList commands = TestEnv::commandsOf(echoes);
        QCOMPARE(commands.count("timeline-move"), 0); // its own index put it there

        // The copied index 0 is wrong for a later point: it alone moves.
        echoes.clear();
        json.insert("uuid", text(QUuid::createUuid()));
        json.insert("time", "00:00:30.000");
        l.container.processCommand("timeline-new", json);
        QCOMPARE(TestEnv::commandsOf(echoes), (QStringList{"timeline-new", "timeline-move"}));
        QCOMPARE(store->cues.last()->uuidText(), json.value("uuid").toString());

        // The same time as a, 10 seconds, with index 0 again: the point must end up behind a and
        // before b.
        json.insert("uuid", text(QUuid::createUuid()));
        json.insert("time", "00:00:10.000");
        l.container.processCommand("timeline-new", json);
        QCOMPARE(store->cues.at(1), a);
        QCOMPARE(store->cues.at(2)->uuidText(), json.value("uuid").toString());
        QCOMPARE(store->cues.at(3), b);
    }

    void pointEditsByUuidAloneResort()
    {
        Lines l;
        // An empty first store, so the commands below have to find the point's store by searching.
        l.addStore();
        auto *store = l.addStore();
        Cue *a = l.addPoint(store, "10");
        Cue *b = l.addPoint(store, "20");
        Cue *c = l.addPoint(store, "30");
        QCOMPARE(store->cues, (QList<Cue *>{a, b, c}));
        QSignalSpy echoes(&l.container, &TimeLine::serverRemoteCommand);
        // From 30 to 5 seconds, c goes from last to first. A changed time sorts the whole store
        // and echoes a move for each of the three points, unlike a new point, which moves alone.
        l.container.processCommand("timeline-set-time", {{"uuid", c->uuidText()}, {"time", "5"}});
        QCOMPARE(store->cues, (QList<Cue *>{c, a, b}));
        QCOMPARE(TestEnv::commandsOf(echoes),
                 (QStringList{"timeline-set-time", "timeline-move", "timeline-move", "timeline-move"}));

        // A sort's move echoes carry the point alone and are applied on a mirror.
        l.container.processCommand("timeline-move",
                                   {{"uuid", b->uuidText()}, {"parent_uuid", ""}, {"index", 0}});
        // A move is taken as it is, without a sort after it: b stands first although its time is
        // 20 seconds and c is at 5.
        QCOMPARE(store->cues.first(), b);
        l.container.processCommand("timeline-remove", {{"uuid", a->uuidText()}});
        QCOMPARE(store->cues, (QList<Cue *>{b, c}));
    }

    void statusAndState()
    {
        Lines l;
        auto *store = l.addStore();
        // A time-cue store shows up in the delta as soon as it is made; a timeline store waits
        // until something changes.
        QCOMPARE(l.container.statusJson(false), QJsonObject()); // a new store is not in a delta
        QCOMPARE(
            l.container.statusJson(true).value("stores").toArray().at(0).toObject().value("state").toString(),
            QStringLiteral("released"));
        Cue *point = l.container.addCue(store, false);
        l.container.processCommand("timeline-load-store", {{"uuid", text(store->uuid)}});
        const QJsonObject entry = l.container.statusJson(false).value("stores").toArray().at(0).toObject();
        QCOMPARE(entry.value("state").toString(), QStringLiteral("loaded"));
        // The point is listed because loading the store changed its status as well.
        QCOMPARE(entry.value("lines").toArray().at(0).toObject().value("uuid").toString(), point->uuidText());
        QCOMPARE(l.container.statusJson(false), QJsonObject());
    }

    void showFileRoundTripKeepsTimeOrder()
    {
        Lines l;
        auto *store = l.addStore();
        // Gives the store a line with axis and index, so that the comparison at the end covers
        // them too.
        l.container.setStoreLine(store, {l.world.construct->uuid(), Axis::X, 2}, false);
        // Added out of order, but sorted on the way in, so the JSON taken below already has 5, 10,
        // 20, 30.
        for (const char *time : {"30", "10", "20", "5"})
            l.addPoint(store, time)
                ->setAxisTargetValue(l.world.construct, Axis::X, Target::Position, 100, false);
        QJsonObject json = l.container.toJson();
        // Points out of order in the file are sorted on reading.
        QJsonObject storeJson = json.value("stores").toArray().at(0).toObject();
        QJsonArray lines = storeJson.value("lines").toArray();
        QJsonArray reversed;
        // Written backwards as 30, 20, 10, 5, so the reader has to sort to get the same JSON
        // again.
        for (int i = lines.size() - 1; i >= 0; --i)
            reversed.append(lines.at(i));
        // This changes a copy; json keeps the sorted order and serves as the expected result.
        storeJson.insert("lines", reversed);

        TimeLine again(&l.world.items, &l.world.settings, nullptr);
        again.fromJson({{"stores", QJsonArray{storeJson}}});
        QCOMPARE(again.toJson(), json);

        // Show type and logic changes leave the points' targets alone.
        again.showTypeChanged();
        again.logicModuleChanged();
        // Each point was given one position target, and it is still there.
        QCOMPARE(again.stores().at(0)->cues.at(0)->targetCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TimeLineTest)
#include "tst_timeline.moc"
