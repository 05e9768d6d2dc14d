// test-labels: gui
// test-libs: tarvel_program_playback Qt5::Widgets
// test-leak-stacks: full
#include "motionrecord.h"
#include "motionrecordobject.h"

#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

using Location = MotionRecordObject::Location;
// QFETCH and addColumn take only types known to Qt's metatype system, so without these two
// declarations the tables with a Location or QList<Location> column would not compile.
Q_DECLARE_METATYPE(Location)
Q_DECLARE_METATYPE(QList<Location>)

namespace {

// A fixed uuid, not a random one: BothWays puts an item with it into the players first, so a text
// that holds the same uuid also tests what happens to an item that is already there.
const QUuid ItemUuid = QUuid::fromString(QStringLiteral("{5a1d2c3e-0000-4000-8000-000000000001}"));

// The six numbers of a location go by index, 0 to 5, to x, y, z, p, t and r. The time is stored as
// a double, which is exact for the whole milliseconds used here.
QJsonObject record(qint64 time, const Location &l)
{
    return {
        {"time", double(time)}, {"x", l[0]}, {"y", l[1]}, {"z", l[2]}, {"p", l[3]}, {"t", l[4]}, {"r", l[5]}};
}

// Records are written in the order given, without sorting or merging, so a row can hand the player
// unordered times, equal times and repeats and see what it makes of them.
QJsonObject item(const QUuid &uuid, const QList<QPair<qint64, Location>> &records)
{
    QJsonArray array;
    for (const auto &entry : records)
        array.append(record(entry.first, entry.second));
    return {{"uuid", Utils::uuidToText(uuid)}, {"records", array}};
}

QJsonObject file(double duration, const QJsonArray &items)
{
    return {{"duration", duration}, {"motionitems", items}};
}

// A, B and C differ from each other in all six fields, so a mixed-up field or a wrong record shows
// in a comparison. C adds negative numbers, and Zero is what an item shows before its first
// record.
const Location A{1, 2, 3, 4, 5, 6};
const Location B{10, 20, 30, 40, 50, 60};
const Location C{-7, -8, -9, 100, 200, 300};
const Location Zero{};

// What a player holds, in words: its duration and position, then every item
// (by uuid) with its mesh objects, stored records and current location.
QStringList snapshot(const MotionRecord &player)
{
    QStringList lines{
        QStringLiteral("duration %1 position %2").arg(player.duration()).arg(player.position())};
    // Sorted by uuid so that two players compare equal whatever order objects() returns the items
    // in.
    QList<MotionRecordObject *> objects = player.objects();
    std::sort(objects.begin(), objects.end(),
              [](MotionRecordObject *a, MotionRecordObject *b) { return a->uuid() < b->uuid(); });
    for (MotionRecordObject *object : objects) {
        QJsonArray meshes;
        for (MeshObject *mesh : object->meshCluster()->meshObjects())
            meshes.append(mesh->toJson(true, nullptr));
        QStringList records;
        for (auto it = object->records().cbegin(); it != object->records().cend(); ++it) {
            // Records are keyed by their negated time: the one at 1000 ms has the key -1000, and
            // negating it again gives the time to print.
            QStringList values{QString::number(-it.key())};
            for (qint32 v : it.value())
                values << QString::number(v);
            records << values.join(',');
        }
        QStringList location;
        for (qint32 v : object->location())
            location << QString::number(v);
        // One line per item, so a failed comparison of two snapshots points to the item that
        // differs.
        lines << object->uuid().toString() + " meshes " +
                     QJsonDocument(meshes).toJson(QJsonDocument::Compact) + " records " + records.join(' ') +
                     " at " + location.join(',');
    }
    return lines;
}

// Loads a file's text both ways, into players that already hold an item
// and a duration of 777 ms: through Qt's document and as the program loads
// it. Both must hold and have announced the same.
struct BothWays
{
    MotionRecord viaDocument;
    MotionRecord viaText;
    QStringList documentEvents;
    QStringList textEvents;

    // The order matters: both players get the starting item first and are followed only then, so
    // the event lists hold just what loading the text announces, not the setup.
    explicit BothWays(const QByteArray &text)
    {
        // The starting state makes a failed load visible. The item must be gone afterwards, and
        // 777 must still be there when the text sets no duration.
        const QJsonObject before{
            {"duration", 777},
            {"motionitems",
             QJsonArray{QJsonObject{
                 {"uuid", Utils::uuidToText(ItemUuid)},
                 {"records",
                  QJsonArray{QJsonObject{
                      {"time", 0}, {"x", 1}, {"y", 1}, {"z", 1}, {"p", 1}, {"t", 1}, {"r", 1}}}}}}}};
        viaDocument.loadFromJson(before);
        viaText.loadFromJson(before);
        follow(&viaDocument, &documentEvents);
        follow(&viaText, &textEvents);
        // fromJson gives a null document for text it can't parse, and object() is empty for that
        // as well as for an array root. Such a text therefore loads like an empty root, and
        // loadFromText has to end up the same.
        viaDocument.loadFromJson(QJsonDocument::fromJson(text).object());
        viaText.loadFromText(text);
    }

