// test-libs: tarvel_motion_visualiser
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/visualiser/light.h"
#include "motion/visualiser/materialwrapper.h"
#include "motion/visualiser/mesh.h"
#include "motion/visualiser/scenemath.h"
#include "motion/visualiser/sceneroot.h"
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/virtualentity.h"
#include "scenefixtures.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QGoochMaterial>
#include <Qt3DRender/QPointLight>

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace SceneFixtures;

// The scene entities of mesh objects: poses (rigid and gravity-compensated)
// and settings of one entity, and the cluster that follows a mesh cluster.
class TestSceneEntities : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // The scene root is the parent node of the entities that the clusters make, so resetting it
    // removes what a test left behind.
    std::unique_ptr<SceneRoot> m_root;
    std::unique_ptr<MeshCluster> m_meshCluster;
    // Made once and shared by all test functions. It only has to be a non-null id that can be
    // recognised again in entities and signals.
    const QUuid m_owner = QUuid::createUuid();

    // The cluster is handed plain pointers to the three fixtures and the test keeps no ownership
    // of it, so the fixtures have to stay alive while it is in use.
    VirtualCluster *newCluster()
    {
        return new VirtualCluster(m_owner, m_meshCluster.get(), m_library.get(), m_root.get());
    }
    static QMatrix4x4 matrixOf(VirtualEntity *entity) { return entity->transform()->matrix(); }

