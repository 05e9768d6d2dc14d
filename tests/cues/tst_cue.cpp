/*
 * Exercises a cue through two entrances: its setters, and the named JSON commands that Cues::apply
 * feeds to processCommand. The last bool argument of a setter decides the route. False changes the
 * cue at once and emits the echo serverRemoteCommand, while true only emits the request
 * clientRemoteCommand and changes nothing. Spies on the two signals show what was applied and what
 * was merely asked for. Parents come before loops in the tests, because a loop link is accepted
 * only inside the cue's own tree.
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "framework/cueworld.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"

// The cue record (time, status, loops, tree helpers, limits, JSON with its
// two passes) and its commands with their echoes.
namespace {

// Cues of one owner list, as a container holds them.
struct Cues
{
    // Supplies the devices, the IO and the settings that cues and their targets refer to.
    CueWorld world;
    QObject owner;
    // Holds the cues without a parent, in order. Each new cue enters it, and a move under a parent
    // takes the cue out again.
    QList<Cue *> top;

    Cue *make(const QString &name, int kind = Cue::SimpleCueKind)
    {
        // The cue receives the address of the list, not a copy, which is how later moves can
        // reorder it.
        return new Cue(&owner, name, kind, &top, world.items.devices(), &world.settings, QString());
    }
    // Runs a command as if it had arrived from outside. The name is the kind's text plus the
    // suffix, such as "simplecue" and "-move". The data is taken by value, so adding the uuid
    // leaves the caller's object as it was.
    void apply(Cue *cue, const QString &suffix, QJsonObject data)
    {
        data.insert("uuid", cue->uuidText());
        // A command may name a nested cue as parent or link, and top holds only roots, so the
        // whole forest is flattened first. The list is a snapshot and does not follow the moves
        // the command makes.
        QList<Cue *> all;
        for (Cue *t : qAsConst(top))
            Cue::collectTree(all, t);
        cue->processCommand(cue->kindText() + suffix, data, &all, &world.items);
    }
};

// The start time is a copy that timeFromText changes in place, so fields the text does not set
// show through in the result. Numbers are printed without padding: ".40" means 40 ms and ".500"
// means 500 ms.
QString timeOf(const QString &text, Cue::CueTime start = {})
{
    Cue::timeFromText(text, start);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(start.hours)
        .arg(start.minutes)
        .arg(start.seconds)
        .arg(start.milliseconds);
}

} // namespace

class CueTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row starts from 7:8:9 and 10 ms, so a 7:8:9 in the result means the fields were kept,
    // and a 10 after the point means the milliseconds were.
    void timeFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::newRow("seconds and a fraction") << "12.5"
                                                << "0:0:12.500";
        QTest::newRow("three fields") << "1:02:03.04"
                                      << "1:2:3.40";
        // A leading minutes field may exceed 59 and carries into the hours: 90 minutes become
        // 1:30. With an hours field in front, 60 minutes are refused, as a later row shows.
        QTest::newRow("minutes over an hour") << "90:05"
                                              << "1:30:5.0";
        QTest::newRow("seconds only") << "3725"
                                      << "1:2:5.0";
        // The refused text keeps hours, minutes and seconds, but the milliseconds still fall to 0
        // because the text has no fraction.
        QTest::newRow("minutes out of range keep the rest") << "1:60:00"
                                                            << "7:8:9.0";
        QTest::newRow("hours clamp") << "123:00:00"
                                     << "99:0:0.0";
        QTest::newRow("huge hours clamp") << "70000:00:00"
                                          << "99:0:0.0";
        // A negative hour ends at the upper bound too, not at 0.
        QTest::newRow("negative hours clamp") << "-1:00:00"
                                              << "99:0:0.0";
        // 4000000 seconds are 1111 hours, 6 minutes and 40 seconds. Only the hours are cut to 99,
        // and the rest stays.
        QTest::newRow("seconds beyond 99 hours") << "4000000"
                                                 << "99:6:40.0";
        QTest::newRow("no digits") << "abc"
                                   << "7:8:9.0";
        // A fraction of more than three digits, or an empty one, leaves the old milliseconds,
        // while a text with two points sets them to 0.
        QTest::newRow("long fraction keeps ms") << "5.1234"
                                                << "0:0:5.10";
        QTest::newRow("two points") << "5.1.2"
                                    << "0:0:5.0";
        QTest::newRow("empty fraction keeps ms") << "1:2:3."
                                                 << "1:2:3.10";
    }
    void timeFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        Cue::CueTime start;
        start.hours = 7;
        start.minutes = 8;
        start.seconds = 9;
        start.milliseconds = 10;
        QCOMPARE(timeOf(text, start), time);
    }

    // The editors send a typed time only when the grammar reads all of it,
    // so a half-read text never moves a cue to a time nobody typed.
    void isTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::newRow("hh:mm:ss.zzz") << "00:01:05.250" << true;
        QTest::newRow("seconds") << "3725" << true;
        QTest::newRow("m:s with tenths") << "90:05.5" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("minutes out of range") << "1:60:00" << false;
        QTest::newRow("letter in seconds") << "1:5x" << false;
        QTest::newRow("second field 60") << "5:60" << false;
        QTest::newRow("four fields") << "1:2:3:4" << false;
        QTest::newRow("long fraction") << "5.1234" << false;
        QTest::newRow("empty fraction") << "1:2:3." << false;
        QTest::newRow("two points") << "5.1.2" << false;
        QTest::newRow("sign") << "-1:00:00" << false;
        QTest::newRow("blank around") << " 5" << false;
        QTest::newRow("comma fraction") << "00:00:01,5" << false;
        QTest::newRow("empty field") << "1::2" << false;
    }
    void isTimeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QCOMPARE(Cue::isTimeText(text), whole);
    }

    void timeTextAndMilliseconds()
    {
        Cues c;
        Cue *cue = c.make("Cue 1");
        cue->setTime("1:02:03.04", false);
        QCOMPARE(cue->timeText(), QStringLiteral("01:02:03.040"));
        // ".04" is a decimal fraction and so 40 ms, not 4: 3600000 + 120000 + 3000 + 40.
        QCOMPARE(cue->timeMs(), qint64(3723040));
    }

    void statusDeltaAndTexts()
    {
        Cues c;
        Cue *cue = c.make("Cue 1");
        // With false the call returns the status only if it changed since the last such call, and
        // then clears that mark. A new cue has nothing to report. With true it returns the status
        // in any case and leaves the mark alone.
        QCOMPARE(cue->statusJson(false), QJsonObject());
        cue->setLoaded();
        const QJsonObject expected{{"status", "loaded"}, {"uuid", cue->uuidText()}};
        QCOMPARE(cue->statusJson(true), expected); // leaves the flag set
        QCOMPARE(cue->statusJson(false), expected);
        QCOMPARE(cue->statusJson(false), QJsonObject());
        cue->setLoaded(); // no change, no signal
        QCOMPARE(cue->statusJson(false), QJsonObject());

        // The words are matched by case, so "Completed" is unknown and falls back to Released.
        // Unknown numbers and words elsewhere give a neutral value too, not an error.
        QCOMPARE(Cue::statusFromText("Completed"), int(Cue::Released));
        QCOMPARE(Cue::statusFromText("completed"), int(Cue::Completed));
        QCOMPARE(Cue::statusToText(7), QString());
        QCOMPARE(Cue::activeWhenFromText("Greater"), int(Cue::NotSetWhen));
        QCOMPARE(Cue::activeWhenToLabel(9), QStringLiteral("Not Set"));
        QCOMPARE(Cue::kindText(5), QStringLiteral("none"));

        QSignalSpy status(cue, &Cue::cueStatusChanged);
        cue->statusFromJson({{"status", "triggered"}});
        // A status given as a number is ignored, so the spy still counts one change.
        cue->statusFromJson({{"status", 2}});
        QCOMPARE(status.count(), 1);
        QCOMPARE(cue->status(), int(Cue::Triggered));
    }

    void loops()
    {
        Cues c;
        Cue *top = c.make("Top");
        Cue *child = c.make("Child");
        // The move has to come first: without a common tree the link to top would be refused and
        // the loop count would stay 0.
        child->move(top, -1, false);
        child->setLoop(top, 2, false);
        QCOMPARE(child->loops(), 2);
        top->resetLoops();
        QCOMPARE(child->loopsDone(), 0);
        // Each successful call counts one pass. With 2 loops the third call returns false and
        // leaves the count at 2.
        QVERIFY(child->nextLoop());
        QCOMPARE(child->loopsDone(), 1);
        QVERIFY(child->nextLoop());
        QCOMPARE(child->loopsDone(), 2);
        QVERIFY(!child->nextLoop());
        QCOMPARE(child->loopsDone(), 2);

        for (int i = 0; i < 5; ++i)
            QVERIFY(top->nextLoop()); // loops 0: without end
        QCOMPARE(top->loopsDone(), 5);
    }

    // Position and speed stay 5 inside the device's limits, so with 0 to 1000 a position of 5000
    // becomes 995 and -50 becomes 5. Amplitude may use the full maximum, phase ends at 100, a
    // period below 0 becomes 0, and a delay passes through unchanged.
    void limits_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("limited");
        QTest::newRow("position above") << int(Target::Position) << 5000.0 << 995.0;
        QTest::newRow("position below") << int(Target::Position) << -50.0 << 5.0;
        QTest::newRow("phase") << int(Target::Phase) << 150.0 << 100.0;
        QTest::newRow("period") << int(Target::Period) << -1.0 << 0.0;
        QTest::newRow("delay unchanged") << int(Target::Delay) << -7.0 << -7.0;
        QTest::newRow("amplitude") << int(Target::Amplitude) << 2000.0 << 1000.0;
        QTest::newRow("speed") << int(Target::Speed) << 900.0 << 195.0;
    }
    void limits()
    {
        QFETCH(int, parameter);
        QFETCH(double, value);
        QFETCH(double, limited);
        CueWorld world;
        Device *d = world.device;
        d->setSetting(Device::MinPosition, 0.0, false);
        d->setSetting(Device::MaxPosition, 1000.0, false);
        d->setSetting(Device::MinSpeed, 0.0, false);
        d->setSetting(Device::MaxSpeed, 200.0, false);
        // Confirms that the settings were accepted, so that a wrong limit below cannot come from
        // the setup.
        QCOMPARE(d->getSetting(Device::MaxPosition).toDouble(), 1000.0);
        QCOMPARE(Cue::limitDeviceValue(d, parameter, value), limited);
    }

    void axisLimitsComeFromTheAxis()
    {
        CueWorld world;
        const Axis *axis = world.construct->getAxis(Axis::Tilt);
        const double max = axis->getSetting(Axis::MaxPosition).toDouble();
        // The same margin of 5 applies to an axis, but the maximum is read from the axis itself
        // rather than assumed.
        QCOMPARE(Cue::limitAxisValue(world.construct, Axis::Tilt, Target::Position, max + 100), max - 5);
        QCOMPARE(Cue::limitAxisValue(world.construct, Axis::Tilt, Target::Amplitude, max + 100), max);
        // There is no axis 9 and hence no limit to apply, so the value comes back unchanged.
        QCOMPARE(Cue::limitAxisValue(world.construct, 9, Target::Position, max + 100), max + 100);
    }

    void treeHelpersAndCyclesRefused()
    {
        Cues c;
        Cue *a = c.make("A");
        Cue *b = c.make("B");
        Cue *d = c.make("D");
        // Index -1 appends. The result is a chain in which a holds b and b holds d.
        b->move(a, -1, false);
        d->move(b, -1, false);
        QList<Cue *> ancestors;
        Cue::collectAncestors(ancestors, d);
        // Ancestors are listed nearest first and without the cue itself, while collectTree starts
        // with the cue and goes down.
        QCOMPARE(ancestors, (QList<Cue *>{b, a}));
        QList<Cue *> tree;
        Cue::collectTree(tree, a);
        QCOMPARE(tree, (QList<Cue *>{a, b, d}));
        QVERIFY(a->isAncestorOf(d));
        QVERIFY(!d->isAncestorOf(a));
        // A cue is not its own ancestor, so a check against moves under itself needs an equality
        // test besides this call.
        QVERIFY(!a->isAncestorOf(a));

        // A move under the cue itself or a descendant is refused, silently
        // for the operator (no echo), and the tree stays as it was.
        QSignalSpy echoes(a, &Cue::serverRemoteCommand);
        // Without the refusal a would hang below its own descendant, and a walk up through the
        // parents would never end.
        c.apply(a, "-move", {{"parent_uuid", d->uuidText()}, {"index", 0}});
        c.apply(a, "-move", {{"parent_uuid", a->uuidText()}, {"index", 0}});
        QCOMPARE(echoes.count(), 0);
        QCOMPARE(a->parentCue(), nullptr);
        QCOMPARE(c.top, (QList<Cue *>{a}));
        QCOMPARE(d->parentCue(), b);
    }

    void moveKeepsOneplace()
    {
        Cues c;
        Cue *a = c.make("A");
        Cue *b = c.make("B");
        Cue *x = c.make("X");
        QSignalSpy parentModified(a, &Cue::cueModified);
        // An index past the end is brought back into range: 5 in an empty child list becomes 0.
        // The new parent reports the change once.
        x->move(a, 5, false);
        QCOMPARE(parentModified.count(), 1);
        QCOMPARE(c.top, (QList<Cue *>{a, b}));
        QCOMPARE(x->index(), 0);
        // A null parent moves the cue back among the roots, at the index given.
        x->move(nullptr, 0, false);
        QCOMPARE(c.top, (QList<Cue *>{x, a, b}));
        QCOMPARE(a->childCount(), 0);
        // A move within the same list takes the cue out before putting it in, so it appears once,
        // and 9 again means the end.
        x->move(nullptr, 9, false);
        QCOMPARE(c.top, (QList<Cue *>{a, b, x}));
    }

    void jsonTwoPassLoad()
    {
        Cues c;
        Cue *top = c.make("Top");
        Cue *child = c.make("Child");
        child->move(top, -1, false);
        // From here every group of stored fields gets a value that differs from the default, so a
        // field lost on saving or loading shows up in the comparison of the JSON.
        child->setTime("1:00.5", false);
        child->setCheckpoint(true, false);
        child->setLoop(top, 3, false);
        child->setAutorun(true, false);
        child->setHeldBy({c.world.device, Cue::Greater, 250}, false);
        child->setDeviceTargetValue(c.world.device, Target::Position, 300, false);
        child->setIoTriggerMode(c.world.io, c.world.output, IO::MomentaryOn, false);
        const QJsonObject topJson = top->toJson();
        const QJsonObject childJson = child->toJson();
        QCOMPARE(childJson.value("parent_uuid").toString(), top->uuidText());
        QCOMPARE(childJson.value("link").toObject().value("loops").toInt(), 3);

        QObject owner;
        QList<Cue *> list;
        // The child comes first: its parent exists only in the second pass.
        Cue *c2 =
            Cue::fromJson(childJson, Cue::SimpleCueKind, &c.world.items, &list, &c.world.settings, &owner);
        Cue *t2 =
            Cue::fromJson(topJson, Cue::SimpleCueKind, &c.world.items, &list, &c.world.settings, &owner);
        QVERIFY(c2 && t2);
        QCOMPARE(c2->parentCue(), nullptr);
        // Parent and loop are looked up by uuid in the list, so this pass may start only when all
        // cues exist.
        Cue::linksFromJson(childJson, &list);
        Cue::linksFromJson(topJson, &list);
        QCOMPARE(c2->toJson(), childJson);
        QCOMPARE(t2->toJson(), topJson);
        // Once linked, the child has left the root list, which holds only its parent.
        QCOMPARE(list, (QList<Cue *>{t2}));

        // An index of the wrong JSON type or an unreadable uuid rejects the whole record, and the
        // caller gets null instead of a half-filled cue.
        QJsonObject bad = childJson;
        bad.insert("index", "0");
        QCOMPARE(Cue::fromJson(bad, Cue::SimpleCueKind, &c.world.items, &list, &c.world.settings, &owner),
                 nullptr);
        bad = childJson;
        bad.insert("uuid", "!!");
        QCOMPARE(Cue::fromJson(bad, Cue::SimpleCueKind, &c.world.items, &list, &c.world.settings, &owner),
                 nullptr);

        // A parent that is not in the list leaves the cue where it stands.
        QJsonObject orphan = c.make("Orphan")->toJson();
        // A fresh uuid belongs to no cue, which makes the lookup of the parent fail.
        orphan.insert("parent_uuid", Utils::uuidToText(QUuid::createUuid()));
        Cue::linksFromJson(orphan, &c.top);
        QCOMPARE(c.top.last()->name(), QStringLiteral("Orphan"));
    }

    // A loop may point only to a cue in the same tree. Otherwise the link is cleared and the count
    // set to 0, even if the command asked for 4. Negative times become 0 while the link stays, and
    // 0 means endless, as the loops test shows.
    void setLoopStaysInTheTree_data()
    {
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("linkInTree");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("loops");
        QTest::newRow("no parent") << false << true << 4 << false << 0;
        QTest::newRow("negative times") << true << true << -3 << true << 0;
        QTest::newRow("in tree") << true << true << 4 << true << 4;
        QTest::newRow("other tree") << true << false << 4 << false << 0;
    }
    void setLoopStaysInTheTree()
    {
        QFETCH(bool, withParent);
        QFETCH(bool, linkInTree);
        QFETCH(int, times);
        QFETCH(bool, linked);
        QFETCH(int, loops);
        Cues c;
        Cue *top = c.make("Top", Cue::TimeCueKind);
        Cue *cue = c.make("Cue", Cue::TimeCueKind);
        Cue *other = c.make("Other", Cue::TimeCueKind);
        if (withParent)
            cue->move(top, -1, false);
        Cue *link = linkInTree ? top : other;
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        c.apply(cue, "-set-loop", {{"uuid-link", link->uuidText()}, {"times", times}});
        // A refused link still gives an echo, and it carries the values that were applied, not
        // those asked for. A receiver that follows the echo therefore ends in the same state as
        // the cue.
        QCOMPARE(echoes.count(), 1);
        QCOMPARE(echoes.at(0).at(0).toString(), QStringLiteral("timecue-set-loop"));
        const QJsonObject echo = echoes.at(0).at(1).toJsonObject();
        QCOMPARE(echo.value("uuid-link").toString(), linked ? link->uuidText() : QString());
        QCOMPARE(echo.value("times").toInt(), loops);
        QCOMPARE(cue->link(), linked ? link : nullptr);
        QCOMPARE(cue->loops(), loops);
    }

    void setTargetCreatesAndEchoes()
    {
        Cues c;
        Cue *cue = c.make("Cue");
        QList<Target *> modified;
        connect(cue, &Cue::targetModified, this, [&](Target *target) { modified << target; });
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        const QJsonObject data{{"type", "device"},
                               {"motion-uuid", Utils::uuidToText(c.world.device->uuid())},
                               {"parameter", "speed"},
                               {"value", 250}};
        // The cue has no target yet, so the command creates one, sets the speed and leaves the
        // other parameters at 0. The signal comes once for the new target, not once for its
        // creation and again for its value.
        c.apply(cue, "-set-target", data);
        QCOMPARE(cue->targetCount(), 1);
        Target *t = cue->targetAt(0);
        QCOMPARE(t->parameter(Target::Position), 0.0);
        QCOMPARE(t->parameter(Target::Delay), 0.0);
        QCOMPARE(t->parameter(Target::Speed), 250.0);
        QCOMPARE(modified.count(), 1);
        QCOMPARE(modified, QList<Target *>{t});
        QCOMPARE(TestEnv::commandsOf(echoes), QStringList{"simplecue-set-target"});
        QJsonObject expected = data;
        expected.insert("uuid", cue->uuidText());
        QCOMPARE(echoes.at(0).at(1).toJsonObject(), expected);

        // Applied again: the same target, changed, echoed again.
        c.apply(cue, "-set-target", data);
        QCOMPARE(cue->targetCount(), 1);
        QCOMPARE(echoes.count(), 2);
    }

    void malformedCommandsChangeNothing_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QJsonObject>("data");
        // The null uuid belongs to no device, and having it in the row keeps the test body from
        // filling in a valid one.
        const QString device = Utils::uuidToText(QUuid());
        QTest::newRow("io delay as text")
            << "-set-target" << QJsonObject{{"type", "io"}, {"parameter", "delay"}, {"value", "5"}};
        QTest::newRow("unknown parameter")
            << "-set-target" << QJsonObject{{"type", "device"}, {"parameter", "pulse-timer"}, {"value", 5}};
        QTest::newRow("unknown device")
            << "-set-target"
            << QJsonObject{{"type", "device"}, {"motion-uuid", device}, {"parameter", "speed"}, {"value", 5}};
        QTest::newRow("unknown axis")
            << "-set-target"
            << QJsonObject{{"type", "construct"}, {"motion-axis", "w"}, {"parameter", "speed"}, {"value", 5}};
        QTest::newRow("name not text") << "-set-name" << QJsonObject{{"name", 5}};
        QTest::newRow("index as text") << "-move" << QJsonObject{{"parent_uuid", ""}, {"index", "1"}};
        QTest::newRow("unknown verb") << "-set-colour" << QJsonObject{{"colour", "red"}};
    }
    void malformedCommandsChangeNothing()
    {
        QFETCH(QString, suffix);
        QFETCH(QJsonObject, data);
        Cues c;
        Cue *cue = c.make("Cue");
        // Completes the rows that name no motion object with a valid one of their type. Each
        // command is then wrong only in the point its row is named after and cannot be refused for
        // another reason.
        if (!data.contains("motion-uuid"))
            data.insert("motion-uuid",
                        Utils::uuidToText(data.value("type") == "io"          ? c.world.io->getUuid()
                                          : data.value("type") == "construct" ? c.world.construct->uuid()
                                                                              : c.world.device->uuid()));
        data.insert("motion-output", Utils::uuidToText(c.world.output));
        // Comparing the full JSON catches a change in any stored field, including a target created
        // before the bad value was noticed.
        const QJsonObject before = cue->toJson();
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        c.apply(cue, suffix, data);
        QCOMPARE(echoes.count(), 0);
        QCOMPARE(cue->toJson(), before);
    }

    void copyTargetEchoesEveryValue()
    {
        Cues c;
        Cue *source = c.make("Source");
        // One target of each sort, for device, axis and IO, each with a single number set. The
        // others keep their defaults and must be copied and echoed all the same.
        source->setDeviceTargetValue(c.world.device, Target::Position, 120, false);
        source->setAxisTargetValue(c.world.construct, Axis::Y, Target::Speed, 30, false);
        source->setIoTargetValue(c.world.io, c.world.output, Target::Delay, -2, false);
        source->setIoTriggerMode(c.world.io, c.world.output, IO::Pulse, false);
        Cue *copy = c.make("Copy");
        QSignalSpy echoes(copy, &Cue::serverRemoteCommand);
        QStringList parameters;
        for (int i = 0; i < source->targetCount(); ++i)
            copy->copyTargetFrom(source->targetAt(i));
        for (const QList<QVariant> &call : echoes)
            parameters << call.at(1).toJsonObject().value("parameter").toString();
        // The order in which one motion target sends its values. With two motion targets and the
        // three IO values that makes 8 + 8 + 3 = 19 echoes.
        const QStringList motion{"position", "speed", "accel",     "decel",
                                 "delay",    "phase", "amplitude", "period"};
        const QStringList io{"pulse-timer", "delay", "trigger-mode"};
        QCOMPARE(parameters, motion + motion + io);
        QCOMPARE(copy->targetCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(copy->targetAt(i)->toJson(), source->targetAt(i)->toJson());
    }

    void clearTargetEchoesAlways()
    {
        Cues c;
        Cue *cue = c.make("Cue");
        cue->setDeviceTargetValue(c.world.device, Target::Position, 10, false);
        cue->setIoTargetValue(c.world.io, c.world.output, Target::PulseTimer, 100, false);
        QSignalSpy cleared(cue, &Cue::targetCleared);
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        // The cue has a target for another device only, so nothing is removed and targetCleared
        // stays silent, yet the echo is sent.
        c.apply(cue, "-clear-target",
                {{"type", "device"}, {"motion-uuid", Utils::uuidToText(c.world.otherDevice->uuid())}});
        QCOMPARE(cleared.count(), 0);
        QCOMPARE(TestEnv::commandsOf(echoes), QStringList{"simplecue-clear-target"});
        const QJsonObject echo = echoes.at(0).at(1).toJsonObject();
        // The command named neither axis nor output. The echo fills both in with their neutral
        // values, "notset" and the null uuid.
        QCOMPARE(echo.value("motion-axis").toString(), QStringLiteral("notset"));
        QCOMPARE(echo.value("motion-output").toString(), Utils::uuidToText(QUuid()));

        // Removes the IO target alone. Its echo names the output, which tells a receiver which
        // target to drop.
        cue->clearIoTargets();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(cue->targetCount(), 1);
        QVERIFY(cue->targetAt(0)->isDevice());
        QCOMPARE(echoes.last().at(1).toJsonObject().value("motion-output").toString(),
                 Utils::uuidToText(c.world.output));
    }

    void checkpointMovesChildrenOutOnlyWhenSet()
    {
        Cues c;
        Cue *top = c.make("Top");
        Cue *first = c.make("First");
        Cue *second = c.make("Second");
        first->move(top, -1, false);
        second->move(top, -1, false);

        // Clearing the flag leaves the tree alone.
        QSignalSpy echoes(top, &Cue::serverRemoteCommand);
        // The flag was already false, and the setter still sends its echo.
        top->setCheckpoint(false, false);
        QCOMPARE(top->childCount(), 2);
        QCOMPARE(TestEnv::commandsOf(echoes), QStringList{"simplecue-set-checkpoint"});

        QSignalSpy statusEvents(top, &Cue::cueStatusChanged);
        // One list shared by three connections records the order across the cues, which separate
        // spies could not show.
        QList<QString> order;
        connect(first, &Cue::serverRemoteCommand, this, [&](QString command) { order << command; });
        connect(second, &Cue::serverRemoteCommand, this, [&](QString command) { order << command; });
        connect(top, &Cue::serverRemoteCommand, this, [&](QString command) { order << command; });
        c.apply(top, "-set-checkpoint", {{"checkpoint", true}});
        // The children leave before the flag is set, so a receiver that applies the echoes in turn
        // never holds a checkpoint with children.
        QCOMPARE(order, (QList<QString>{"simplecue-move", "simplecue-move", "simplecue-set-checkpoint"}));
        QCOMPARE(top->childCount(), 0);
        QCOMPARE(c.top, (QList<Cue *>{top, first, second}));
        QCOMPARE(statusEvents.count(), 1);
        QVERIFY(top->isCheckpoint());
    }

    void setTimeKeepsFieldsThatDoNotRead()
    {
        Cues c;
        Cue *cue = c.make("Cue");
        cue->setTime("01:02:03.456", false);
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        c.apply(cue, "-set-time", {{"time", "soon"}});
        // Hours, minutes and seconds survive the unreadable text, but 456 ms become 0 because the
        // text has no fraction.
        QCOMPARE(cue->timeText(), QStringLiteral("01:02:03.000"));
        // The echo repeats the text as sent, not the time that came of it, so a receiver has to
        // run it through the same parser from the same old time.
        QCOMPARE(echoes.at(0).at(1).toJsonObject().value("time").toString(), QStringLiteral("soon"));
    }

    void remoteOnlyAsks()
    {
        Cues c;
        Cue *cue = c.make("Cue");
        QSignalSpy asked(cue, &Cue::clientRemoteCommand);
        QSignalSpy echoes(cue, &Cue::serverRemoteCommand);
        cue->setName("Other", true);
        cue->setDeviceTargetValue(c.world.device, Target::Speed, 5, true);
        // The request carries the 7 unchanged even without a link. The rule that a loop needs a
        // link takes effect only where the command is applied.
        cue->setLoop(nullptr, 7, true);
        QCOMPARE(TestEnv::commandsOf(asked),
                 (QStringList{"simplecue-set-name", "simplecue-set-target", "simplecue-set-loop"}));
        QCOMPARE(asked.at(2).at(1).toJsonObject().value("times").toInt(), 7);
        QCOMPARE(echoes.count(), 0);
        QCOMPARE(cue->name(), QStringLiteral("Cue"));
        QCOMPARE(cue->targetCount(), 0);
    }

    void holdConditionByCommand()
    {
        Cues c;
        Cue *cue = c.make("Cue");
        c.apply(cue, "-set-heldby",
                {{"heldby_uuid", Utils::uuidToText(c.world.device->uuid())},
                 {"heldby_activewhen", "lower"},
                 {"heldby_value", 12.5}});
        // The word "lower" and the uuid are resolved to a status number and a device pointer when
        // the command is applied.
        QCOMPARE(cue->heldBy().device, c.world.device);
        QCOMPARE(cue->heldBy().activeWhen, int(Cue::Lower));
        // An unknown device or word does not void this command: both fields fall back to null and
        // NotSetWhen, replacing the condition set before.
        c.apply(cue, "-set-heldby",
                {{"heldby_uuid", Utils::uuidToText(QUuid::createUuid())},
                 {"heldby_activewhen", "nearly"},
                 {"heldby_value", 1}});
        QCOMPARE(cue->heldBy().device, nullptr);
        QCOMPARE(cue->heldBy().activeWhen, int(Cue::NotSetWhen));
    }
};

// A QCoreApplication is enough for these tests, so they run without a display.
QTEST_GUILESS_MAIN(CueTest)
#include "tst_cue.moc"