    // Additions and removals go into one list, marked + and -, so the comparison covers their
    // order too: a removal announced after an addition differs from one announced before it.
    static void follow(MotionRecord *player, QStringList *events)
    {
        QObject::connect(player, &MotionRecord::objectAdded, player, [events](MotionRecordObject *object) {
            events->append("+" + object->uuid().toString());
        });
        QObject::connect(player, &MotionRecord::objectRemoved, player,
                         [events](const QUuid &uuid) { events->append("-" + uuid.toString()); });
    }
};

} // namespace

// Qt Test runs initTestCase first and then each slot, once per row of the _data slot of the same
// name. The tests build their own players or items, so they don't depend on each other; only the
// two pythonWritten tests share something, the folder that initTestCase fills.
class TestMotionRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void locationAtPosition_data();
    void locationAtPosition();
    void player_data();
    void player();
    void newLocationOnlyOnChange();
    void secondFileSameDurationWhilePaused();
    void durationReading_data();
    void durationReading();
    void duplicateUuidReplacesFirst();
    void emptyRootRemovesItemsKeepsDuration();
    void extremeTimes();
    void textReadsAsDocument_data();
    void textReadsAsDocument();
    void pythonWrittenFile_data();
    void pythonWrittenFile();
    void pythonWrittenEdges_data();
    void pythonWrittenEdges();

private:
    // Holds the files the Python script writes. It lives as long as the test object, so the files
    // are still there for the last test, and it is deleted with it.
    QTemporaryDir m_pythonDir;
};

using Records = QList<QPair<qint64, Location>>;
// The alias is needed here: the macro takes one argument, and the comma inside QPair<qint64,
// Location> would split the type in two.
Q_DECLARE_METATYPE(Records)

void TestMotionRecord::locationAtPosition_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<Location>("expected");
    // How many records remain after loading, which tells apart a record that was dropped or
    // replaced from one that is merely not shown.
    QTest::addColumn<int>("stored");

    // The rule behind these rows is that the latest record at or before the position counts, with
    // no blending between records: 1500 gives B from 1000 ms, 999 still gives A, and 60000 stays
    // at C.
    const Records three{{0, A}, {1000, B}, {2000, C}};
    QTest::newRow("between records") << three << qint64(1500) << B << 3;
    QTest::newRow("on a record") << three << qint64(1000) << B << 3;
    QTest::newRow("just before a record") << three << qint64(999) << A << 3;
    QTest::newRow("on the latest") << three << qint64(2000) << C << 3;
    QTest::newRow("past the latest") << three << qint64(60000) << C << 3;
    // Two records at 1000 ms share one place, so the second overwrites B and two remain, at 0 and
    // 1000 ms. At 1500 ms C is shown.
    QTest::newRow("same time: later replaces")
        << Records{{0, A}, {1000, B}, {1000, C}} << qint64(1500) << C << 2;
    QTest::newRow("start later: zeros before") << Records{{500, A}, {900, B}} << qint64(499) << Zero << 2;
    QTest::newRow("start later: shown from it") << Records{{500, A}, {900, B}} << qint64(500) << A << 2;
    // An item returning to its start shows its start again.
    QTest::newRow("return to the start") << Records{{0, A}, {1000, B}, {2000, A}} << qint64(2500) << A << 3;
    // A repeat of the latest location changes nothing shown and is dropped.
    QTest::newRow("repeat of the latest") << Records{{0, A}, {1000, B}, {2000, B}} << qint64(2500) << B << 2;
    // Only the repeat at 2000 ms is dropped. The move at 3000 ms is kept, which leaves records at
    // 0, 1000 and 3000 ms.
    QTest::newRow("repeat then move")
        << Records{{0, A}, {1000, B}, {2000, B}, {3000, C}} << qint64(2500) << B << 3;
    // Records out of order are kept by time.
    QTest::newRow("unordered") << Records{{2000, C}, {0, A}, {1000, B}} << qint64(1500) << B << 3;
    // C at 1000 ms equals the latest record but lies before it in time, so it must stay. Dropping
    // it as a repeat would show A at 1500 ms.
    QTest::newRow("earlier repeat of latest kept")
        << Records{{2000, C}, {1000, C}, {0, A}} << qint64(1500) << C << 3;
}

