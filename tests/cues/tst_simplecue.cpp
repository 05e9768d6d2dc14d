/*
 * Drives a tree-cue container directly, without a GUI. Tests build their cues through direct
 * calls, then send commands as a name and a JSON object, and read the outcome from the container
 * or from the signals it emits. Show-file and status tests pass the JSON of one container to a
 * second one and compare the two. Each test makes its own containers, so none depends on what
 * another left behind.
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "framework/cueworld.h"
#include "framework/testenv.h"
#include "motion/device.h"

// The tree-cue container: naming, adding, copying, removing, its commands,
// show-file form and status, and cleanup when a target's device goes.
namespace {

// The world must stay above the container, which is constructed with pointers to the world's items
// and settings. In this order it is built first and destroyed last.
struct Tree
{
    CueWorld world;
    SimpleCue cues{&world.items, &world.settings, nullptr};

    // Nothing is returned, so a refused command shows only in what the container holds afterwards.
    void command(const QString &command, const QJsonObject &data) { cues.processCommand(command, data); }
    Cue *add(Cue *parent = nullptr) { return cues.addCue(false, parent); }
};

} // namespace

class SimpleCueTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin the rule: the last name is split at single blanks, and only two parts count on.
    // "Scene 12" gives "Cue 13", as the word is not kept, and a second part that is no number
    // gives "New Cue". "Cue  3" has an empty part in the middle, which makes three parts, so
    // numbering starts again at 1.
    void naming_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty") << ""
                               << "Cue 1";
        QTest::newRow("numbered") << "Cue 7"
                                  << "Cue 8";
        QTest::newRow("other word") << "Scene 12"
                                    << "Cue 13";
        QTest::newRow("not a number") << "Cue x"
                                      << "New Cue";
        QTest::newRow("one word") << "Opening"
                                  << "Cue 1";
        QTest::newRow("four words") << "Copy of Cue 3"
                                    << "Cue 1";
        QTest::newRow("two blanks") << "Cue  3"
                                    << "Cue 1";
    }
    void naming()
    {
        QFETCH(QString, last);
        QFETCH(QString, next);
        Tree t;
        // For the empty row no cue is added at all, so it tests an empty container and not a cue
        // with an empty name.
        if (!last.isEmpty())
            t.add()->setName(last, false);
        // The name the sender computed is not read.
        t.command("simplecue-add", {{"name", "Whatever"}, {"parent-uuid", ""}});
        QCOMPARE(t.cues.cues().last()->name(), next);
    }

    void nameFollowsTheLastInsertedCue()
    {
        Tree t;
        Cue *top = t.add(); // Cue 1
        t.add(top);         // Cue 2, a child
        // The renamed cue is not the last one inserted. The next name counts on from the child,
        // Cue 2, and becomes Cue 3, not Cue 10.
        top->setName("Cue 9", false);
        t.command("simplecue-add", {{"parent-uuid", top->uuidText()}});
        QCOMPARE(t.cues.cues().last()->name(), QStringLiteral("Cue 3"));
        QCOMPARE(top->childCount(), 2);
        // An unknown parent still gives a cue, placed at the top, so the top count goes from 1 to
        // 2. A command without the parent key adds nothing: the total stays at 4.
        t.command("simplecue-add", {{"parent-uuid", Utils::uuidToText(QUuid::createUuid())}});
        QCOMPARE(t.cues.topCueCount(), 2);
        t.command("simplecue-add", {{"name", "no parent key"}});
        QCOMPARE(t.cues.cueCount(), 4);
    }

    void copyCarriesNameParentAndTargetsOnly()
    {
        Tree t;
        Cue *top = t.add();
        Cue *child = t.add(top);
        t.add(top);
        child->setDeviceTargetValue(t.world.device, Target::Position, 100, false);
        // Loop, autorun and time are set to values other than their defaults, so the checks below
        // can tell a copied value from a fresh one.
        child->setLoop(top, 3, false);
        child->setAutorun(true, false);
        child->setTime("5", false);
        t.command("simplecue-copy", {{"uuid", child->uuidText()}});
        Cue *copy = t.cues.cues().last();
        QCOMPARE(copy->name(), QStringLiteral("Copy of Cue 2"));
        // The copy goes to the end of the parent's children, index 2 here, and not next to its
        // original.
        QCOMPARE(top->childAt(2), copy);
        QCOMPARE(copy->targetCount(), 1);
        QCOMPARE(copy->targetAt(0)->parameter(Target::Position), 100.0);
        QCOMPARE(copy->loops(), 0);
        QCOMPARE(copy->link(), nullptr);
        QVERIFY(!copy->isAutorun());
        QCOMPARE(copy->timeMs(), qint64(0));

        t.command("simplecue-copy", {{"uuid", top->uuidText()}});
        QCOMPARE(t.cues.topCues().last()->name(), QStringLiteral("Copy of Cue 1"));
        // A plain copy leaves the children out; simplecue-copytree is the command that takes them
        // along.
        QCOMPARE(t.cues.topCues().last()->childCount(), 0);
    }

    void copyTreeKeepsEveryOrder()
    {
        Tree t;
        Cue *a = t.add();
        Cue *b = t.add(a);
        Cue *c = t.add(a);
        t.add(b);
        t.add(b);
        t.add(c);
        t.command("simplecue-copytree", {{"uuid", a->uuidText()}});
        QCOMPARE(t.cues.topCueCount(), 2);
        Cue *copy = t.cues.topCueAt(1);
        // Describes a tree by the child counts of its cues in collectTree order. As b has two
        // children and c has one, swapped siblings would give a different list.
        const auto shape = [](Cue *cue) {
            QStringList names;
            QList<Cue *> tree;
            Cue::collectTree(tree, cue);
            for (Cue *x : tree)
                names << QString::number(x->childCount());
            return names;
        };
        QCOMPARE(shape(copy), shape(a));
        QCOMPARE(copy->childAt(0)->name(), QStringLiteral("Copy of ") + b->name());
        QCOMPARE(copy->childAt(0)->childAt(1)->name(), QStringLiteral("Copy of ") + b->childAt(1)->name());
        // The tree has 6 cues, a, b, c and three leaves, so a full copy makes 12.
        QCOMPARE(t.cues.cueCount(), 12);
    }

    void removeGoesDeepestFirst()
    {
        Tree t;
        Cue *top = t.add();
        Cue *child = t.add(top);
        Cue *grandchild = t.add(child);
        Cue *other = t.add();
        QList<QString> events;
        // Both signals write to the same list, so the test fixes their order against each other:
        // for each cue the move, then cueRemoved, then the remove command.
        connect(&t.cues, &SimpleCue::serverRemoteCommand, this, [&](QString command, QJsonObject data) {
            events << command + " " + data.value("uuid").toString();
        });
        connect(&t.cues, &SimpleCue::cueRemoved, this,
                [&](QUuid uuid) { events << "removed " + Utils::uuidToText(uuid); });
        QPointer<Cue> watched(grandchild);
        t.command("simplecue-remove", {{"uuid", top->uuidText()}});
        QStringList expected;
        // The removed cues can still be read here only because their deletion waits for the event
        // loop, which has not run since the command.
        for (Cue *cue : {grandchild, child, top}) {
            const QString id = cue->uuidText();
            expected << "simplecue-move " + id << "removed " + id << "simplecue-remove " + id;
        }
        QCOMPARE(QStringList(events), expected);
        QCOMPARE(t.cues.cues(), QList<Cue *>{other});
        QCOMPARE(t.cues.topCues(), QList<Cue *>{other});
        // Deferred deletion: still valid right after its removal.
        QVERIFY(watched);
        // The wait runs the event loop, and that carries out the deferred deletion.
        QTRY_VERIFY_WITH_TIMEOUT(!watched, 5000);
    }

    void removedCueLeavesNoLinkBehind()
    {
        Tree t;
        Cue *top = t.add();
        Cue *a = t.add(top);
        Cue *b = t.add(top);
        b->setLoop(a, 2, false);
        // The spy starts after setLoop, so a simplecue-set-loop it records comes from the removal,
        // which clears b's link to the removed cue and announces it.
        QSignalSpy echoes(&t.cues, &SimpleCue::serverRemoteCommand);
        t.cues.removeCue(a, false);
        QCOMPARE(b->link(), nullptr);
        QVERIFY(TestEnv::commandsOf(echoes).contains("simplecue-set-loop"));
        QCOMPARE(t.cues.toJson().value("cues").toArray().size(), 2);
    }

    void showFileRoundTrip()
    {
        Tree t;
        Cue *a = t.add();
        Cue *b = t.add(a);
        Cue *c = t.add(a);
        Cue *d = t.add();
        d->move(nullptr, 0, false); // top order differs from insertion order
        c->move(a, 0, false);
        b->setLoop(a, 2, false);
        b->setDeviceTargetValue(t.world.device, Target::Speed, 40, false);
        const QJsonObject json = t.cues.toJson();

        // Uses the same items as the first container, because the target saved with b refers to a
        // device held there.
        SimpleCue again(&t.world.items, &t.world.settings, nullptr);
        again.fromJson(json);
        QCOMPARE(again.toJson(), json);
        QCOMPARE(again.topCueAt(0)->uuid(), d->uuid());

        SimpleCue none(&t.world.items, &t.world.settings, nullptr);
        // A value that is not an array loads as no cues, and the key is still written on saving.
        none.fromJson({{"cues", "x"}});
        QCOMPARE(none.toJson(), (QJsonObject{{"cues", QJsonArray()}}));
    }

    void cyclicParentsInAFileAreRefused()
    {
        Tree t;
        Cue *a = t.add();
        Cue *b = t.add();
        QJsonObject aJson = a->toJson();
        QJsonObject bJson = b->toJson();
        aJson.insert("parent_uuid", b->uuidText());
        bJson.insert("parent_uuid", a->uuidText());
        aJson.insert("link", QJsonObject{{"cue", a->uuidText()}, {"loops", 2}, {"autorun", true}});
        SimpleCue loaded(&t.world.items, &t.world.settings, nullptr);
        // Each cue names the other as its parent. The load keeps b as a's parent and refuses the
        // link back, so b ends up as the only top cue. The repeated entry for a is skipped, which
        // leaves 2 cues.
        loaded.fromJson({{"cues", QJsonArray{aJson, bJson, aJson}}}); // a duplicate uuid too
        QCOMPARE(loaded.cueCount(), 2);
        QCOMPARE(loaded.topCueCount(), 1);
        Cue *top = loaded.topCueAt(0);
        QCOMPARE(top->uuid(), b->uuid());
        QCOMPARE(top->childAt(0)->uuid(), a->uuid());
        // A cue may loop to itself; only parents must not form a circle.
        QCOMPARE(top->childAt(0)->link(), top->childAt(0));
        QList<Cue *> ancestors;
        Cue::collectAncestors(ancestors, top->childAt(0));
        QCOMPARE(ancestors, QList<Cue *>{top});
    }

    void statusDeltaAndMirrorSide()
    {
        Tree t;
        Cue *a = t.add();
        t.add();
        QCOMPARE(t.cues.statusJson(false), QJsonObject());
        QCOMPARE(t.cues.statusJson(true).value("cues").toArray().size(), 2);
        a->setLoaded();
        // Asking for a delta also uses it up, so the next call returns an empty object. The result
        // is kept here because the mirror needs it further down.
        const QJsonObject delta = t.cues.statusJson(false);
        QCOMPARE(delta.value("cues").toArray().size(), 1);
        QCOMPARE(t.cues.statusJson(false), QJsonObject());

        SimpleCue mirror(&t.world.items, &t.world.settings, nullptr);
        mirror.fromJson(t.cues.toJson());
        // Entries that are no object, or whose uuid is no string, must be passed over without
        // stopping later updates.
        mirror.statusFromJson({{"cues", QJsonArray{3, QJsonObject{{"uuid", 4}}}}});
        mirror.statusFromJson(delta);
        QCOMPARE(mirror.findCue(a->uuid())->status(), int(Cue::Loaded));
    }

    void duplicateAnnouncementRefused()
    {
        Tree t;
        Cue *a = t.add();
        // The announced uuid is already in the container, so no second cue may appear.
        t.command("simplecue-new", a->toJson());
        QCOMPARE(t.cues.cueCount(), 1);
    }

    void removedDeviceTakesItsTargetsAndHold()
    {
        Tree t;
        Cue *a = t.add();
        a->setDeviceTargetValue(t.world.device, Target::Position, 10, false);
        a->setDeviceTargetValue(t.world.otherDevice, Target::Position, 20, false);
        // The hold uses the same device as the first target, so removing that device has to clear
        // both. The target on the other device moves up to index 0.
        a->setHeldBy({t.world.device, Cue::Equal, 5}, false);
        QSignalSpy echoes(&t.cues, &SimpleCue::serverRemoteCommand);
        t.world.items.removeDevice(t.world.device, false);
        QCOMPARE(a->targetCount(), 1);
        QCOMPARE(a->targetAt(0)->device(), t.world.otherDevice);
        QCOMPARE(a->heldBy().device, nullptr);
        // The whole list is compared: exactly one command for the target, then one for the hold.
        QCOMPARE(TestEnv::commandsOf(echoes),
                 (QStringList{"simplecue-clear-target", "simplecue-set-heldby"}));
        QCOMPARE(a->toJson().value("targets").toArray().size(), 1);
    }
};

// A QCoreApplication is enough here: it provides the event loop that deferred deletion needs,
// without a display.
QTEST_GUILESS_MAIN(SimpleCueTest)
#include "tst_simplecue.moc"
