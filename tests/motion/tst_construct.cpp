#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

#include <memory>

// The construct: settings with their 250 ms batch, the tree, the show-file
// JSON, its commands and links, and (back end) its pose, status text and
// level, link flags and collision state.
namespace {

using TestEnv::commandsOf;

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

struct Show
{
    ShowSettings settings;
    std::unique_ptr<Items> items;

    explicit Show(bool clientMode = false) : items(std::make_unique<Items>(clientMode, &settings, nullptr)) {}
    Construct *add(const QString &name, Construct *parent = nullptr)
    {
        Construct *c =
            items->appendConstruct(new Construct(items.get(), name, items->isClientMode(), &settings,
                                                 items->devices(), items->constructRoots(), QString()));
        if (parent)
            c->setParent(parent, -1, false);
        return c;
    }
    QStringList names(const QList<Construct *> &list) const
    {
        QStringList result;
        for (Construct *c : list)
            result << c->getSetting(Construct::Name).toString();
        return result;
    }
    void command(Construct *c, const QString &command, QJsonObject data = {})
    {
        data.insert("uuid", text(c->uuid()));
        items->processMessageFromRemote(command, data);
    }
};

// Sets an axis's reported level and text as its status would.
void report(Construct *c, int type, const QString &level, const QString &statusText = QStringLiteral("OK"))
{
    c->getAxis(type)->statusFromJson({{"status", statusText}, {"info", level}});
}

void allOk(Construct *c)
{
    for (int type = Axis::X; type <= Axis::Circuit; ++type)
        report(c, type, "OK");
}

void activate(Construct *c, int type)
{
    c->getAxis(type)->setSetting(Axis::Active, true, false);
    c->getAxis(type)->sendLocalSettings(); // without waiting for the batch
}

} // namespace

class ConstructTest : public QObject
{
    Q_OBJECT

private slots:
    // Numbers within the same hundredth are no change; several changes
    // within 250 ms are one "construct-set-settings".
    void settingsBatch()
    {
        Show show;
        Construct *c = show.add("Truss");
        QSignalSpy sent(c, &Construct::serverRemoteCommand);
        c->setSetting(Construct::PositionX, 100.001, false);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
        c->setSetting(Construct::PositionX, 100.004, false);
        c->setSetting(Construct::Premove, 300, false);
        c->setSetting(Construct::Postmove, 400, false);
        c->setSetting(Construct::Plumb, false, false);
        c->setSetting(Construct::Name, "Truss 2", false);
        c->setSetting(Construct::RotationZ, 9000, false);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 5000);
        QTest::qWait(400);
        QCOMPARE(commandsOf(sent), (QStringList{"construct-set-settings", "construct-set-settings"}));
        const QJsonObject json = sent.at(1).at(1).toJsonObject();
        QCOMPARE(json.value("name").toString(), QStringLiteral("Truss 2"));
        QCOMPARE(json.value("plumb").toBool(), false);