void TestMotionRecord::locationAtPosition()
{
    QFETCH(Records, records);
    QFETCH(qint64, position);
    QFETCH(Location, expected);
    QFETCH(int, stored);

    MotionRecord player;
    // The duration of 60000 ms reaches as far as the largest position in the rows.
    player.loadFromJson(file(60000, {item(ItemUuid, records)}));
    MotionRecordObject *object = player.object(ItemUuid);
    QVERIFY(object);
    QCOMPARE(object->recordCount(), stored);
    player.setPosition(position);
    QCOMPARE(object->location(), expected);
    // Seeking back and forth lands on the same place.
    player.setPosition(0);
    // Coming from 0 again, the lookup must not depend on the position it was at before.
    player.setPosition(position);
    QCOMPARE(object->location(), expected);
}

void TestMotionRecord::player_data()
{
    // Steps: "play", "pause", "toggle", "stop", "seek N", "tick N" (the
    // tick's body with N ms elapsed). Duration 1000.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("statusSignals");
    // The two signal columns count emissions over all steps, so a signal sent without a change
    // fails a row even if the final state is right.
    QTest::addColumn<int>("positionSignals");

    QTest::newRow("tick while stopped") << QStringList{"tick 100"} << qint64(0) << false << 0 << 0;
    QTest::newRow("play and tick") << QStringList{"play", "tick 100", "tick 50"} << qint64(150) << true << 1
                                   << 2;
    QTest::newRow("play twice") << QStringList{"play", "play"} << qint64(0) << true << 1 << 0;
    QTest::newRow("pause while stopped") << QStringList{"pause"} << qint64(0) << false << 0 << 0;
    QTest::newRow("pause holds position")
        << QStringList{"play", "tick 300", "pause", "tick 300"} << qint64(300) << false << 2 << 1;
    // The second tick would reach 1200 ms but is held at the duration, 1000, and playing ends
    // there. That makes two status signals, for play and for the end, and two position signals.
    QTest::newRow("reach the end") << QStringList{"play", "tick 600", "tick 600"} << qint64(1000) << false
                                   << 2 << 2;
    QTest::newRow("exactly the end") << QStringList{"play", "tick 1000"} << qint64(1000) << false << 2 << 1;
    // The only position signal comes from the seek. Play still changes the status, and the tick
    // changes it back because there is nothing left to play.
    QTest::newRow("play at the end stops without moving")
        << QStringList{"seek 1000", "play", "tick 50"} << qint64(1000) << false << 2 << 1;
    // Stop returns to 0, which is the second position signal after the seek, but the player was
    // not playing, so no status signal is sent.
    QTest::newRow("stop while paused") << QStringList{"seek 400", "stop"} << qint64(0) << false << 0 << 2;
    QTest::newRow("stop while playing")
        << QStringList{"play", "tick 200", "stop"} << qint64(0) << false << 2 << 2;
    QTest::newRow("toggle twice") << QStringList{"toggle", "tick 100", "toggle", "tick 100"} << qint64(100)
                                  << false << 2 << 1;
    QTest::newRow("seek to same position") << QStringList{"seek 0"} << qint64(0) << false << 0 << 0;
    // A seek does not interrupt playing, and the next tick counts on from the new position: 700 +
    // 100 = 800.
    QTest::newRow("seek while playing")
        << QStringList{"play", "seek 700", "tick 100"} << qint64(800) << true << 1 << 2;
}

void TestMotionRecord::player()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, position);
    QFETCH(bool, playing);
    QFETCH(int, statusSignals);
    QFETCH(int, positionSignals);

    MotionRecord player;
    // B starts at 500 ms, in the middle of the 1000 ms, so the item's location at the end shows
    // whether it followed the position.
    player.loadFromJson(file(1000, {item(ItemUuid, {{0, A}, {500, B}})}));
    // The spies are created after loading, so signals sent by the load itself are not counted.
    QSignalSpy status(&player, &MotionRecord::statusChanged);
    QSignalSpy moved(&player, &MotionRecord::positionChanged);
    for (const QString &step : steps) {
        const QStringList words = step.split(' ');
        if (words[0] == "play")
            player.play();
        else if (words[0] == "pause")
            player.pause();
        else if (words[0] == "toggle")
            player.togglePlayPause();
        else if (words[0] == "stop")
            player.stop();
        else if (words[0] == "seek")
            player.setPosition(words[1].toLongLong());
        else if (words[0] == "tick")
            player.advance(words[1].toLongLong());
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(player.position(), position);
    QCOMPARE(player.isPlaying(), playing);
    QCOMPARE(status.count(), statusSignals);
    QCOMPARE(moved.count(), positionSignals);
    // The record at 500 ms counts from 500 itself, hence >= and not >.
    QCOMPARE(player.object(ItemUuid)->location(), position >= 500 ? B : A);
}

