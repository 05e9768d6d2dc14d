#include <QtTest>

#include "core/utils.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

// The mesh cluster's services to its owners (commands, JSON, copies, status)
// and the mesh object's settings, JSON and conversion of earlier keys.
namespace {

QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

QStringList namesOf(const MeshCluster &cluster)
{
    QStringList names;
    for (MeshObject *o : cluster.meshObjects())
        names << o->value(MeshObject::Name).toString();
    return names;
}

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
        MeshCluster cluster(nullptr, false, "scenicobject");
        QSignalSpy server(&cluster, &MeshCluster::serverRemoteCommand);
        cluster.applyCommand("scenicobject-meshobject-add", QJsonObject{{"uuid", "owner"}});
        QCOMPARE(cluster.meshObjects().size(), 0);
        cluster.applyCommand("scenicobject-meshobject-add", wrap(QJsonObject{{"name", "ignored"}}));
        cluster.applyCommand("scenicobject-meshobject-new", wrap(QJsonObject{{"name", "Box 7"}}));
        cluster.applyCommand("scenicobject-meshobject-new",
                             wrap(QJsonObject{{"uuid", text(QUuid::createUuid())}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Mesh 1", "Box 7"}));
        MeshObject *first = cluster.meshObjects().at(0);
        cluster.applyCommand("scenicobject-meshobject-copy",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Mesh 1", "Box 7", "Mesh 8"}));
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("scenicobject-meshobject-new"));
        QVERIFY(server.first().at(1).toJsonObject().value("meshcluster").isObject());

        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", 0}, {"to", 2}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8", "Mesh 1"}));
        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", "0"}, {"to", "2"}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("reorder ignored"));
        cluster.applyCommand("scenicobject-meshobject-reorder",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"from", 0}, {"to", 3}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8", "Mesh 1"}));

        cluster.applyCommand("scenicobject-meshobject-set-settings",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}, {"light-colour", "#00ff00"}}));
        QCOMPARE(first->value(MeshObject::LightColour).toString(), QStringLiteral("#00ff00"));
        server.clear();
        QVERIFY(server.wait(5000)); // the echo with the complete state
        QCOMPARE(server.first().at(0).toString(), QStringLiteral("scenicobject-meshobject-set-settings"));
        QCOMPARE(server.first().at(1).toJsonObject().value("meshcluster").toObject(), first->toJson());

        cluster.applyCommand("scenicobject-meshobject-remove",
                             wrap(QJsonObject{{"uuid", text(first->uuid())}}));
        QCOMPARE(namesOf(cluster), (QStringList{"Box 7", "Mesh 8"}));
        QCOMPARE(first->parent(), &cluster); // out of the list, not destroyed
    }

    // JSON: objects without a string name are skipped; the owner's JSON gets
    // "meshobject"; the library entries are collected once each; copies keep
    // names and settings under new uuids; the status is always empty.
    void jsonAndCopies()
    {
        MeshCluster cluster(nullptr, false, "construct");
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

        QList<QUuid> libraries{mesh};
        const QJsonObject owner = cluster.templateJson(QJsonObject{{"name", "Owner"}}, &libraries);
        QCOMPARE(owner.value("name").toString(), QStringLiteral("Owner"));
        QCOMPARE(owner.value("meshobject").toArray().size(), 1);
        QCOMPARE(libraries, (QList<QUuid>{mesh, QUuid(), map}));

        MeshCluster other(nullptr, false, "construct");
        other.newMeshObject(false);
        other.copyFrom(&cluster, false);
        QCOMPARE(namesOf(other), (QStringList{"Mesh 1", "Only"}));
        MeshObject *copy = other.meshObjects().at(1);
        QVERIFY(copy->uuid() != only->uuid());
        QJsonObject a = copy->toJson(true);
        QCOMPARE(a, only->toJson(true));

        QCOMPARE(cluster.statusJson(true), QJsonObject());
        QVERIFY(!cluster.setStatusJson(
            QJsonObject{{"mesh-array", QJsonArray{QJsonObject{{"uuid", text(only->uuid())}}}}}));
    }

    void meshObjectValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("sends");
        QTest::newRow("within the hundredth") << 4 << QVariant(1.004) << QVariant(1.0) << false;
        QTest::newRow("a hundredth") << 4 << QVariant(1.01) << QVariant(1.01) << true;
        QTest::newRow("deform at or below 0 is 1") << 1 << QVariant(-2.0) << QVariant(1.0) << true;
        QTest::newRow("material key case-sensitive") << 13 << QVariant("Phong") << QVariant("phong") << false;
        QTest::newRow("material key") << 13 << QVariant("wireframe") << QVariant("wireframe") << true;
        QTest::newRow("not finite") << 32 << QVariant(qInf()) << QVariant(0.0) << false;
        QTest::newRow("outside the table") << 38 << QVariant(1.0) << QVariant(0) << false;
    }

    void meshObjectValues()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        QFETCH(bool, sends);
        MeshObject object(nullptr, "M", false, QString());
        object.setValue(MeshObject::MeshPositionX, 1.0, false);
        QSignalSpy server(&object, &MeshObject::serverRemoteCommand);
        QVERIFY(server.wait(5000));
        server.clear();
        if (!std::isfinite(value.toDouble()) && value.type() == QVariant::Double)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not finite"));
        object.setValue(index, value, false);
        QCOMPARE(object.value(index), stored);
        if (sends)
            QVERIFY(server.wait(5000));
        else
            QTest::qWait(300);
        QCOMPARE(server.count(), sends ? 1 : 0);
    }

    // Reading JSON: the light type follows the intensity when it is not
    // given; earlier key names win over the current ones.
    void meshObjectEarlierKeys()
    {
        std::unique_ptr<MeshObject> lit(
            MeshObject::createFromJson(QJsonObject{{"name", "L"}, {"light-intensity", 2.0}}, false, nullptr));
        QCOMPARE(lit->value(MeshObject::LightType).toString(), QStringLiteral("pointlight"));
        const QUuid texture = QUuid::createUuid();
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
        QCOMPARE(MeshObject::createFromJson(QJsonObject{{"uuid", text(texture)}}, false, nullptr), nullptr);
    }
};

QTEST_GUILESS_MAIN(MeshClusterTest)
#include "tst_meshcluster.moc"