        // Applied as commands: only keys of the right JSON type.
        show.command(c, "construct-set-settings", {{"plumb", 1}, {"premove", "20"}, {"postmove", 600}});
        QCOMPARE(c->getSetting(Construct::Plumb).toBool(), false);
        QCOMPARE(c->getSetting(Construct::Premove).toDouble(), 300.0);
        QCOMPARE(c->getSetting(Construct::Postmove).toDouble(), 600.0);
        QCOMPARE(c->getSetting(42), QVariant(0));
    }

    void showFileJson()
    {
        Show show;
        Construct *a = show.add("A");
        Construct *b = show.add("B");
        a->setSetting(Construct::Type, text(QUuid::createUuid()), false);
        a->addNewLink(false);
        QList<QUuid> libraries;
        const QJsonObject json = b->toJson(&libraries);
        QCOMPARE(json.value("parent_uuid").toString(), QString());
        QCOMPARE(json.value("index").toInt(), 1);
        QCOMPARE(json.value("axis").toArray().size(), 7);
        QVERIFY(libraries.isEmpty());
        a->toJson(&libraries);
        a->toJson(&libraries);
        QCOMPARE(libraries.size(), 1);

        // Read back: "premove" as a string keeps 500; the links come with
        // their uuids; an "object" without "meshobject" is one legacy mesh on
        // the back end only.
        QJsonObject saved = a->toJson();
        saved.insert("premove", "750");
        saved.insert("postmove", 1200);
        saved.remove("meshobject");
        saved.insert("object", text(QUuid::createUuid()));
        saved.insert("deformx", 2);
        Show other;
        std::unique_ptr<Construct> loaded(Construct::fromJson(
            saved, false, &other.settings, other.items->devices(), other.items->constructRoots(), nullptr));
        QVERIFY(loaded);
        QCOMPARE(loaded->uuid(), a->uuid());
        QCOMPARE(loaded->getSetting(Construct::Premove).toDouble(), 500.0);
        QCOMPARE(loaded->getSetting(Construct::Postmove).toDouble(), 1200.0);
        QCOMPARE(loaded->links().size(), 1);
        QCOMPARE(loaded->links().at(0)->uuid(), a->links().at(0)->uuid());
        QCOMPARE(loaded->meshCluster()->meshObjects().size(), 1);
        QCOMPARE(loaded->meshCluster()->meshObjects().at(0)->value(MeshObject::Name).toString(),
                 QStringLiteral("Imported Mesh (Legacy)"));
        Show mirror(true);
        std::unique_ptr<Construct> mirrored(Construct::fromJson(
            saved, true, &mirror.settings, mirror.items->devices(), mirror.items->constructRoots(), nullptr));
        QVERIFY(mirrored->meshCluster()->meshObjects().isEmpty());

        saved.remove("name");
        QVERIFY(!Construct::fromJson(saved, false, &other.settings, other.items->devices(),
                                     other.items->constructRoots(), nullptr));
    }

    void tree()
    {
        Show show;
        Construct *a = show.add("A");
        Construct *b = show.add("B");
        Construct *a1 = show.add("A1", a);
        Construct *a2 = show.add("A2", a);
        show.add("B1", b);
        QList<Construct *> parents;
        a->possibleParents(parents);
        QCOMPARE(show.names(parents), (QStringList{"B", "B1"}));
        parents.clear();
        a1->possibleParents(parents);
        QCOMPARE(show.names(parents), (QStringList{"A", "A2", "B", "B1"}));
        QCOMPARE(a2->rootConstruct(), a);
        QCOMPARE(a2->toJson().value("index").toInt(), 1);

        // "index" is truncated; a parent of no known construct makes a root.
        QSignalSpy sent(a2, &Construct::serverRemoteCommand);
        show.command(a2, "construct-moveindex", {{"parent_uuid", text(b->uuid())}, {"index", 0.9}});
        QCOMPARE(b->child(0), a2);
        show.command(a2, "construct-moveindex", {{"parent_uuid", text(QUuid::createUuid())}, {"index", 1}});
        QCOMPARE(show.names(*show.items->constructRoots()), (QStringList{"A", "A2", "B"}));
        // A cycle is refused.
        show.command(a, "construct-moveindex", {{"parent_uuid", text(a1->uuid())}, {"index", 0}});
        QCOMPARE(a->parentConstruct(), nullptr);
        QCOMPARE(sent.count(), 2);

        // Deleting a construct appends its children to the roots.
        show.items->removeConstruct(b, false);
        QCOMPARE(show.names(*show.items->constructRoots()), (QStringList{"A", "A2", "B1"}));
    }

    // The link commands, as the back end applies them and announces them.
    void linkCommands()
    {
        Show show;
        Construct *c = show.add("Truss");
        auto *device =
            new Device(show.items.get(), "Hoist", true, &show.settings, "127.0.16.2", 502, QString());
        show.items->appendDevice(device);
        QSignalSpy sent(c, &Construct::serverRemoteCommand);

        show.command(c, "construct-add-link");
        QCOMPARE(c->links().size(), 1);
        Link *link = c->links().at(0);
        QCOMPARE(link->linkType(), int(Link::WireLink));
        QCOMPARE(link->parameter(Link::Offset), 0.0);
        QCOMPARE(link->motionDevice(), nullptr);
        QCOMPARE(commandsOf(sent), QStringList{"construct-add-link"});
        QCOMPARE(sent.at(0).at(1).toJsonObject().value("link").toObject().value("link_uuid").toString(),
                 text(link->uuid()));

        const QString linkUuid = text(link->uuid());
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "offset"}, {"value", 7}});
        QCOMPARE(link->parameter(Link::Offset), 7.0);
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "offset"}, {"value", "12"}});
        QCOMPARE(link->parameter(Link::Offset), 0.0);
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "linktype"}, {"value", "direct-tilt"}});
        QCOMPARE(link->linkType(), int(Link::DirectTilt));
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "motion"}, {"value", text(device->uuid())}});
        QCOMPARE(link->motionDevice(), device);
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "motion"}, {"value", ""}});
        QCOMPARE(link->motionDevice(), nullptr);

        // A link the construct does not have: nothing changes, nothing is sent.
        sent.clear();
        show.command(c, "construct-remove-link", {{"link-uuid", text(QUuid::createUuid())}});
        QVERIFY(sent.isEmpty());

        // A copy of the construct gets its links under new uuids, without device.
        show.command(c, "construct-set-link",
                     {{"link-uuid", linkUuid}, {"parameter", "motion"}, {"value", text(device->uuid())}});
        show.command(c, "construct-copy");
        Construct *copy = show.items->constructs()->last();
        QVERIFY(copy != c);
        QCOMPARE(copy->links().size(), 1);
        QVERIFY(copy->links().at(0)->uuid() != link->uuid());
        QCOMPARE(copy->links().at(0)->motionDevice(), nullptr);
        QCOMPARE(copy->links().at(0)->linkType(), int(Link::DirectTilt));

        // A device leaving the show is unbound from the link first.
        show.items->removeDevice(device, false);
        QCOMPARE(link->motionDevice(), nullptr);

        show.command(c, "construct-remove-link", {{"link-uuid", linkUuid}});
        QVERIFY(c->links().isEmpty());
    }

    // Status text: axis texts once each, without "OK" and the moving texts;
    // an empty text is "OK" at level Info.
    void statusText()
    {
        Show show;
        Construct *c = show.add("Truss");
        allOk(c);
        c->updateStatusText();
        QCOMPARE(c->statusLevel(), int(Utils::StatusInfo));
        QCOMPARE(c->statusText(), QStringLiteral("OK"));
        report(c, Axis::X, "Warning", "X SOFT UP | MOVING UP");
        report(c, Axis::Y, "Warning", "X SOFT UP");
        QCOMPARE(c->statusText(), QStringLiteral("X SOFT UP"));
        QCOMPARE(c->statusLevel(), int(Utils::StatusWarning));
        // The mirror's view comes through the status JSON.
        QJsonObject full = c->statusToJson(true);
        QCOMPARE(full.value("info").toString(), QStringLiteral("Warning"));
        c->statusToJson(false);
        QCOMPARE(c->statusToJson(false), QJsonObject());
    }

    // Deltas in a row, each built into the objects kept from the one
    // before: each carries the values of its moment (a value that changes
    // and changes back, a changed text), one already handed out keeps its
    // values, and the keys follow what changed.
    void statusDeltaInRow()
    {
        Show show;
        Construct *c = show.add("Truss");
        allOk(c);
        c->addNewLink(false);
        Link *link = c->links().constFirst();
        c->updateStatusText();
        c->statusToJson(false);
        QCOMPARE(c->statusToJson(false), QJsonObject());
        QList<QJsonObject> deltas;
        const auto step = [&](double position, double length, const QString &axisText) {
            c->getAxis(Axis::X)->statusFromJson({{"position", position}, {"status", axisText}});
            link->setStatusValues(length, 0, 0, 0, 0);
            deltas << c->statusToJson(false);
        };
        step(10, 100, "OK");
        step(20, 200, "OK");
        step(10, 100, "OK");
        step(10, 100, "X SOFT UP");
        const auto axisValue = [](const QJsonObject &delta, const char *key) {
            return delta.value("axis").toArray().at(0).toObject().value(key);
        };
        const auto linkLength = [](const QJsonObject &delta) {
            return delta.value("link").toArray().at(0).toObject().value("length").toDouble();
        };
        QCOMPARE(deltas[0].keys(), (QStringList{"axis", "info", "link", "status", "uuid"}));
        QCOMPARE(axisValue(deltas[0], "position").toDouble(), 10.0);
        QCOMPARE(linkLength(deltas[0]), 100.0);
        QCOMPARE(axisValue(deltas[1], "position").toDouble(), 20.0);
        QCOMPARE(linkLength(deltas[1]), 200.0);
        QCOMPARE(deltas[2], deltas[0]);
        QCOMPARE(axisValue(deltas[3], "status").toString(), QStringLiteral("X SOFT UP"));
        QCOMPARE(deltas[3].value("status").toString(), QStringLiteral("X SOFT UP"));
        QCOMPARE(deltas[3].value("info").toString(), QStringLiteral("Info"));
        QCOMPARE(axisValue(deltas[2], "status").toString(), QStringLiteral("OK"));

        // Only the link changed: no status, no axis.
        link->setStatusValues(300, 0, 0, 0, 0);
        const QJsonObject linkOnly = c->statusToJson(false);
        QCOMPARE(linkOnly.keys(), (QStringList{"link", "uuid"}));
        QCOMPARE(linkLength(linkOnly), 300.0);
        QCOMPARE(linkOnly.value("uuid").toString(), text(c->uuid()));
        link->setStatusValues(400, 0, 0, 0, 0);
        QCOMPARE(linkLength(c->statusToJson(false)), 400.0);
        QCOMPARE(linkLength(linkOnly), 300.0);
        QCOMPARE(c->statusToJson(false), QJsonObject());
        step(30, 500, "X SOFT UP");
        QCOMPARE(deltas.constLast().keys(), deltas[0].keys());
        QCOMPARE(axisValue(deltas.constLast(), "position").toDouble(), 30.0);
        QCOMPARE(linkLength(deltas.constLast()), 500.0);
    }

    void treeStatus()
    {
        Show show;
        Construct *parent = show.add("Parent");
        Construct *child = show.add("Child", parent);
        Construct *grandchild = show.add("Grandchild", child);
        for (Construct *c : {parent, child, grandchild})
            allOk(c);

        // An Active parent axis makes the child Active and its links moving;
        // a warning does not outrank it, an error does.
        child->addNewLink(false);
        report(parent, Axis::Z, "Active", "MOVING UP");
        QCOMPARE(child->statusLevel(), int(Utils::StatusActive));
        QVERIFY(child->isMoving());
        report(child, Axis::X, "Warning", "X SOFT UP");
        QCOMPARE(child->statusLevel(), int(Utils::StatusActive));
        report(child, Axis::X, "Error", "X DRIVE FAULT");
        QCOMPARE(child->statusLevel(), int(Utils::StatusError));
        QVERIFY(parent->statusText().contains("CHILD ERROR"));
        report(child, Axis::X, "OK");
        report(parent, Axis::Z, "OK");

        // Only an offline descendant: level Offline, text "OK".
        report(grandchild, Axis::Y, "Offline", "OK");
        QCOMPARE(parent->statusLevel(), int(Utils::StatusOffline));
        QCOMPARE(parent->statusText(), QStringLiteral("OK"));
        // Parent in Error, child offline: Offline with "PARENT ERROR".
        report(parent, Axis::X, "Error", "X DRIVE FAULT");
        report(child, Axis::Y, "Offline", "OK");
        QCOMPARE(child->statusLevel(), int(Utils::StatusOffline));
        QVERIFY(child->statusText().contains("PARENT ERROR"));
    }

    // Plumb keeps the child's pitch and tilt offsets while its links get the
    // parent's full pose; an inactive rotate axis follows the parent.
    void pose()
    {
        Show show;
        Construct *parent = show.add("Parent");
        Construct *child = show.add("Child", parent);
        child->setSetting(Construct::RotationX, 100, false);
        child->setSetting(Construct::RotationZ, 700, false);
        QTRY_COMPARE_WITH_TIMEOUT(child->getAxis(Axis::Pitch)->offset(), 100.0, 5000);
        child->addNewLink(false);
        Link *link = child->links().at(0);
        show.command(child, "construct-set-link",
                     {{"link-uuid", text(link->uuid())}, {"parameter", "parentLocationX"}, {"value", 1000}});

        parent->getAxis(Axis::Tilt)->setPosition(2000);
        parent->getAxis(Axis::Rotate)->setPosition(9000);
        QCOMPARE(child->getAxis(Axis::Pitch)->offset(), 100.0);
        QCOMPARE(child->getAxis(Axis::Tilt)->offset(), 0.0);
        QCOMPARE(child->getAxis(Axis::Rotate)->offset(), 9000.0);
        const Link::Point anchor = Link::transformPoint({0, 0, 0, 0, 2000, 9000}, {1000, 0, 0});
        QVERIFY(qAbs(link->points().at(0) - anchor.x) < 0.01 && qAbs(link->points().at(2) - anchor.z) < 0.01);

        child->setSetting(Construct::Plumb, false, false);
        QTRY_COMPARE_WITH_TIMEOUT(child->getAxis(Axis::Tilt)->offset(), 2000.0, 5000);
        activate(child, Axis::Rotate);
        QTRY_COMPARE_WITH_TIMEOUT(child->getAxis(Axis::Rotate)->offset(), 700.0, 5000);
    }

    // The circuit and the other axes exclude each other; an active circuit
    // places the construct on its path (angles from radians to cdeg).
    void circuit()
    {
        Show show;
        Construct *c = show.add("Wagon");
        activate(c, Axis::X);
        activate(c, Axis::Circuit);
        QVERIFY(c->getAxis(Axis::Circuit)->isActive());
        QVERIFY(!c->getAxis(Axis::X)->isActive());
        activate(c, Axis::X);
        QVERIFY(!c->getAxis(Axis::Circuit)->isActive());
        activate(c, Axis::Circuit);

        Curve *path = c->getAxis(Axis::Circuit)->curve();
        path->addPoint(false);
        path->addPoint(false)->setY(1000, false);
        c->getAxis(Axis::Circuit)->setPosition(500);
        const Curve::PathPose pose = path->pointAtDistance(500);
        QCOMPARE(c->getAxis(Axis::Y)->positionWithoutOffset(), pose.y);
        QVERIFY(qAbs(c->getAxis(Axis::Rotate)->positionWithoutOffset() - pose.rotate * 18000 / M_PI) < 1e-6);
    }

    // Link flags within 0xFFFFFF stop every active axis of the tree on each
    // flag change; a bypass can only be switched on.
    void linkFlagsAndCollision()
    {
        Show show;
        Construct *root = show.add("Root");
        Construct *child = show.add("Child", root);
        activate(root, Axis::Z);
        Axis *rootZ = root->getAxis(Axis::Z);
        rootZ->move(500, 100, 100, 100, 5, false); // waits 5 s before it runs
        QCOMPARE(rootZ->delayedMoveMs(), 5000);
        auto *device =
            new Device(show.items.get(), "Hoist", true, &show.settings, "127.0.16.3", 502, QString());
        show.items->appendDevice(device);
        child->addNewLink(false);
        Link *link = child->links().at(0);
        QSignalSpy log(child, qOverload<QString, QString, QString>(&Construct::log));
        device->statusFromJson({{"position", 0},
                                {"speed", 0},
                                {"accel", 0},
                                {"weight", 0},
                                {"status", "OK"},
                                {"info", "Warning"}});
        child->setLinkMotion(link, device, false);
        QCOMPARE(child->linkFlags(), int(Link::DeviceWarning));
        QCOMPARE(rootZ->delayedMoveMs(), 0); // the whole tree was stopped
        QVERIFY(child->statusText().contains("LINK WARNING"));
        QCOMPARE(log.count(), 1);
        device->statusFromJson({{"position", 0},
                                {"speed", 0},
                                {"accel", 0},
                                {"weight", 0},
                                {"status", "OK"},
                                {"info", "Error"}});
        QCOMPARE(log.count(), 2);
        QVERIFY(child->statusText().contains("LINK ERROR"));
        // Removing the link recomputes the flags at once.
        child->removeLink(link, false);
        QCOMPARE(child->linkFlags(), 0);

        QSignalSpy asked(child, &Construct::clientRemoteCommand);
        child->bypassCollision(true, true);
        QCOMPARE(commandsOf(asked), QStringList{"construct-bypass-collision-command"});
        QCOMPARE(child->collisionState(), 0);
        show.command(child, "construct-bypass-collision-command", {{"active", true}});
        QCOMPARE(child->collisionState(), int(Construct::CollisionBypassed));
        QVERIFY(child->statusText().contains("COLLISION BYPASSED"));
        show.command(child, "construct-bypass-collision-command", {{"active", false}});
        QCOMPARE(child->collisionState(), int(Construct::CollisionBypassed));
    }
};

QTEST_GUILESS_MAIN(ConstructTest)
#include "tst_construct.moc"
