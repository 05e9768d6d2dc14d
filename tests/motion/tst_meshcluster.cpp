/*
 * Drives mesh clusters and mesh objects through their public calls and reads the results back from
 * the object list, the stored values and signal spies. Commands and JSON go in through
 * applyCommand, fromJson and setValue; changes come out as serverRemoteCommand or
 * clientRemoteCommand signals. Changed settings are sent some time after the change, so the tests
 * wait on a spy, and clear it of earlier sends, before they count. The test functions build their
 * own clusters and objects, so they share no state and can run alone or in another order.
 */
#include <QtTest>

#include "core/utils.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

// The mesh cluster's services to its owners (commands, JSON, copies, status)
// and the mesh object's settings, JSON and conversion of earlier keys.
namespace {

// Uuids travel as text in the command JSON, so payloads and expected values go through one
// conversion and compare letter for letter.
QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// Names come out in list order, so one comparison checks which objects are present, how they were
// named and where they stand.
QStringList namesOf(const MeshCluster &cluster)
{
    QStringList names;
    for (MeshObject *o : cluster.meshObjects())
        names << o->value(MeshObject::Name).toString();
    return names;
}

// The outer "uuid" is plain text that names no object; the cluster's commands take effect through
// the nested payload alone.
QJsonObject wrap(const QJsonObject &payload)
{
    return QJsonObject{{"uuid", "owner"}, {"meshcluster", payload}};
}

} // namespace

class MeshClusterTest : public QObject
{
    Q_OBJECT

private slots:
    // The owner's commands: the first word is dropped, the payload sits
    // under "meshcluster"; what lacks it, or names no object, is ignored.
    void applyCommand()
    {
        // The third argument is the prefix the owner's commands carry, and it comes back at the
        // front of the command names the cluster sends.
        MeshCluster cluster(nullptr, false, "scenicobject");
        QSignalSpy server(&cluster, &MeshCluster::serverRemoteCommand);
        cluster.applyCommand("scenicobject-meshobject-add", QJsonObject{{"uuid", "owner"}});
        QCOMPARE(cluster.meshObjects().size(), 0);
        // An "add" makes an object under the next default name and disregards the payload's name,
        // hence "Mesh 1" below. A "new" takes its name from the payload, and the one after "Box
        // 7", which has a uuid but no name, adds nothing.
        cluster.applyCommand("scenicobject-meshobject-add", wrap(QJsonObject{{"name", "ignored"}}));
        cluster.applyCommand("scenicobject-meshobject-new", wrap(QJsonObject{{"name", "Box 7"}}));
        cluster.applyCommand("scenicobject-meshobject-new",
                             wrap(QJsonObject{{"uuid", text(QUuid::createUuid())}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Mesh 1", "Box 7"}));
        MeshObject *first = cluster.meshObjects().at(0);
        cluster.applyCommand("scenicobject-meshobject-copy",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}}));
        // The copy's number is one above the highest number that ends a name: 7 in "Box 7" gives
        // "Mesh 8". Counting the two objects would have given "Mesh 3".
        QCOMPARE(namesOf(cluster), (QStringList{"Mesh 1", "Box 7", "Mesh 8"}));
        // The first signal belongs to the "add", yet it is announced as "new" with an object under
        // "meshcluster", so a receiver gets the data instead of having to create an object of its
        // own.
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("scenicobject-meshobject-new"));
        QVERIFY(server.first().at(1).toJsonObject().value("meshcluster").isObject());