void TestMotionRecord::newLocationOnlyOnChange()
{
    MotionRecord player;
    player.loadFromJson(file(5000, {item(ItemUuid, {{0, A}, {1000, B}, {2000, C}})}));
    MotionRecordObject *object = player.object(ItemUuid);
    QCOMPARE(object->location(), A);
    QSignalSpy spy(object, &MotionRecordObject::newLocation);
    // All three positions lie before the record at 1000 ms, so the item stays at A and must not
    // announce anything.
    for (qint64 t : {100, 500, 999})
        player.setPosition(t);
    QCOMPARE(spy.count(), 0);
    player.setPosition(1000);
    QCOMPARE(spy.count(), 1);
    // The signal carries the six numbers as separate arguments in the order of Location; the first
    // and the last are checked.
    QCOMPARE(spy.last().at(0).toInt(), B[0]);
    QCOMPARE(spy.last().at(5).toInt(), B[5]);
    // Going to 4000 ms moves the item to C and sends the second signal. At 4500 ms it is still at
    // C, so the count stays at 2.
    player.setPosition(4000);
    player.setPosition(4500);
    QCOMPARE(spy.count(), 2);
    // Going backwards is a change like any other: C to A sends the third signal.
    player.setPosition(0);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(object->location(), A);
}

void TestMotionRecord::secondFileSameDurationWhilePaused()
{
    MotionRecord player;
    QSignalSpy durations(&player, &MotionRecord::durationChanged);
    player.loadFromJson(file(60000, {item(ItemUuid, {{0, A}, {1000, B}})}));
    QCOMPARE(durations.count(), 1);
    player.setPosition(1500);
    const QUuid other = QUuid::createUuid();
    QSignalSpy removed(&player, &MotionRecord::objectRemoved);
    QSignalSpy added(&player, &MotionRecord::objectAdded);
    // The same duration again sends no durationChanged and leaves the position at 1500 ms, while
    // the old item is replaced by the new one.
    player.loadFromJson(file(60000, {item(other, {{0, C}, {1000, B}})}));
    QCOMPARE(durations.count(), 1);
    QCOMPARE(player.position(), qint64(1500));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<QUuid>(), ItemUuid);
    QCOMPARE(added.count(), 1);
    QVERIFY(!player.object(ItemUuid));
    // The new item stands at its 0 ms location until the position changes.
    QCOMPARE(player.object(other)->location(), C);
    // The move to 1600 ms makes the new item look up its records, and the latest one by then is B
    // at 1000 ms.
    player.setPosition(1600);
    QCOMPARE(player.object(other)->location(), B);

    // A differing duration goes back to 0 and keeps playing.
    player.play();
    player.loadFromJson(file(30000, {}));
    QCOMPARE(player.position(), qint64(0));
    QCOMPARE(player.duration(), qint64(30000));
    QVERIFY(player.isPlaying());
}

// A JSON number sets the duration, but one that is not whole or does not fit 32 bits reads as 0:
// 1500.5 is not cut to 1500, and 4294967296 does not wrap. A value that is no number, or a missing
// one, keeps the old duration.
void TestMotionRecord::durationReading_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("whole") << QJsonValue(60000) << qint64(60000);
    QTest::newRow("fraction") << QJsonValue(1500.5) << qint64(0);
    QTest::newRow("above 32 bits") << QJsonValue(4294967296.0) << qint64(0);
    QTest::newRow("32-bit max") << QJsonValue(2147483647.0) << qint64(2147483647);
    QTest::newRow("text keeps") << QJsonValue("60000") << qint64(777);
    QTest::newRow("missing keeps") << QJsonValue(QJsonValue::Undefined) << qint64(777);
}

void TestMotionRecord::durationReading()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, expected);
    MotionRecord player;
    // Starting from 777 tells a duration that was kept from one that was read as 0.
    player.setDuration(777);
    QJsonObject root{{"motionitems", QJsonArray{}}};
    // An undefined value stands for a missing key, so nothing is inserted.
    if (!value.isUndefined())
        root.insert("duration", value);
    player.loadFromJson(root);
    QCOMPARE(player.duration(), expected);
}