private slots:
    // QSignalSpy can record an argument only if its type is known to the meta-type system; without
    // this the entity pointers in the spied signals could not be read back.
    void initTestCase() { qRegisterMetaType<VirtualEntity *>(); }
    void init()
    {
        m_library = std::make_unique<Library>();
        m_root = std::make_unique<SceneRoot>();
        m_meshCluster = std::make_unique<MeshCluster>(nullptr, false, "construct");
    }
    void cleanup()
    {
        // The scene goes first, while the mesh cluster and the library that its nodes were built
        // from still exist.
        m_root.reset();
        m_meshCluster.reset();
        m_library.reset();
    }

    void clusterFollowsItsMeshCluster()
    {
        // These objects exist before the cluster does, so its constructor has to pick them up. The
        // fourth one below takes the other way in, through the signal of a live mesh cluster.
        for (int i = 0; i < 3; ++i)
            m_meshCluster->newMeshObject(false);
        VirtualCluster *cluster = newCluster();
        QCOMPARE(cluster->uuid(), m_owner);
        const auto entities = cluster->virtualEntities();
        QCOMPARE(entities.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(entities[i]->meshObjectUuid(), m_meshCluster->meshObjects().at(i)->uuid());
            QCOMPARE(entities[i]->ownerUuid(), m_owner);
            // The entities hang under the scene root and not under the cluster, so deleting the
            // cluster node alone would not take them along.
            QCOMPARE(entities[i]->parentNode(), m_root.get());
            QCOMPARE(entities[i]->property("type").toString(), QString("virtual-entity"));
            // No pose has arrived yet, so the matrix is the identity.
            QCOMPARE(matrixOf(entities[i]), QMatrix4x4());
        }

        // A later entity starts at the owner's last pose.
        QSignalSpy added(cluster, &VirtualCluster::virtualEntityAdded);
        // Positions come in millimetres and the scene is in metres. With all angles 0, the origin
        // of the later entity has to map to (1, 2, 3).
        cluster->updatePosition(1000, 2000, 3000, 0, 0, 0);
        MeshObject *fourth = m_meshCluster->newMeshObject(false);
        QCOMPARE(added.size(), 1);
        auto *entity = added.first().first().value<VirtualEntity *>();
        QCOMPARE(entity->meshObjectUuid(), fourth->uuid());
        QCOMPARE(matrixOf(entity).map(QVector3D()), QVector3D(1, 2, 3));
        QCOMPARE(cluster->virtualEntities().size(), 4);

        // Removing a mesh object removes exactly its entity.
        QSignalSpy removed(cluster, &VirtualCluster::virtualEntityRemoved);
        // Watches for the deletion. The list in entities is a snapshot, so its element 1 dangles
        // once the entity is gone and is not used after that.
        QPointer<VirtualEntity> second = entities[1];
        m_meshCluster->removeMeshObject(m_meshCluster->meshObjects().at(1), false);
        QCOMPARE(removed.size(), 1);
        // The signal carries the uuid of the owner, not that of the removed mesh object.
        QCOMPARE(removed.first().first().toUuid(), m_owner);
        // Removal has two stages: the entity is disabled and taken off the list at once, and it is
        // destroyed later from the event loop, which the timed check below keeps running.
        QVERIFY(!second->isEnabled());
        QCOMPARE(cluster->virtualEntities(), (QList<VirtualEntity *>{entities[0], entities[2], entity}));
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 5000);

        // An unknown uuid: nothing changes, nothing is emitted.
        cluster->meshObjectRemoved(QUuid::createUuid());
        cluster->meshObjectRemoved(QUuid());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(cluster->virtualEntities().size(), 3);

        cluster->setEnable(false);
        for (VirtualEntity *e : cluster->virtualEntities())
            QVERIFY(!e->isEnabled());

        // The cluster goes: every entity first, then the cluster.
        QPointer<VirtualCluster> guard = cluster;
        // Guards for the three remaining entities, taken before deleteCluster() empties the list.
        QList<QPointer<VirtualEntity>> left;
        for (VirtualEntity *e : cluster->virtualEntities())
            left << e;
        cluster->deleteCluster();
        // One removal from before plus three now. The signals are emitted inside the call, before
        // the event loop has run.
        QCOMPARE(removed.size(), 4);
        QVERIFY(cluster->virtualEntities().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        for (const auto &e : left)
            QVERIFY(e.isNull());
        // Checked after the wait, since the entities and the cluster are deleted with a delay.
        // Nothing may stay behind under the root.
        QCOMPARE(m_root->childNodes().size(), 0);
    }

    // Angles are hundredths of a degree, and a positive one turns against the right-hand rule:
    // 9000 about z takes x to -y, and 9000 about x takes y to -z and z to +y. The expected vectors
    // are in metres and follow from this.
    void poses_data()
    {
        QTest::addColumn<QVector3D>("position");     // mm
        QTest::addColumn<QVector3D>("angles");       // cdeg
        QTest::addColumn<QVector3D>("offset");       // mm
        QTest::addColumn<QVector3D>("offsetAngles"); // cdeg
        QTest::addColumn<bool>("gravity");
        QTest::addColumn<QVector3D>("origin"); // where the mesh origin lies
        QTest::addColumn<QVector3D>("x");      // where the mesh's x axis points
        QTest::addColumn<QVector3D>("y");      // where the mesh's y axis points

        const QVector3D none;
        // 1000 mm becomes 1 m along x. The turn changes the axes only, as there is no offset to
        // swing round.
        QTest::newRow("move and turn")
            << QVector3D(1000, 0, 0) << QVector3D(0, 0, 9000) << none << none << false << QVector3D(1, 0, 0)
            << QVector3D(0, -1, 0) << QVector3D(1, 0, 0);
        // The offset is 1 m down in the owner's frame. With z turned to +y, down becomes -y, so
        // the origin lands at (0, -1, 0).
        QTest::newRow("hanging, rigid")
            << none << QVector3D(9000, 0, 0) << QVector3D(0, 0, -1000) << none << false << QVector3D(0, -1, 0)
            << QVector3D(1, 0, 0) << QVector3D(0, 0, -1);
        // Same input as the row above, but with gravity compensation the tilt about x is dropped:
        // the offset stays straight down and the axes stay unturned.
        QTest::newRow("hanging, plumb")
            << none << QVector3D(9000, 0, 0) << QVector3D(0, 0, -1000) << none << true << QVector3D(0, 0, -1)
            << QVector3D(1, 0, 0) << QVector3D(0, 1, 0);
        // Sine and cosine of 45 degrees, about 0.7071. The 30 degrees about x vanish under
        // compensation and the 4500 about z remains.
        const float h = std::sqrt(0.5f);
        QTest::newRow("plumb keeps the yaw only") << none << QVector3D(3000, 0, 4500) << none << none << true
                                                  << none << QVector3D(h, -h, 0) << QVector3D(h, h, 0);
        // The yaw still moves the sideways part of the offset: (1, 0) turns to (0, -1), while the
        // height is just 5 - 2 = 3.
        QTest::newRow("plumb turns the horizontal offset")
            << QVector3D(0, 0, 5000) << QVector3D(0, 0, 9000) << QVector3D(1000, 0, -2000) << none << true
            << QVector3D(0, -1, 3) << QVector3D(0, -1, 0) << QVector3D(1, 0, 0);
        QTest::newRow("rigid offset turns with the owner")
            << none << QVector3D(0, 0, 9000) << QVector3D(1000, 0, 0) << none << false << QVector3D(0, -1, 0)
            << QVector3D(0, -1, 0) << QVector3D(1, 0, 0);
        // The own turn acts first, in the mesh's frame: it takes x to -y, and the owner's turn
        // then takes -y to +z. In the other order x would end at -y.
        QTest::newRow("own turn after the owner's")
            << none << QVector3D(9000, 0, 0) << none << QVector3D(0, 0, 9000) << false << none
            << QVector3D(0, 0, 1) << QVector3D(1, 0, 0);
        // Only the owner's tilt is dropped. The mesh's own 90 degrees about z stay, so x points to
        // -y.
        QTest::newRow("plumb keeps the own turn")
            << none << QVector3D(9000, 0, 0) << none << QVector3D(0, 0, 9000) << true << none
            << QVector3D(0, -1, 0) << QVector3D(1, 0, 0);
    }
    void poses()
    {
        QFETCH(QVector3D, position);
        QFETCH(QVector3D, angles);
        QFETCH(QVector3D, offset);
        QFETCH(QVector3D, offsetAngles);
        QFETCH(bool, gravity);
        QFETCH(QVector3D, origin);
        QFETCH(QVector3D, x);
        QFETCH(QVector3D, y);

        MeshObject *object = m_meshCluster->newMeshObject(false);
        // Relies on the six settings lying side by side: 4 to 6 are the offsets and 7 to 9 the
        // rotations. Reordering them would silently write the wrong settings.
        const int first = 4; // mesh-positionx ... mesh-rotationz
        for (int i = 0; i < 3; ++i) {
            object->setValue(first + i, double(offset[i]), false);
            object->setValue(first + 3 + i, double(offsetAngles[i]), false);
        }
        // All settings are made before the cluster exists, so the entity reads them when it is
        // built and the test need not wait for a change signal as settings() does.
        object->setValue(MeshObject::GravityCompensation, gravity, false);
        VirtualCluster *cluster = newCluster();
        VirtualEntity *entity = cluster->virtualEntities().first();
        QCOMPARE(entity->gravityCompensation(), gravity);
        cluster->updatePosition(position.x(), position.y(), position.z(), angles.x(), angles.y(), angles.z());

        const QMatrix4x4 w = matrixOf(entity);
        // Mapping the zero vector yields the translation part alone, which is where the mesh
        // origin lies.
        const QVector3D at = w.map(QVector3D());
        QVERIFY2((at - origin).length() < 1e-4f, matrixText(w).constData());
        // Taking the origin away leaves the pure turn. In the first row (1, 0, 0) maps to (1, -1,
        // 0), and less (1, 0, 0) that is (0, -1, 0). A length limit is used because turned axes
        // leave tiny values where 0 is expected, which a relative comparison would reject.
        QVERIFY2((w.map(QVector3D(1, 0, 0)) - at - x).length() < 1e-4f, matrixText(w).constData());
        QVERIFY2((w.map(QVector3D(0, 1, 0)) - at - y).length() < 1e-4f, matrixText(w).constData());
    }

    // Two clusters follow the same mesh cluster, so their entities have equal settings and differ
    // only in the call that moves them.
    void newLocationIsUpdatePosition()
    {
        m_meshCluster->newMeshObject(false);
        VirtualCluster *a = newCluster();
        VirtualCluster *b = newCluster();
        a->newLocation(1500, -20, 300, 4500, -1200, 9000);
        b->updatePosition(1500.0f, -20.0f, 300.0f, 4500.0f, -1200.0f, 9000.0f);
        QCOMPARE(matrixOf(a->virtualEntities().first()), matrixOf(b->virtualEntities().first()));
        // Without this the test would also pass if neither call moved anything, as two identity
        // matrices are equal.
        QVERIFY(matrixOf(a->virtualEntities().first()) != QMatrix4x4());
    }

    void poseReportsAnUpdate()
    {
        m_meshCluster->newMeshObject(false);
        VirtualCluster *cluster = newCluster();
        VirtualEntity *entity = cluster->virtualEntities().first();
        QSignalSpy updated(entity, &VirtualEntity::positionUpdated);
        cluster->updatePosition(10, 0, 0, 0, 0, 0);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.first().first().value<VirtualEntity *>(), entity);
        // A repeated pose must stay silent: the signal reports a changed matrix, not a call.
        cluster->updatePosition(10, 0, 0, 0, 0, 0); // the same matrix
        QCOMPARE(updated.size(), 1);
    }

    // One setting change re-applies every setting and refreshes the mesh once.
    void settings()
    {
        MeshLib *cube = meshEntry(*m_library, "cube", 1.0);
        MeshObject *object = m_meshCluster->newMeshObject(false);
        VirtualCluster *cluster = newCluster();
        VirtualEntity *entity = cluster->virtualEntities().first();
        // Building the entity refreshes the mesh once, which is the base for the count of 2 below.
        QCOMPARE(entity->mesh()->refreshCount(), 1);
        // Makes sure that the cuboid found later comes from the change and was not there from the
        // start.
        QVERIFY(!entity->mesh()->geometry() ||
                !qobject_cast<Qt3DExtras::QCuboidMesh *>(entity->mesh()->geometry()));

        // Seven settings are changed without returning to the event loop, so they are gathered
        // into a single settingsChanged().
        object->setValue(MeshObject::Mesh, cube->uuid(), false);
        object->setValue(MeshObject::DeformX, 2.0, false);
        object->setValue(MeshObject::MaterialType, "gooch", false);
        object->setValue(MeshObject::MaterialDiffuseColour, "#00ff00", false);
        object->setValue(MeshObject::LightType, "pointlight", false);
        object->setValue(MeshObject::LightIntensity, 0.5, false);
        object->setValue(MeshObject::LightColour, "#0000ff", false);
        // Attached after the edits, which is early enough because the signal is sent later, from
        // the event loop.
        QSignalSpy changed(object, &MeshObject::settingsChanged);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.size(), 1);
        // One more than after construction, although seven settings changed: the refresh goes with
        // the signal, not with each value.
        QCOMPARE(entity->mesh()->refreshCount(), 2);

        QVERIFY(qobject_cast<Qt3DExtras::QCuboidMesh *>(entity->mesh()->geometry()));
        // Only x was deformed, so y and z keep a scale of 1.
        QVERIFY(fuzzyMatrix(entity->mesh()->scaleMatrix(), SceneMath::scaling({2, 1, 1})));
        auto *gooch = qobject_cast<Qt3DExtras::QGoochMaterial *>(entity->materialWrapper()->material());
        QVERIFY(gooch);
        QCOMPARE(gooch->diffuse(), QColor("#00ff00"));
        auto *point = qobject_cast<Qt3DRender::QPointLight *>(entity->light()->lightComponent());
        QVERIFY(point);
        QCOMPARE(point->color(), QColor("#0000ff"));
        QCOMPARE(point->intensity(), 0.5f);
        // The light is on because its intensity of 0.5 is above 0.
        QVERIFY(entity->light()->isEnabled());
    }

    void deleteEntity()
    {
        m_meshCluster->newMeshObject(false);
        VirtualCluster *cluster = newCluster();
        // Guarded pointers throughout, because the checks below must tell whether an object is
        // gone without touching it.
        QPointer<VirtualEntity> entity = cluster->virtualEntities().first();
        QPointer<Light> light = entity->light();
        QPointer<Mesh> mesh = entity->mesh();
        cluster->removeEntity(entity);
        QVERIFY(!entity->isEnabled());
        // The light and the transform are gone as soon as the call returns, while the entity
        // itself waits for the event loop.
        QVERIFY(light.isNull());
        QVERIFY(!entity->transform());
        QTRY_VERIFY_WITH_TIMEOUT(entity.isNull(), 5000);
        // The mesh was not checked earlier, as it need only be gone by the time its entity is.
        QVERIFY(mesh.isNull());
        // The mesh object's later edits reach nothing.
        m_meshCluster->meshObjects().first()->setValue(MeshObject::DeformX, 3.0, false);
        // The edit is announced with a delay, so the test lets the event loop run long enough for
        // it to arrive. There is nothing to compare: a connection left to the deleted entity would
        // show as a crash.
        QTest::qWait(400);
    }
};

// Each slot, and each row of poses_data(), runs between its own init() and cleanup(), so no scene
// state passes from one to the next.
QTEST_MAIN(TestSceneEntities)
#include "tst_sceneentities.moc"
