#include <QtTest>

#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"

#include <memory>

// The scenic object: settings by index with their send and hold timers, the
// tracked offset and world location, status JSON, the tree move command and
// the settings JSON with the conversion of older files.
namespace {

using TestEnv::commandsOf;

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// A back-end object (or a mirror) in its own roots list.
struct Scenery
{
    QList<ScenicObject *> roots;
    QList<ScenicObject *> all;
    bool clientMode = false;
    std::vector<std::unique_ptr<ScenicObject>> owned;

    ScenicObject *add(const QString &name)
    {
        owned.emplace_back(new ScenicObject(nullptr, name, clientMode, &roots, QString()));
        all << owned.back().get();
        return owned.back().get();
    }
    QStringList names(const QList<ScenicObject *> &list) const
    {
        QStringList result;
        for (ScenicObject *o : list)
            result << o->getSetting(ScenicObject::Name).toString();
        return result;
    }
};

} // namespace

class ScenicObjectTest : public QObject
{
    Q_OBJECT

private slots:
    // A settings command that changes no value (numbers within the same
    // hundredth) sends and emits nothing; a change is announced once, 50 ms
    // after the last change, with the whole settings JSON.
    void settingsCommandSendsOnlyChanges()
    {
        Scenery scenery;
        ScenicObject *object = scenery.add("Flat");
        object->setSetting(ScenicObject::Topic, "cell", false); // a topic: no status on edits
        object->setSetting(ScenicObject::PositionX, 10.001, false);
        QSignalSpy settings(object, &ScenicObject::settingsChanged);
        QSignalSpy server(object, &ScenicObject::serverRemoteCommand);
        QSignalSpy status(object, &ScenicObject::statusChanged);
        QVERIFY(server.wait(5000));
        server.clear();
        settings.clear();

        QJsonObject same = object->toJson(nullptr);
        same.insert("positionx", 10.009);
        object->processMessageFromRemote("scenicobject-set-settings", same, &scenery.all);
        QTest::qWait(150);
        QCOMPARE(server.count(), 0);
        QCOMPARE(settings.count(), 0);

        object->processMessageFromRemote("scenicobject-set-settings",
                                         QJsonObject{{"positiony", 5.0}, {"rotationz", 900.0}, {"name", 3}},
                                         &scenery.all);
        QCOMPARE(settings.count(), 0); // only when the send runs
        QVERIFY(server.wait(5000));
        QCOMPARE(settings.count(), 1);
        QCOMPARE(commandsOf(server), QStringList{"scenicobject-set-settings"});
        QCOMPARE(server.first().at(1).toJsonObject(), object->toJson(nullptr));
        QCOMPARE(object->getSetting(ScenicObject::RotationZ).toDouble(), 900.0);
        QCOMPARE(object->getSetting(ScenicObject::Name).toString(), QStringLiteral("Flat"));
        QCOMPARE(status.count(), 0);
    }

    // A front-end edit changes the mirror and emits settingsChanged at once,
    // then sends the whole settings JSON to the back end.
    void frontEndEdit()
    {
        Scenery scenery;
        scenery.clientMode = true;
        ScenicObject *object = scenery.add("Flat");
        QSignalSpy settings(object, &ScenicObject::settingsChanged);
        QSignalSpy client(object, &ScenicObject::clientRemoteCommand);
        object->setSetting(ScenicObject::MediaOutput, true, true);
        object->setSetting(ScenicObject::PositionZ, 250.0, true);
        QCOMPARE(settings.count(), 2);
        QVERIFY(object->mediaOutput());
        QCOMPARE(client.count(), 0);
        QVERIFY(client.wait(5000));
        QCOMPARE(commandsOf(client), QStringList{"scenicobject-set-settings"});
        QCOMPARE(client.first().at(1).toJsonObject().value("positionz").toDouble(), 250.0);
    }

