#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/cuestore.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "framework/cueworld.h"

// The uuid index of a cue store, for both kinds of store: after every step
// that adds, removes, nests, un-nests, copies, clears or loads cues, the
// indexed lookups (store, container, store of a cue) agree with a walk of
// the store's tree, and a removed cue is found nowhere.
namespace {

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// Both containers; commands go to the one of the row's kind, as the back
// end applies them.
struct Containers
{
    explicit Containers(const QString &k) : kind(k) {}

    CueWorld world;
    TimeCue timeCue{&world.items, &world.settings, nullptr};
    TimeLine timeLine{&world.items, &world.settings, nullptr};
    const QString kind;

    bool isTimeCue() const { return kind == QLatin1String("timecue"); }
    void command(const QString &verb, const QJsonObject &data)
    {
        if (isTimeCue())
            timeCue.processCommand(kind + verb, data);
        else
            timeLine.processCommand(kind + verb, data);
    }
    QList<CueStore *> stores() const
    {
        QList<CueStore *> all;
        if (isTimeCue()) {
            for (CueStore *store : timeCue.stores())
                all.append(store);
        } else {
            for (CueStore *store : timeLine.stores())
                all.append(store);
        }
        return all;
    }
    CueStore *addStore()
    {
        command("-add-store", {{"name", "ignored"}});
        return stores().last();
    }
    Cue *addCue(CueStore *store)
    {
        const QList<Cue *> before = store->tree();
        command("-add", {{"store-uuid", text(store->uuid)}, {"name", "Cue"}});
        return added(store, before);
    }
    // The one cue of the store's tree that before did not hold, or null.
    static Cue *added(const CueStore *store, const QList<Cue *> &before)
    {
        const QList<Cue *> tree = store->tree();
        for (Cue *cue : tree) {
            if (!before.contains(cue))
                return tree.size() == before.size() + 1 ? cue : nullptr;
        }
        return nullptr;
    }
    void nest(Cue *cue, Cue *parent, int index)
    {
        command("-move", {{"uuid", cue->uuidText()},
                          {"parent_uuid", parent ? parent->uuidText() : QString()},
                          {"index", index}});
    }
    Cue *findCue(const QUuid &uuid) const
    {
        return isTimeCue() ? timeCue.findCue(uuid) : timeLine.findCue(uuid);
    }
    CueStore *storeOfCue(const QUuid &uuid) const
    {
        return isTimeCue() ? static_cast<CueStore *>(timeCue.findStoreOfCue(uuid))
                           : static_cast<CueStore *>(timeLine.findStoreOfCue(uuid));
    }
    QJsonObject toJson() const { return isTimeCue() ? timeCue.toJson() : timeLine.toJson(); }
    void clear()
    {
        if (isTimeCue())
            timeCue.clear();
        else
            timeLine.clear();
    }
    void fromJson(const QJsonObject &json)
    {
        if (isTimeCue())
            timeCue.fromJson(json);
        else
            timeLine.fromJson(json);
    }

    // Uuids of cues removed since.
    QList<QUuid> removed;

    // Indexed lookups against a linear walk of every store.
    void verify(const char *step) const
    {
        for (CueStore *store : stores()) {
            const QList<Cue *> tree = store->tree();
            QVERIFY2(store->indexedCount() == tree.size(), step);
            for (Cue *cue : tree) {
                QVERIFY2(store->findCue(cue->uuid()) == cue, step);
                QVERIFY2(store->lookup()(cue->uuid()) == cue, step);
                QVERIFY2(findCue(cue->uuid()) == cue, step);
                QVERIFY2(storeOfCue(cue->uuid()) == store, step);
            }
            for (const QUuid &uuid : removed)
                QVERIFY2(!store->findCue(uuid), step);
            QVERIFY2(!store->findCue(QUuid::createUuid()), step);
            QVERIFY2(!store->findCue(QUuid()), step);
            // The show-file form lists the tree in the same order.
            const QJsonArray json = store->cuesToJson();
            QVERIFY2(json.size() == tree.size(), step);
            for (int i = 0; i < tree.size(); ++i)
                QVERIFY2(json.at(i).toObject() == tree.at(i)->toJson(), step);
        }
        for (const QUuid &uuid : removed) {
            QVERIFY2(!findCue(uuid), step);
            QVERIFY2(!storeOfCue(uuid), step);
        }
    }
};

} // namespace