void TestMotionRecord::duplicateUuidReplacesFirst()
{
    MotionRecord player;
    QList<QUuid> scene; // what a scene following the signals would hold
    connect(&player, &MotionRecord::objectAdded, this,
            [&](MotionRecordObject *object) { scene.append(object->uuid()); });
    connect(&player, &MotionRecord::objectRemoved, this, [&](const QUuid &uuid) { scene.removeOne(uuid); });
    // Both items have the same uuid in one file. The second takes the first one's place, with its
    // own records: B at 0 ms, not A.
    player.loadFromJson(file(5000, {item(ItemUuid, {{0, A}}), item(ItemUuid, {{0, B}, {1000, C}})}));
    QCOMPARE(scene, QList<QUuid>{ItemUuid});
    QCOMPARE(player.objects().size(), 1);
    // A QPointer turns null when its object is deleted, which the check after clear() relies on.
    QPointer<MotionRecordObject> second = player.object(ItemUuid);
    QCOMPARE(second->location(), B);
    // The replaced object must not remain as a child of the player, where it would live on unseen
    // until the player ends.
    QCOMPARE(player.findChildren<MotionRecordObject *>().size(), 1);
    player.setPosition(1000);
    QCOMPARE(second->location(), C);
    // No event loop runs between clear() and the checks, so the object has to be deleted at once
    // and its removal announced by then.
    player.clear();
    QVERIFY(scene.isEmpty());
    QVERIFY(second.isNull());
}

void TestMotionRecord::emptyRootRemovesItemsKeepsDuration()
{
    MotionRecord player;
    player.loadFromJson(file(5000, {item(ItemUuid, {{0, A}})}));
    QSignalSpy removed(&player, &MotionRecord::objectRemoved);
    // A root without "motionitems" counts as an empty list, so the item goes, while a root without
    // "duration" leaves the 5000 ms as they are.
    player.loadFromJson(QJsonObject{});
    QCOMPARE(removed.count(), 1);
    QVERIFY(player.objects().isEmpty());
    QCOMPARE(player.duration(), qint64(5000));
}

void TestMotionRecord::extremeTimes()
{
    // Times at both ends of the 32-bit range: their negation and order hold.
    const qint64 low = std::numeric_limits<qint32>::min();
    // The negation of the lowest time, -2147483648, is 2147483648 and no longer fits 32 bits, so a
    // 32-bit key would put that record in the wrong place.
    const qint64 high = std::numeric_limits<qint32>::max();
    MotionRecordObject object(ItemUuid, nullptr, nullptr);
    object.addRecord(low, 1, 1, 1, 1, 1, 1);
    object.addRecord(0, 2, 2, 2, 2, 2, 2);
    object.addRecord(high, 3, 3, 3, 3, 3, 3);
    QCOMPARE(object.recordCount(), 3);
    object.setTime(low);
    QCOMPARE(object.location()[0], 1);
    // One millisecond before the last record, the one at 0 ms must still count.
    object.setTime(high - 1);
    QCOMPARE(object.location()[0], 2);
    // The largest 64-bit position can be negated without overflow and must find the last record.
    object.setTime(std::numeric_limits<qint64>::max());
    QCOMPARE(object.location()[0], 3);
}