    void offsetTextThatIsNoNumberIsRefused_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("point decimal") << int(ScenicObject::PositionY) << QVariant("12.5") << true << 12.5;
        QTest::newRow("exponent") << int(ScenicObject::RotationZ) << QVariant("-3e2") << true << -300.0;
        QTest::newRow("comma decimal") << int(ScenicObject::PositionY) << QVariant("12,5") << false << 7.0;
        QTest::newRow("letters") << int(ScenicObject::PositionX) << QVariant("abc") << false << 7.0;
        QTest::newRow("empty") << int(ScenicObject::RotationX) << QVariant("") << false << 7.0;
        QTest::newRow("not a number") << int(ScenicObject::PositionZ) << QVariant("nan") << false << 7.0;
        QTest::newRow("invalid variant") << int(ScenicObject::PositionZ) << QVariant() << false << 7.0;
    }

    // An offset given as a text is read in the C locale; a text that is no
    // finite number changes nothing, emits nothing and sends nothing (it
    // used to store 0).
    void offsetTextThatIsNoNumberIsRefused()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, stored);
        QFETCH(double, expected);
        Scenery scenery;
        scenery.clientMode = true;
        ScenicObject *object = scenery.add("Flat");
        QSignalSpy applied(object, &ScenicObject::settingsChanged);
        object->setSetting(index, 7.0, false);
        QVERIFY(applied.wait(5000));
        QSignalSpy settings(object, &ScenicObject::settingsChanged);
        QSignalSpy client(object, &ScenicObject::clientRemoteCommand);
        object->setSetting(index, value, true);
        QCOMPARE(object->getSetting(index).toDouble(), expected);
        QCOMPARE(settings.count(), stored ? 1 : 0);
        QTest::qWait(200); // longer than the 50 ms send delay
        QCOMPARE(client.count(), stored ? 1 : 0);
    }

    void topicChangeResetsOffset_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("statusEmitted");
        QTest::newRow("offset within 0.1 of zero") << 0.1 << 0;
        QTest::newRow("offset further from zero") << 0.11 << 1;
    }

    // A new topic resets the tracked offset; the reset reports a status
    // only when an offset value was further than 0.1 from zero.
    void topicChangeResetsOffset()
    {
        QFETCH(double, offset);
        QFETCH(int, statusEmitted);
        Scenery scenery;
        ScenicObject *object = scenery.add("Truss");
        object->setTrackedPosition(0, 0, 0, 0, 5, 0);
        object->setTrackedPosition(0, 0, 0, 0, offset, 0);
        QSignalSpy status(object, &ScenicObject::statusChanged);
        object->setSetting(ScenicObject::Topic, text(QUuid::createUuid()), false);
        QCOMPARE(status.count(), statusEmitted);
        QCOMPARE(object->locationT(), statusEmitted ? 0.0 : offset);
    }

    // Without a topic every local change zeroes the offset and reports it,
    // even when it already was zero; with a topic the offset stays.
    void emptyTopicZeroesOffset()
    {
        Scenery scenery;
        ScenicObject *object = scenery.add("Truss");
        QSignalSpy status(object, &ScenicObject::statusChanged);
        object->setSetting(ScenicObject::PositionX, 5.0, false);
        QCOMPARE(status.count(), 1);
        object->setTrackedPosition(3, 0, 0, 0, 0, 0);
        object->setSetting(ScenicObject::TopicFlipYz, true, false);
        QCOMPARE(status.count(), 3);
        QCOMPARE(object->locationX(), 5.0);

        object->setSetting(ScenicObject::Topic, "t", false);
        object->setTrackedPosition(3, 0, 0, 0, 0, 0);
        status.clear();
        object->setSetting(ScenicObject::PositionX, 6.0, false);
        QCOMPARE(status.count(), 0);
        QCOMPARE(object->locationX(), 9.0);
    }

    void trackedPosition_data()
    {
        QTest::addColumn<QVector<double>>("report");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("all within 0.1") << QVector<double>{10.1, 19.95, 30.05, 40, 50, 59.95} << false;
        QTest::newRow("one off by more") << QVector<double>{10, 20, 30, 40, 50.11, 60} << true;
    }

    // All six within 0.1 of the stored values change nothing; one value off
    // by more replaces all six. The world location adds the configured
    // values on every axis.
    void trackedPosition()
    {
        QFETCH(QVector<double>, report);
        QFETCH(bool, replaced);
        Scenery scenery;
        ScenicObject *object = scenery.add("Wagon");
        object->setSetting(ScenicObject::Topic, "t", false);
        for (int i = 0; i < 6; ++i)
            object->setSetting(ScenicObject::PositionX + i, 100.0 * (i + 1), false);
        object->setTrackedPosition(10, 20, 30, 40, 50, 60);
        QSignalSpy status(object, &ScenicObject::statusChanged);
        object->setTrackedPosition(report[0], report[1], report[2], report[3], report[4], report[5]);
        QCOMPARE(status.count(), replaced ? 1 : 0);
        const QVector<double> tracked = replaced ? report : QVector<double>{10, 20, 30, 40, 50, 60};
        const QVector<double> location{object->locationX(), object->locationY(), object->locationZ(),
                                       object->locationP(), object->locationT(), object->locationR()};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(location[i], 100.0 * (i + 1) + tracked[i]);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not finite"));
        object->setTrackedPosition(qQNaN(), 0, 0, 0, 0, 0);
        QCOMPARE(object->locationY(), 200.0 + tracked[1]);
    }

    // The delta writes the six offsets only after a change; the full status
    // always, leaving the flag for the next delta. A mirror applies values
    // further than 0.1 from its own and reports once.
    void statusJson()
    {
        Scenery scenery;
        ScenicObject *object = scenery.add("Wagon");
        QCOMPARE(object->statusToJson(false), QJsonObject());
        const QJsonObject zero{{"uuid", text(object->uuid())},
                               {"position-x", 0.0},
                               {"position-y", 0.0},
                               {"position-z", 0.0},
                               {"position-p", 0.0},
                               {"position-t", 0.0},
                               {"position-r", 0.0}};
        QCOMPARE(object->statusToJson(true), zero);
        object->setTrackedPosition(1, 2, 3, 4, 5, 6);
        const QJsonObject full = object->statusToJson(true);
        QCOMPARE(full.value("position-r").toDouble(), 6.0);
        QCOMPARE(object->statusToJson(false), full);
        QCOMPARE(object->statusToJson(false), QJsonObject());

        Scenery mirrors;
        mirrors.clientMode = true;
        ScenicObject *mirror = mirrors.add("Wagon");
        QSignalSpy status(mirror, &ScenicObject::statusChanged);
        mirror->statusFromJson(QJsonObject{{"position-x", 0.1}, {"position-y", "2"}});
        QCOMPARE(status.count(), 0);
        mirror->statusFromJson(full);
        QCOMPARE(status.count(), 1);
        QCOMPARE(mirror->locationT(), 5.0);
        QCOMPARE(mirror->statusToJson(false), QJsonObject()); // a mirror keeps no delta
    }

    void moveIndex_data()
    {
        QTest::addColumn<QString>("parent"); // "" top level, "same", "P", "unknown", "self", "child"
        QTest::addColumn<double>("index");
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<bool>("announced");
        const QStringList top{"P", "A", "B"};
        QTest::newRow("current parent, other index") << "" << 0.0 << top << QStringList{"C"} << false;
        QTest::newRow("-1 appends") << "P" << -1.0 << QStringList{"P", "A"} << QStringList{"C", "B"} << true;
        QTest::newRow("past the end appends")
            << "P" << 7.0 << QStringList{"P", "A"} << QStringList{"C", "B"} << true;
        QTest::newRow("0 inserts first")
            << "P" << 0.0 << QStringList{"P", "A"} << QStringList{"B", "C"} << true;
        QTest::newRow("index truncated")
            << "P" << 0.9 << QStringList{"P", "A"} << QStringList{"B", "C"} << true;
        QTest::newRow("unknown parent: top level") << "unknown" << 0.0 << top << QStringList{"C"} << false;
        QTest::newRow("below its own child: refused") << "child" << 0.0 << top << QStringList{"C"} << false;
    }

    // "scenicobject-moveindex": "parent_uuid" and "index" place the object
    // (B, or P itself for the refused row) in the tree.
    void moveIndex()
    {
        QFETCH(QString, parent);
        QFETCH(double, index);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, children);
        QFETCH(bool, announced);

        Scenery scenery;
        ScenicObject *p = scenery.add("P");
        scenery.add("A");
        ScenicObject *b = scenery.add("B");
        ScenicObject *c = scenery.add("C");
        c->setParent(p, 0, false);
        ScenicObject *moved = parent == "child" ? p : b;
        QString parentUuid;
        if (parent == "P")
            parentUuid = text(p->uuid());
        else if (parent == "unknown")
            parentUuid = text(QUuid::createUuid());
        else if (parent == "child")
            parentUuid = text(c->uuid());
        if (parent == "child")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused"));

        QSignalSpy server(moved, &ScenicObject::serverRemoteCommand);
        moved->processMessageFromRemote(
            "scenicobject-moveindex",
            QJsonObject{{"uuid", text(moved->uuid())}, {"parent_uuid", parentUuid}, {"index", index}},
            &scenery.all);
        QCOMPARE(scenery.names(scenery.roots), roots);
        QCOMPARE(scenery.names(p->treeChildren()), children);
        QCOMPARE(server.count(), announced ? 1 : 0);
        if (announced)
            QCOMPARE(server.first().at(1).toJsonObject().value("index").toInt(), int(index));
        QCOMPARE(c->rootObject(), p);

        // Keys of the wrong type move nothing.
        moved->processMessageFromRemote("scenicobject-moveindex",
                                        QJsonObject{{"parent_uuid", 1}, {"index", 0}}, &scenery.all);
        QCOMPARE(scenery.names(scenery.roots), roots);
    }

    // The settings JSON round trip, the refused entries, and the conversion
    // of older files into one mesh object on the back end only.
    void settingsJson()
    {
        Scenery scenery;
        ScenicObject *source = scenery.add("Flat");
        source->setSetting(ScenicObject::Topic, "cell", false);
        source->setSetting(ScenicObject::MediaOutput, true, false);
        source->setSetting(ScenicObject::RotationY, -4500.0, false);
        source->meshCluster()->newMeshObject(false);
        const QJsonObject json = source->toJson(nullptr);
        QCOMPARE(json.keys(), (QStringList{"index", "mediaoutput", "meshobject", "name", "parent_uuid",
                                           "positionx", "positiony", "positionz", "rotationx", "rotationy",
                                           "rotationz", "topic", "topic-flip-yz", "uuid"}));
        Scenery loaded;
        std::unique_ptr<ScenicObject> copy(ScenicObject::fromJson(json, false, &loaded.roots, nullptr));
        QVERIFY(copy);
        QCOMPARE(copy->toJson(nullptr), json);

        for (const char *missing : {"name", "uuid"}) {
            QJsonObject bad = json;
            bad.remove(missing);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not loaded"));
            QCOMPARE(ScenicObject::fromJson(bad, false, &loaded.roots, nullptr), nullptr);
        }

        const QUuid mesh = QUuid::createUuid();
        const QJsonObject legacy{{"name", "Old"},
                                 {"uuid", text(QUuid::createUuid())},
                                 {"object", text(mesh)},
                                 {"deformy", 2.5},
                                 {"object-colour", "#ff0000"},
                                 {"gravity-compensation", true},
                                 {"mesh-rotationz", 9000.0},
                                 {"light-intensity", 3.0},
                                 {"scale", 7.0}};
        for (bool clientMode : {false, true}) {
            std::unique_ptr<ScenicObject> old(
                ScenicObject::fromJson(legacy, clientMode, &loaded.roots, nullptr));
            const QList<MeshObject *> meshes = old->meshCluster()->meshObjects();
            QCOMPARE(meshes.size(), clientMode ? 0 : 1);
            if (clientMode)
                continue;
            QCOMPARE(meshes[0]->value(MeshObject::Name).toString(), QStringLiteral("Imported Mesh (Legacy)"));
            QCOMPARE(meshes[0]->value(MeshObject::Mesh).toUuid(), mesh);
            QCOMPARE(meshes[0]->value(MeshObject::DeformY).toDouble(), 2.5);
            QCOMPARE(meshes[0]->value(MeshObject::DeformX).toDouble(), 1.0);
            QCOMPARE(meshes[0]->value(MeshObject::MaterialDiffuseColour).toString(),
                     QStringLiteral("#ff0000"));
            QVERIFY(meshes[0]->value(MeshObject::GravityCompensation).toBool());
            QCOMPARE(meshes[0]->value(MeshObject::MeshRotationZ).toDouble(), 9000.0);
            QCOMPARE(meshes[0]->value(MeshObject::LightIntensity).toDouble(), 3.0);
        }
    }

    // Position, rotation, mediaoutput, topic and flip are copied (not the
    // name), and the source's meshes are appended as copies.
    void copySettingsFrom()
    {
        Scenery scenery;
        ScenicObject *source = scenery.add("Source");
        source->setSetting(ScenicObject::TopicFlipYz, true, false);
        source->setSetting(ScenicObject::Topic, "cell", false);
        source->setSetting(ScenicObject::PositionY, 12.0, false);
        source->meshCluster()->newMeshObject(false);
        ScenicObject *target = scenery.add("Target");
        target->meshCluster()->newMeshObject(false);
        target->copySettingsFrom(source);
        QJsonObject expected = source->toJson(nullptr);
        QJsonObject actual = target->toJson(nullptr);
        for (const char *key : {"uuid", "name", "index", "meshobject"}) {
            expected.remove(key);
            actual.remove(key);
        }
        QCOMPARE(actual, expected);
        QCOMPARE(target->getSetting(ScenicObject::Name).toString(), QStringLiteral("Target"));
        QCOMPARE(target->meshCluster()->meshObjects().size(), 2);
    }
};

QTEST_GUILESS_MAIN(ScenicObjectTest)
#include "tst_scenicobject.moc"