        // "to" is the index the object has after the move: "Mesh 1" goes from 0 to 2 and ends up
        // last of three.
        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", 0}, {"to", 2}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8", "Mesh 1"}));
        // Indices given as text are not converted. Read as numbers, 0 to 2 would have moved "Box
        // 7" to the end.
        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", "0"}, {"to", "2"}}));
        // The expected warning has to be registered before the call that prints it, and the test
        // fails if it never comes. With three objects the last valid index is 2, so 3 is refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("reorder ignored"));
        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", 0}, {"to", 3}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8", "Mesh 1"}));

        cluster.applyCommand("scenicobject-meshobject-set-settings",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"light-colour", "#00ff00"}}));
        QCOMPARE(first->value(MeshObject::LightColour).toString(), QStringLiteral("#00ff00"));
        // Clearing after the change and then waiting works only because the echo is sent later,
        // from the event loop. The command itself has already changed the value checked above.
        server.clear();
        QVERIFY(server.wait(5000)); // the echo with the complete state
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("scenicobject-meshobject-set-settings"));
        // The payload carried just the uuid and the colour; the echo holds everything toJson()
        // gives, so receivers need not merge partial settings.
        QCOMPARE(server.first().at(1).toJsonObject().value("meshcluster").toObject(), first->toJson());

        cluster.applyCommand("scenicobject-meshobject-remove",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8"}));
        // The cluster stays the parent, so the pointer remains valid after the removal and the
        // object is deleted together with the cluster.
        QCOMPARE(first->parent(), &cluster); // out of the list, not destroyed
    }

    // JSON: objects without a string name are skipped; the owner's JSON gets
    // "meshobject"; the library entries are collected once each; copies keep
    // names and settings under new uuids; the status is always empty.
    void jsonAndCopies()
    {
        MeshCluster cluster(nullptr, false, "construct");
        // Three array elements, one survivor: the number 5 is no object, and the last element has
        // a uuid but no name.
        cluster.fromJson(QJsonObject{{"meshobject", QJsonArray{QJsonObject{{"name", "Only"}}, 5,
                                                               QJsonObject{{"uuid", "x"}}}}},
                         false);
        QCOMPARE(namesOf(cluster), QStringList{"Only"});
        MeshObject *only = cluster.meshObjects().first();
        const QUuid mesh = QUuid::createUuid();
        const QUuid map = QUuid::createUuid();
        only->setValue(MeshObject::Mesh, mesh, false);
        only->setValue(MeshObject::MaterialBase, text(map), false);
        only->setValue(MeshObject::LightType, "spotlight", false);

        // The list starts with the mesh uuid already in it, to show that templateJson adds to the
        // caller's list and skips what is there. The expected result also holds one null uuid, so
        // users of the list must be ready for an empty link.
        QList<QUuid> libraries{mesh};
        const QJsonObject owner = cluster.templateJson(QJsonObject{{"name", "Owner"}}, &libraries);
        QCOMPARE(owner.value("name").toString(), QStringLiteral("Owner"));
        QCOMPARE(owner.value("meshobject").toArray().size(), 1);
        QCOMPARE(libraries, (QList<QUuid>{mesh, QUuid(), map}));

        MeshCluster other(nullptr, false, "construct");
        // An object of its own beforehand shows that copyFrom appends to the list and does not
        // replace it.
        other.newMeshObject(false);
        other.copyFrom(&cluster, false);
        QCOMPARE(namesOf(other), (QStringList{"Mesh 1", "Only"}));
        MeshObject *copy = other.meshObjects().at(1);
        QVERIFY(copy->uuid() != only->uuid());
        // The two uuids differ, so the JSON can only be equal because toJson(true) leaves the
        // object's uuid out.
        QJsonObject a = copy->toJson(true);
        QCOMPARE(a, only->toJson(true));

        QCOMPARE(cluster.statusJson(true), QJsonObject());
        // Even a status that names an existing object is turned down with false.
        QVERIFY(!cluster.setStatusJson(
            QJsonObject{{"mesh-array", QJsonArray{QJsonObject{{"uuid", text(only->uuid())}}}}}));
    }

    // Each row sets one value on an object whose index 4 was first set to 1.0. "stored" is the
    // value read back, "sends" tells whether a command must follow, and "diagnostic" is a pattern
    // for the expected warning, empty for none.
    void meshObjectValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("diagnostic");
        // Numbers are cut to hundredths before they are compared: 1.004 becomes 1.00, equals the
        // stored 1.0 and sends nothing, while 1.01 in the next row is a change.
        QTest::newRow("within the hundredth") << 4 << QVariant(1.004) << QVariant(1.0) << false << QString();
        QTest::newRow("a hundredth") << 4 << QVariant(1.01) << QVariant(1.01) << true << QString();
        QTest::newRow("deform at or below 0 is 1")
            << 1 << QVariant(-2.0) << QVariant(1.0) << true << QString();
        // "Phong" with a capital is no known key and falls back to "phong", which is already
        // stored, so there is no change to send.
        QTest::newRow("material key case-sensitive")
            << 13 << QVariant("Phong") << QVariant("phong") << false << QString();
        QTest::newRow("material key")
            << 13 << QVariant("wireframe") << QVariant("wireframe") << true << QString();
        // Infinity is refused with a warning and the earlier value stays.
        QTest::newRow("not finite") << 32 << QVariant(qInf()) << QVariant(0.0) << false << "not finite";
        // An index past the table is ignored without a warning, and reading it gives 0.
        QTest::newRow("outside the table") << 38 << QVariant(1.0) << QVariant(0) << false << QString();
        QTest::newRow("typed number") << 4 << QVariant("2.5") << QVariant(2.5) << true << QString();
        // The text is refused as a whole, not read up to the comma, so the 1.0 from the setup
        // stays.
        QTest::newRow("decimal comma refused")
            << 4 << QVariant("1,5") << QVariant(1.0) << false << "no number";
        QTest::newRow("typo refused") << 7 << QVariant("12x") << QVariant(0.0) << false << "no number";
    }

    void meshObjectValues()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        QFETCH(bool, sends);
        QFETCH(QString, diagnostic);
        MeshObject object(nullptr, "M", false, QString());
        object.setValue(MeshObject::MeshPositionX, 1.0, false);
        // The setup value causes a delayed send too. It is awaited and cleared here, or it would
        // be counted as the tested change.
        QSignalSpy server(&object, &MeshObject::serverRemoteCommand);
        QVERIFY(server.wait(5000));
        server.clear();
        // Registered only for rows with a diagnostic, because an expected message that does not
        // arrive fails the test.
        if (!diagnostic.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(diagnostic));
        object.setValue(index, value, false);
        QCOMPARE(object.value(index), stored);
        // A send can be awaited, but its absence can only be shown by letting time pass. The 300
        // ms must stay longer than the object's send delay, or a wrong send would go unnoticed.
        if (sends)
            QVERIFY(server.wait(5000));
        else
            QTest::qWait(300);
        QCOMPARE(server.count(), sends ? 1 : 0);
    }

    // One slider step must store and send: a hundredfold a rounding error
    // below a whole number counts as that number; other values keep the
    // truncation to the hundredth.
    void sliderSteps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("hundredfold");
        // In doubles 0.29 * 100 is 28.999999999999996. Plain truncation would give 28, the value
        // already stored, and the slider step would be lost.
        QTest::newRow("28 to 29") << 0.28 << 0.29 << 0.29 << 29.0;
        QTest::newRow("56 to 57") << 0.56 << 0.57 << 0.57 << 57.0;
        QTest::newRow("57 to 58") << 0.57 << 0.58 << 0.58 << 58.0;
        QTest::newRow("negative -28 to -29") << -0.28 << -0.29 << -0.29 << -29.0;
        QTest::newRow("0.555 stays in 55") << 0.55 << 0.555 << 0.55 << 55.0;
        // 0.2899 * 100 is about 28.99, too far below 29 to be a rounding error, so it is truncated
        // to 28 and not rounded up.
        QTest::newRow("0.2899 stays in 28") << 0.28 << 0.2899 << 0.28 << 28.0;
    }

    void sliderSteps()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, stored);
        QFETCH(double, hundredfold);
        // The helper is checked by itself first, so a failure shows whether the arithmetic or the
        // object's use of it is wrong.
        QCOMPARE(Utils::hundredfold(to), hundredfold);
        MeshObject object(nullptr, "M", true, QString()); // a mirror: the editor's edits
        // The starting value's own send is awaited and cleared before the step, so that the count
        // below covers the step alone.
        object.setValue(5, from, true);
        QSignalSpy client(&object, &MeshObject::clientRemoteCommand);
        QVERIFY(client.wait(5000));
        client.clear();
        object.setValue(5, to, true);
        QCOMPARE(object.value(5).toDouble(), stored);
        // Rows whose value is truncated back to the starting one check the stored value only, as
        // no send is due for them.
        if (stored == to) {
            QVERIFY(client.wait(5000));
            QCOMPARE(client.count(), 1);
        }
    }

    // The kinds' keys and labels, including the fallbacks of numbers outside
    // the tables and of keys that are not in them.
    void kindTexts_data()
    {
        // "light" picks the light or the material functions. "backFromKey" is the number after
        // going from number to key and back, which differs from "number" when that lies outside
        // the table.
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("backFromKey");
        QTest::newRow("phong") << false << 0 << "phong"
                               << "Phong" << 0;
        QTest::newRow("transparent") << false << 1 << "transparent-phong"
                                     << "Transparent Phong" << 1;
        QTest::newRow("metal") << false << 4 << "metal-rought"
                               << "Metal Rough" << 4;
        QTest::newRow("diffuse map") << false << 6 << "diffuse-map"
                                     << "Diffuse Map" << 6;
        // 7 is outside the material table and takes the key "gooch", which reads back as 5. The
        // light number 9 likewise becomes "directional-light" and reads back as 3.
        QTest::newRow("material 7") << false << 7 << "gooch"
                                    << "Gooch" << 5;
        QTest::newRow("material -1") << false << -1 << "gooch"
                                     << "Gooch" << 5;
        QTest::newRow("no light") << true << 0 << "no-light"
                                  << "No Light" << 0;
        QTest::newRow("spotlight") << true << 1 << "spotlight"
                                   << "Spotlight" << 1;
        QTest::newRow("pointlight") << true << 2 << "pointlight"
                                    << "Pointlight" << 2;
        QTest::newRow("directional") << true << 3 << "directional-light"
                                     << "Directional Light" << 3;
        QTest::newRow("light 9") << true << 9 << "directional-light"
                                 << "Directional Light" << 3;
    }

    void kindTexts()
    {
        QFETCH(bool, light);
        QFETCH(int, number);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(int, backFromKey);
        QCOMPARE(light ? MeshObject::lightTypeKey(number) : MeshObject::materialTypeKey(number), key);
        QCOMPARE(light ? MeshObject::lightTypeLabel(number) : MeshObject::materialTypeLabel(number), label);
        QCOMPARE(light ? MeshObject::lightTypeFromKey(key) : MeshObject::materialTypeFromKey(key),
                 backFromKey);
        // Labels are not accepted as keys. An unknown key gives 0, so "Gooch" reads as 0 although
        // "gooch" is 5; the fallback for keys differs from the one for numbers.
        QCOMPARE(light ? MeshObject::lightTypeFromKey(label) : MeshObject::materialTypeFromKey(label), 0);
    }

    // A twin "meshobject-new" would add an object no command can reach: it
    // is refused and the list keeps one object per uuid.
    void twinRefused()
    {
        // The spy below keeps signal arguments as QVariant, which requires the pointer type to be
        // known to Qt's meta-type system.
        qRegisterMetaType<MeshObject *>();
        MeshCluster cluster(nullptr, false, "construct");
        MeshObject *first = cluster.newMeshObject(false);
        QSignalSpy added(&cluster, &MeshCluster::meshObjectAdded);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already holds"));
        // The payload has a proper name, so the repeated uuid is the only reason left to refuse
        // it.
        cluster.applyCommand("construct-meshobject-new",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"name", "Twin"}}));
        QCOMPARE(namesOf(cluster), QStringList{"Mesh 1"});
        QCOMPARE(added.count(), 0);
        QCOMPARE(cluster.children().size(), 1);                 // the refused object is not kept
        QCOMPARE(cluster.addMeshObject(first, false), nullptr); // listed already
        QCOMPARE(cluster.meshObjects().size(), 1);
    }

    // In a mirror a burst with any remote change leaves as one client send,
    // and an older echo arriving while that send waits changes nothing; the
    // send carries the newer state.
    void remoteBurstAndOlderEcho()
    {
        MeshObject edited(nullptr, "E", true, QString());
        QSignalSpy client(&edited, &MeshObject::clientRemoteCommand);
        QSignalSpy server(&edited, &MeshObject::serverRemoteCommand);
        // One change is flagged true and the later one false. The single send still goes to the
        // client side, so the last change does not decide the direction.
        edited.setValue(MeshObject::LightIntensity, 0.5, true);
        edited.setValue(MeshObject::LightColour, "#ff0000", false);
        QVERIFY(client.wait(5000));
        // The extra pause would let a second, separate send show up before the count.
        QTest::qWait(300);
        QCOMPARE(client.count(), 1);
        QCOMPARE(server.count(), 0);

        MeshObject mirror(nullptr, "M", true, QString());
        QSignalSpy sent(&mirror, &MeshObject::clientRemoteCommand);
        mirror.setValue(MeshObject::MeshPositionX, 10.0, true);
        QVERIFY(sent.wait(5000));
        QJsonObject olderEcho = mirror.toJson(); // the back end's echo of 10
        sent.clear();
        mirror.setValue(MeshObject::MeshPositionX, 20.0, true);
        // The colour gives the echo a second difference. That it stays "#000000" below shows the
        // whole echo is dropped, not just the position with the newer edit.
        olderEcho.insert("light-colour", "#00ff00");
        mirror.applyCommand("meshobject-set-settings", olderEcho);
        QCOMPARE(mirror.value(MeshObject::MeshPositionX).toDouble(), 20.0);
        QCOMPARE(mirror.value(MeshObject::LightColour).toString(), QStringLiteral("#000000"));
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().at(1).toJsonObject().value("mesh-positionx").toDouble(), 20.0);
        // Once sent, echoes apply again.
        mirror.applyCommand("meshobject-set-settings", olderEcho);
        // The guard lasts only while a send is waiting. After it, even the old 10 replaces 20.
        QCOMPARE(mirror.value(MeshObject::MeshPositionX).toDouble(), 10.0);
    }

    // An object's own relays stamp its uuid on the data.
    void objectRelays()
    {
        MeshObject object(nullptr, "R", false, QString());
        QSignalSpy client(&object, &MeshObject::clientRemoteCommand);
        QSignalSpy server(&object, &MeshObject::serverRemoteCommand);
        // A foreign "uuid" in the data is overwritten while the other keys are kept, and empty
        // data gains the uuid. Both relays emit within the call, so no waiting is needed.
        object.receiveCommandForClient("meshobject-x", QJsonObject{{"uuid", "other"}, {"a", 1}});
        object.receiveCommandForServer("meshobject-y", QJsonObject());
        QCOMPARE(client.first().at(1).toJsonObject(), (QJsonObject{{"uuid", text(object.uuid())}, {"a", 1}}));
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("meshobject-y"));
        QCOMPARE(server.first().at(1).toJsonObject().value("uuid").toString(), text(object.uuid()));
    }

    // Reading JSON: the light type follows the intensity when it is not
    // given; earlier key names win over the current ones.
    void meshObjectEarlierKeys()
    {
        // An intensity of 2.0 without a light type makes the object a "pointlight". The test owns
        // what createFromJson returns, hence the unique_ptr.
        std::unique_ptr<MeshObject> lit(
            MeshObject::createFromJson(QJsonObject{{"name", "L"}, {"light-intensity", 2.0}}, false, nullptr));
        QCOMPARE(lit->value(MeshObject::LightType).toString(), QStringLiteral("pointlight"));
        const QUuid texture = QUuid::createUuid();
        // Both generations of keys are given with conflicting values: "mesh-material" turns the
        // type into "texture" despite "gooch", and "mesh-colour" beats "material-diffuse-col".
        std::unique_ptr<MeshObject> old(
            MeshObject::createFromJson(QJsonObject{{"name", "O"},
                                                   {"material-type", "gooch"},
                                                   {"mesh-material", text(texture)},
                                                   {"mesh-colour", "#123456"},
                                                   {"material-diffuse-col", "#654321"}},
                                       false, nullptr));
        QCOMPARE(old->value(MeshObject::MaterialType).toString(), QStringLiteral("texture"));
        QCOMPARE(old->value(MeshObject::MaterialTexture).toUuid(), texture);
        QCOMPARE(old->value(MeshObject::MaterialDiffuseColour).toString(), QStringLiteral("#123456"));
        // Without a name there is no object, even with a valid uuid; fromJson skips such entries
        // by the same rule.
        QCOMPARE(MeshObject::createFromJson(QJsonObject{{"uuid", text(texture)}}, false, nullptr), nullptr);
    }
};

// No GUI application is created, but there is still an event loop, which the delayed sends and the
// spies' waits depend on. The moc include is needed because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(MeshClusterTest)
#include "tst_meshcluster.moc"