void TestMotionRecord::textReadsAsDocument_data()
{
    // A file's text, and how many items it loads (0 also where the text is
    // no document with an object root: then every item goes and the
    // duration stays).
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("items");
    // Whether the text is read in the streaming pass (or left to Qt's
    // parser: texts that are no JSON to it, and forms only Qt accepts).
    QTest::addColumn<bool>("streamed");

    // The same uuid as the starting item of BothWays, so loading an item with u replaces one that
    // is already there, while v is new.
    const QByteArray u = Utils::uuidToText(ItemUuid).toLatin1();
    const QByteArray v =
        Utils::uuidToText(QUuid::fromString(QStringLiteral("{5a1d2c3e-0000-4000-8000-00000000fff2}")))
            .toLatin1();
    const QByteArray r0 = R"({"time":0,"x":1,"y":2,"z":3,"p":4,"t":5,"r":6})";
    const QByteArray r1 = R"({"time":1000,"x":10,"y":20,"z":30,"p":40,"t":50,"r":60})";
    const QByteArray r2 = R"({"time":2000,"x":1,"y":2,"z":3,"p":4,"t":5,"r":6})";
    // The item goes from A to B and back to A, so all three records must be kept.
    const QByteArray records = '[' + r0 + ',' + r1 + ',' + r2 + ']';
    const QByteArray cube = R"([{"name":"Cube"}])";
    // These two helpers build raw text instead of using the functions of the same names above,
    // because a QJsonObject can hold neither repeated keys nor broken JSON.
    auto item = [&](const QByteArray &uuid, const QByteArray &rest) {
        return R"({"uuid":")" + uuid + R"(","meshobject":)" + cube + R"(,"records":)" + rest + '}';
    };
    auto file = [](const QByteArray &items) { return R"({"duration":5000,"motionitems":[)" + items + "]}"; };
    // Puts two number texts, exactly as written, into x and y of a single record at 0 ms, so each
    // row tests two forms at once.
    auto numbers = [&](const QByteArray &x, const QByteArray &y) {
        return file(R"({"uuid":")" + u + R"(","records":[{"time":0,"x":)" + x + R"(,"y":)" + y +
                    R"(,"z":0,"p":0,"t":0,"r":0}]})");
    };
    const QByteArray plain = file(item(u, records) + ',' + item(v, '[' + r1 + ']'));

    QTest::newRow("plain") << plain << 2 << true;
    QTest::newRow("pretty, with a byte order mark")
        << "\xEF\xBB\xBF \r\n" + QJsonDocument::fromJson(plain).toJson(QJsonDocument::Indented) + "\t\n"
        << 2 << true;
    QTest::newRow("empty root") << QByteArray("{}") << 0 << true;
    // The last "duration" is a string, so the earlier 5000 must not be used and 777 stays. The
    // last "motionitems" lists both v and u, which makes two items.
    QTest::newRow("root keys repeat: the last counts")
        << R"({"motionitems":[)" + item(u, records) + R"(],"duration":5000,"duration":"x","motionitems":[)" +
               item(v, records) + "," + item(u, records) + "]}"
        << 2 << true;
    // Earlier values must leave nothing behind when a key comes again. The first item ends up with
    // uuid u and the full records; the second ends with an object as its records, after a good
    // list. One item is loaded.
    QTest::newRow("item keys repeat: the last counts")
        << file(R"({"uuid":12,"records":5,"meshobject":[],"uuid":")" + u + R"(","records":[)" + r1 +
                R"(],"meshobject":)" + cube + R"(,"records":)" + records + R"(,"meshobject":"none"},)" +
                R"({"uuid":")" + v + R"(","records":)" + records + R"(,"records":{}})")
        << 1 << true;
    QTest::newRow("record fields repeat: the last counts")
        << file(R"({"uuid":")" + u +
                R"(","records":[{"time":0,"x":1,"y":2,"z":3,"p":4,"t":5,"r":6,"x":"1"},)"
                R"({"time":500,"x":"1","y":2,"z":3,"p":4,"t":5,"r":6,"x":9,"time":700}]})")
        << 1 << true;
    QTest::newRow("skipped elements, values nested in records")
        << file(R"(1,"a",null,[],{},{"uuid":")" + u +
                R"(","records":[1,[],"r",{"time":0,"x":[1,{"a":2}],"y":2,"z":3,"p":4,"t":5,"r":6},)"
                R"({"time":0,"x":7,"y":2,"z":3,"p":4,"t":5,"r":6,"extra":{"deep":[[[]]],"n":true}}]})")
        << 1 << true;
    QTest::newRow("escapes in keys and strings")
        << file(R"({"\u0075uid":")" + QByteArray(u).replace("/", "\\/") +
                R"(","meshobject":[{"name":"C\u00fcbe \"\\\/\b\f\n\r\t\ud83d\ude00"}],"records":[)"
                R"({"\u0074ime":0,"x":1,"y":2,"z":3,"p":4,"t":5,"r\u0000":6,"r":7}]})")
        << 1 << true;
    QTest::newRow("a repeated uuid replaces the earlier item")
        << file(item(u, records) + ',' + item(u, "[]")) << 1 << true;
    QTest::newRow("whole numbers in other forms") << numbers("1.0", "1E+2") << 1 << true;
    QTest::newRow("negative zeros") << numbers("-0", "-0.0e5") << 1 << true;
    // As a double the second number is exactly 2147483647, since the tiny fraction is lost in
    // rounding. Whether a number is whole must therefore be decided after the conversion, not from
    // its digits, or the two ways would differ.
    QTest::newRow("fractions") << numbers("1.5", "2147483647.0000000001") << 1 << true;
    QTest::newRow("just outside 32 bits") << numbers("2147483648", "-2147483649") << 1 << true;
    QTest::newRow("outside 64 bits") << numbers("123456789012345678901234567890", "-9223372036854775809") << 1
                                     << true;
    QTest::newRow("64-bit limits") << numbers("9223372036854775807", "-9223372036854775808") << 1 << true;
    // 4.9e-324 is still a double above zero, and 0e-400 is plain zero, so neither may be treated
    // as the underflow of 1e-400 below.
    QTest::newRow("smallest double, zero with a large exponent")
        << numbers("4.9e-324", "0e-400") << 1 << true;
    QTest::newRow("number forms only Qt accepts") << numbers("1.", ".5") << 1 << false;
    // A number that no double can hold makes Qt refuse the whole text, not just that field, so no
    // item is loaded and the duration stays at 777.
    QTest::newRow("number overflowing a double") << numbers("1e400", "0") << 0 << false;
    QTest::newRow("number underflowing a double") << numbers("1e-400", "0") << 0 << false;
    QTest::newRow("a record time as a fraction")
        << file(item(u, R"([{"time":0.5,"x":1,"y":2,"z":3,"p":4,"t":5,"r":6}])")) << 1 << true;
    QTest::newRow("not a number") << numbers("NaN", "0") << 0 << false;
    // Valid JSON that the streaming pass reads to the end, but without an object as root it holds
    // no items.
    QTest::newRow("root is an array") << '[' + plain + ']' << 0 << true;
    QTest::newRow("root is a number") << QByteArray("5") << 0 << true;
    QTest::newRow("whitespace only") << QByteArray(" \n") << 0 << false;
    QTest::newRow("garbage after the root") << plain + " x" << 0 << false;
    // The zero byte is made with QByteArray(1, '\0') because a string literal would end at it.
    QTest::newRow("zero byte after the root") << plain + QByteArray(1, '\0') << 0 << false;
    QTest::newRow("zero byte in a string") << file(item(u + QByteArray(1, '\0'), records)) << 1 << false;
    // The cut falls after "x":1, between the two digits of 10, so what remains looks like a
    // complete number in an unfinished record.
    QTest::newRow("cut in a record") << plain.left(plain.indexOf("\"x\":10") + 5) << 0 << false;
    QTest::newRow("cut in a string") << plain.left(plain.indexOf(u) + 5) << 0 << false;
    QTest::newRow("cut in a UTF-8 sequence") << R"({"duration":5000,"motionitems":[{"uuid":")" + u +
                                                    R"(","meshobject":[{"name":"Cube )" + "\xE2\x82"
                                             << 0 << false;
    // C0 80 is a two-byte form of U+0000, ED A0 80 stands for the surrogate U+D800, and F4 90 80
    // 80 for U+110000, just past the last code point. None is valid UTF-8, and the whole text is
    // refused.
    QTest::newRow("overlong UTF-8") << file(item(u + "\xC0\x80", records)) << 0 << false;
    QTest::newRow("surrogate written in UTF-8") << file(item(u + "\xED\xA0\x80", records)) << 0 << false;
    QTest::newRow("beyond U+10FFFF") << file(item(u + "\xF4\x90\x80\x80", records)) << 0 << false;
    // EF BF BE is U+FFFE, which is properly encoded although no character is assigned to it, so it
    // must not be refused like the rows before.
    QTest::newRow("noncharacter") << file(item(u + "\xEF\xBF\xBE", records)) << 1 << true;
    QTest::newRow("lone low surrogate escape") << file(item(u + "\\udc00", records)) << 1 << true;
    QTest::newRow("lone high surrogate escape") << file(item(u + "\\ud800", records)) << 1 << false;
    QTest::newRow("tab and unknown escape only Qt accepts") << file(item(u + "\t\\q", records)) << 1 << false;
    QTest::newRow("trailing comma") << file(item(u, records) + ',') << 0 << false;

    // The first depth is beyond the reader's own limit but within Qt's, so the text is handed over
    // and still loads. The second is beyond the 1024 levels Qt's parser allows, so nothing loads.
    for (int depth : {MotionRecordReader::MaxDepth + 10, 1100}) {
        const QByteArray nested = QByteArray(depth, '[') + QByteArray(depth, ']');
        QTest::addRow("nested %d deep", depth)
            << file(R"({"uuid":")" + u + R"(","meshobject":[{"name":"Cube","extra":)" + nested +
                    R"(}],"records":)" + records + '}')
            << (depth > 1000 ? 0 : 1) << false;
    }
}

void TestMotionRecord::textReadsAsDocument()
{
    QFETCH(QByteArray, text);
    QFETCH(int, items);
    QFETCH(bool, streamed);
    // Starts as the opposite of the expected value, so the comparison also fails if fromText does
    // not set it.
    bool inOnePass = !streamed;
    MotionRecordReader::fromText(text, &inOnePass);
    QCOMPARE(inOnePass, streamed);
    BothWays both(text);
    // The events are compared as well as the final state, since two loads can end alike but
    // announce different steps on the way.
    QCOMPARE(both.textEvents, both.documentEvents);
    QCOMPARE(snapshot(both.viaText), snapshot(both.viaDocument));
    QCOMPARE(both.viaText.objects().size(), items);
    if (items == 0)
        QCOMPARE(both.viaText.duration(), qint64(777));
}

void TestMotionRecord::initTestCase()
{
    // A signal spy can store an argument only if its type is registered, and objectAdded carries
    // this pointer.
    qRegisterMetaType<MotionRecordObject *>();
    QVERIFY(m_pythonDir.isValid());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {TestEnv::sourceDir() + QStringLiteral("/tests/programs/motion_record_writer.py"),
                  m_pythonDir.path()});
    // False when python3 can't be started as well as when it takes over a minute. A failure here
    // makes Qt Test skip the test functions, so none looks for files that were not written.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
}