// A failed check in verify() ends the test function.
#define VERIFY_INDEX(containers, step)                                                                       \
    do {                                                                                                     \
        (containers).verify(step);                                                                           \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

class CueStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void indexFollowsTheTree_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("time cues") << QStringLiteral("timecue");
        QTest::newRow("timeline points") << QStringLiteral("timeline");
    }
    void indexFollowsTheTree()
    {
        QFETCH(QString, kind);
        Containers c(kind);
        CueStore *first = c.addStore();
        CueStore *second = c.addStore();
        VERIFY_INDEX(c, "two empty stores");

        QList<Cue *> cues;
        for (int i = 0; i < 5; ++i)
            cues.append(c.addCue(first));
        Cue *other = c.addCue(second);
        QVERIFY(!cues.contains(nullptr) && other);
        VERIFY_INDEX(c, "added");

        // Nested two deep, then one level back up and out to the list.
        c.nest(cues[1], cues[0], 0);
        c.nest(cues[2], cues[1], 0);
        c.nest(cues[3], cues[0], -1);
        QCOMPARE(cues[2]->parentCue(), cues[1]);
        QCOMPARE(cues[1]->parentCue(), cues[0]);
        VERIFY_INDEX(c, "nested");
        c.nest(cues[2], cues[0], 0);
        c.nest(cues[3], nullptr, 0);
        QCOMPARE(cues[3]->parentCue(), nullptr);
        VERIFY_INDEX(c, "moved between parents and the list");

        // A point built from the show-file form of another, with a uuid of
        // its own, then the same uuid again (refused, in any store).
        QJsonObject json = cues[4]->toJson();
        const QString uuid = text(QUuid::createUuid());
        json.insert("uuid", uuid);
        json.insert("parent_uuid", cues[0]->uuidText());
        json.insert("store-uuid", text(first->uuid));
        c.command("-new", json);
        Cue *built = first->findCue(Utils::textToUuid(uuid));
        QVERIFY(built);
        QCOMPARE(built->parentCue(), cues[0]);
        VERIFY_INDEX(c, "built nested");
        json.insert("store-uuid", text(second->uuid));
        c.command("-new", json);
        QCOMPARE(second->tree().size(), 1);
        VERIFY_INDEX(c, "duplicate refused");

        if (c.isTimeCue()) {
            const QList<Cue *> before = first->tree();
            c.command("-copy", {{"store-uuid", text(first->uuid)}, {"uuid", cues[2]->uuidText()}});
            Cue *copy = Containers::added(first, before);
            QVERIFY(copy);
            QCOMPARE(copy->parentCue(), cues[2]->parentCue());
            VERIFY_INDEX(c, "copied");
        }

        // A parent removed with its children: they return to the list.
        c.nest(cues[4], cues[1], 0);
        VERIFY_INDEX(c, "nested under a nested cue");
        c.removed << cues[1]->uuid();
        c.command("-remove", {{"uuid", cues[1]->uuidText()}});
        VERIFY_INDEX(c, "nested parent removed");
        QCOMPARE(cues[4]->parentCue(), nullptr);
        c.removed << cues[0]->uuid();
        c.command("-remove", {{"store-uuid", text(first->uuid)}, {"uuid", cues[0]->uuidText()}});
        QVERIFY(first->findCue(built->uuid()));
        VERIFY_INDEX(c, "top parent removed");

        // Round trip through the show-file form, then a store removed, then
        // everything cleared.
        const QJsonObject show = c.toJson();
        for (CueStore *store : c.stores()) {
            for (Cue *cue : store->tree())
                c.removed << cue->uuid();
        }
        c.clear();
        QVERIFY(c.stores().isEmpty());
        VERIFY_INDEX(c, "cleared");
        c.removed.clear();
        c.fromJson(show);
        QCOMPARE(c.stores().size(), 2);
        VERIFY_INDEX(c, "loaded");
        CueStore *loaded = c.stores().first();
        QVERIFY(loaded->findCue(Utils::textToUuid(uuid)));
        for (Cue *cue : loaded->tree())
            c.removed << cue->uuid();
        c.command("-remove-store", {{"uuid", text(loaded->uuid)}});
        QCOMPARE(c.stores().size(), 1);
        VERIFY_INDEX(c, "store removed");
    }

    // The lookup-function forms of the link pass and of the commands find
    // what the list forms find.
    void lookupFormsMatchListForms()
    {
        Containers c(QStringLiteral("timecue"));
        CueStore *store = c.addStore();
        Cue *parent = c.addCue(store);
        Cue *child = c.addCue(store);
        Cue *sibling = c.addCue(store);
        QVERIFY(parent && child && sibling);
        c.nest(child, parent, 0);
        c.nest(sibling, parent, -1);
        c.command("-set-loop",
                  {{"uuid", sibling->uuidText()}, {"uuid-link", child->uuidText()}, {"times", 2}});
        QCOMPARE(sibling->link(), child);
        QCOMPARE(sibling->loops(), 2);

        const QJsonObject siblingJson = sibling->toJson();
        const QList<Cue *> tree = store->tree();
        c.nest(sibling, nullptr, -1);
        sibling->setLoop(nullptr, 0, false);
        Cue::linksFromJson(siblingJson, &tree);
        QCOMPARE(sibling->parentCue(), parent);
        QCOMPARE(sibling->link(), child);
        c.nest(sibling, nullptr, -1);
        sibling->setLoop(nullptr, 0, false);
        Cue::linksFromJson(siblingJson, store->lookup());
        QCOMPARE(sibling->parentCue(), parent);
        QCOMPARE(sibling->link(), child);
        QCOMPARE(sibling->loops(), 2);
    }
};

QTEST_GUILESS_MAIN(CueStoreTest)
#include "tst_cuestore.moc"