void TestMotionRecord::pythonWrittenFile_data()
{
    QTest::addColumn<bool>("viaText");
    QTest::newRow("through a document") << false;
    QTest::newRow("as the program loads it") << true;
}

void TestMotionRecord::pythonWrittenFile()
{
    QFETCH(bool, viaText);
    QFile in(m_pythonDir.filePath("mixed.kxplay"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();

    MotionRecord player;
    QSignalSpy added(&player, &MotionRecord::objectAdded);
    if (viaText) {
        player.loadFromText(text);
    } else {
        // Checked separately, because an unreadable file would otherwise load as an empty root and
        // fail only later, with a less clear message.
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QVERIFY(document.isObject());
        player.loadFromJson(document.object());
    }
    QCOMPARE(player.duration(), qint64(3000));
    // The two sound items; every malformed item is skipped.
    const QUuid a = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{ffeeddcc-bbaa-9988-7766-554433221100}"));
    QCOMPARE(added.count(), 2);
    MotionRecordObject *first = player.object(a);
    MotionRecordObject *second = player.object(b);
    QVERIFY(first && second);
    QCOMPARE(first->recordCount(), 3);
    QCOMPARE(first->meshCluster()->meshObjects().size(), 1);
    QCOMPARE(first->location(), A);
    // The second item has no record at 0 ms, so it stands at zeros until its first one, which has
    // been reached by 700 ms.
    QCOMPARE(second->location(), Zero);
    player.setPosition(700);
    QCOMPARE(first->location(), A);
    QCOMPARE(second->location(), (Location{-100, -200, -300, 0, 0, 0}));
    player.setPosition(1000);
    QCOMPARE(first->location(), B);
    // Fractions and numbers outside 32 bits read as 0; both 32-bit limits
    // are read as they are.
    player.setPosition(2500);
    QCOMPARE(first->location(), (Location{0, 0, std::numeric_limits<qint32>::min(), 2147483647, 0, 7}));
}

void TestMotionRecord::pythonWrittenEdges_data()
{
    // A file the Python writer made; the items it loads; the location of
    // the first sound item at 0, 1000 and 2000 ms (none when it loads none).
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("items");
    QTest::addColumn<QList<Location>>("locations");

    const qint32 min = std::numeric_limits<qint32>::min();
    // Each location lists the six fields at one time. Numbers that don't read as whole 32-bit
    // values appear as 0, while 2147483647 and the minimum are kept.
    QTest::newRow("numbers in float and long forms")
        << "numbers.kxplay" << 1
        << QList<Location>{{1000, 0, 2147483647, min, 0, 0}, {0, 0, 0, 0, 0, 7}, {100, 0, 0, 0, 0, 5}};
    QTest::newRow("byte order mark") << "bom.kxplay" << 2
                                     << QList<Location>{A, B, {0, 0, min, 2147483647, 0, 7}};
    QTest::newRow("mesh objects nested deep") << "deep.kxplay" << 1 << QList<Location>{A, A, A};
    // A text cut off halfway is refused as a whole, so even items that were complete before the
    // cut are not loaded.
    QTest::newRow("cut in half") << "truncated.kxplay" << 0 << QList<Location>{};
    QTest::newRow("infinity") << "infinity.kxplay" << 0 << QList<Location>{};
}

void TestMotionRecord::pythonWrittenEdges()
{
    QFETCH(QString, name);
    QFETCH(int, items);
    QFETCH(QList<Location>, locations);
    QFile in(m_pythonDir.filePath(name));
    QVERIFY(in.open(QIODevice::ReadOnly));
    BothWays both(in.readAll());
    QCOMPARE(both.textEvents, both.documentEvents);
    QCOMPARE(snapshot(both.viaText), snapshot(both.viaDocument));
    QCOMPARE(both.viaText.objects().size(), items);
    // Without items there is no object to look up, so the test ends once the old duration is
    // confirmed.
    if (items == 0) {
        QCOMPARE(both.viaText.duration(), qint64(777));
        return;
    }
    const QUuid a = QUuid::fromString(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    MotionRecordObject *object = both.viaText.object(a);
    QVERIFY(object);
    QCOMPARE(object->meshCluster()->meshObjects().size(), 1);
    for (int i = 0; i < locations.size(); ++i) {
        // Asks 1 ms past each time, at 1, 1001 and 2001, where the record that began at 0, 1000 or
        // 2000 ms still counts.
        both.viaText.setPosition(1000 * i + 1);
        QCOMPARE(object->location(), locations.at(i));
    }
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its moc output has to
// be included after it.
QTEST_MAIN(TestMotionRecord)
#include "tst_motionrecord.moc"
