// test-libs: tarvel_motion_visualiser
#include "motion/library/entryfile.h"
#include "motion/visualiser/mesh.h"
#include "motion/visualiser/scenemath.h"
#include "scenefixtures.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DExtras/QTorusMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QMesh>

#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QtTest>

#include <memory>

using namespace SceneFixtures;
using namespace SceneMath;

// The shape of a scene entity: geometry by the entry's kind, rebuilt only on
// a change of kind, and the correction transform (scale, then the entry's
// rotation, then its position).
class TestSceneMesh : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    std::unique_ptr<Qt3DCore::QEntity> m_root;

    Mesh *newMesh(OneLib *entry, float dx = 1, float dy = 1, float dz = 1)
    {
        auto *mesh = new Mesh(m_library.get(), m_root.get());
        mesh->setSource(entry ? entry->uuid() : QUuid::createUuid(), dx, dy, dz);
        mesh->refresh();
        return mesh;
    }

private slots:
    void init()
    {
        QDir(EntryFile::copyFolder()).removeRecursively();
        m_library = std::make_unique<Library>();
        m_root = std::make_unique<Qt3DCore::QEntity>();
    }
    void cleanup()
    {
        m_root.reset();
        m_library.reset();
    }

    void construction()
    {
        Mesh mesh(m_library.get(), m_root.get());
        QVERIFY(qobject_cast<Qt3DRender::QMesh *>(mesh.geometry()));
        QVERIFY(mesh.components().contains(mesh.transform()));
        QVERIFY(mesh.components().contains(mesh.geometry()));
        QCOMPARE(mesh.transform()->matrix(), QMatrix4x4());
    }

    void scale_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVector3D>("diagonal");
        // Primitive shapes are read in metres, custom files in mm.
        QTest::newRow("cube") << "cube" << QVector3D(2, 2, 1);
        QTest::newRow("custom") << "custom-object" << QVector3D(0.002f, 0.002f, 0.001f);
    }
    void scale()
    {
        QFETCH(QString, kind);
        QFETCH(QVector3D, diagonal);
        MeshLib *entry = kind == "cube" ? meshEntry(*m_library, kind, 2.0)
                                        : customEntry(*m_library, "shape", "obj", squareObj(1), 2.0);
        Mesh *mesh = newMesh(entry, 1, 1, 0.5f);
        QVERIFY2(fuzzyMatrix(mesh->scaleMatrix(), scaling(diagonal), 1e-7f),
                 matrixText(mesh->scaleMatrix()).constData());
    }

    // Primitive shapes stand along Qt 3D's y: +90 degrees about x more.
    void correctionRotation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("rotationX");
        QTest::addColumn<QVector3D>("yMapsTo");
        QTest::newRow("cube, 0") << "cube" << 0.0 << QVector3D(0, 0, 1);
        QTest::newRow("cube, 9000") << "cube" << 9000.0 << QVector3D(0, 1, 0);
        QTest::newRow("sphere, -9000") << "sphere" << -9000.0 << QVector3D(0, -1, 0);
        QTest::newRow("custom, 0") << "custom-object" << 0.0 << QVector3D(0, 1, 0);
        QTest::newRow("custom, 9000") << "custom-object" << 9000.0 << QVector3D(0, 0, -1);
    }
    void correctionRotation()
    {
        QFETCH(QString, kind);
        QFETCH(double, rotationX);
        QFETCH(QVector3D, yMapsTo);
        MeshLib *entry = kind == "custom-object" ? customEntry(*m_library, "shape", "obj", squareObj(1))
                                                 : meshEntry(*m_library, kind);
        entry->setSetting(10, rotationX);
        Mesh *mesh = newMesh(entry);
        const QVector3D mapped = mesh->correctionRotation().map(QVector3D(0, 1, 0));
        QVERIFY2((mapped - yMapsTo).length() < 1e-5f, matrixText(mesh->correctionRotation()).constData());
    }

    // Scaled first, then turned, then moved: the whole transform.
    void transformOrder()
    {
        MeshLib *entry = meshEntry(*m_library, "cube", 2.0, {1000, 0, 500}, {9000, 0, 9000});
        Mesh *mesh = newMesh(entry);
        // Entry rotation: x 0 (9000 - 9000), z -90 (negated): x -> -y.
        const QVector3D mapped = mesh->transform()->matrix().map(QVector3D(1, 0, 0));
        QVERIFY2((mapped - QVector3D(1, -2, 0.5f)).length() < 1e-5f,
                 matrixText(mesh->transform()->matrix()).constData());
        QVERIFY(
            fuzzyMatrix(mesh->transform()->matrix(),
                        mesh->correctionTranslation() * mesh->correctionRotation() * mesh->scaleMatrix()));
    }

    void geometryByKind()
    {
        MeshLib *entry = meshEntry(*m_library, "sphere");
        Mesh *mesh = newMesh(entry);
        QPointer<Qt3DRender::QGeometryRenderer> sphere = mesh->geometry();
        QVERIFY(qobject_cast<Qt3DExtras::QSphereMesh *>(sphere.data()));
        QVERIFY(mesh->components().contains(sphere.data()));
        QVERIFY(sphere->isEnabled());
        // Primitive shapes keep their vertex data on the front end too.
        const auto attributes = sphere->geometry()->attributes();
        QVERIFY(!attributes.isEmpty());
        for (Qt3DRender::QAttribute *attribute : attributes)
            QVERIFY(attribute->buffer()->isSyncData());

        // Same kind: kept.
        mesh->refresh();
        QCOMPARE(mesh->geometry(), sphere.data());

        // Another kind: replaced, the old one gone.
        entry->setSetting(0, "torus");
        mesh->refresh();
        QVERIFY(qobject_cast<Qt3DExtras::QTorusMesh *>(mesh->geometry()));
        QVERIFY(sphere.isNull());
        QCOMPARE(mesh->currentKind(), int(MeshLib::Torus));
    }

    // Editing the entry in the library refreshes the mesh (its change report
    // comes 50 ms later).
    void followsTheEntry()
    {
        MeshLib *entry = meshEntry(*m_library, "cube");
        Mesh *mesh = newMesh(entry);
        QTRY_VERIFY_WITH_TIMEOUT(mesh->refreshCount() >= 1, 5000);
        QTest::qWait(200); // the entry's own change reports of its creation
        const int before = mesh->refreshCount();
        entry->setSetting(6, 3.0);
        QTRY_COMPARE_WITH_TIMEOUT(mesh->refreshCount(), before + 1, 5000);
        QVERIFY(fuzzyMatrix(mesh->scaleMatrix(), scaling({3, 3, 3})));

        // Once the entry is gone, a refresh drops the geometry and the
        // entry's edits reach the mesh no more.
        MeshLib *other = meshEntry(*m_library, "cone");
        mesh->setSource(other->uuid(), 1, 1, 1);
        mesh->refresh();
        QTest::qWait(200);
        const int afterSwitch = mesh->refreshCount();
        entry->setSetting(6, 4.0);
        QTest::qWait(300);
        QCOMPARE(mesh->refreshCount(), afterSwitch);
        mesh->setSource(QUuid::createUuid(), 1, 1, 1);
        mesh->refresh();
        QVERIFY(!mesh->geometry());
    }

    void customSource()
    {
        MeshLib *entry = customEntry(*m_library, "shape", "obj", squareObj(500));
        Mesh *mesh = newMesh(entry);
        auto *loaded = qobject_cast<Qt3DRender::QMesh *>(mesh->geometry());
        QVERIFY(loaded);
        QCOMPARE(loaded->source(), entry->meshUrl());
        QVERIFY(loaded->source().isLocalFile());
        QVERIFY(QFileInfo(loaded->source().toLocalFile()).absolutePath().startsWith(EntryFile::copyFolder()));
    }

    // Entry files from outside (exchange files, a library server): a name
    // that climbs out of the folder is never part of the path; a type that
    // is no mesh type writes nothing and shows nothing.
    void unsafeEntryFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("shape");
        QTest::newRow("climbing name") << "../../escaped"
                                       << "obj" << true;
        QTest::newRow("script type") << "run"
                                     << "sh" << false;
        QTest::newRow("climbing type") << "shape"
                                       << "obj/../../x" << false;
    }
    void unsafeEntryFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, shape);
        QTemporaryDir outside;
        QVERIFY(QDir::setCurrent(outside.path()));
        MeshLib *entry = customEntry(*m_library, name, type, squareObj(1));
        Mesh *mesh = newMesh(entry);
        QCOMPARE(mesh->geometry() != nullptr, shape);
        // Nothing anywhere but the cache folder of the copies.
        const QString cacheRoot = QFileInfo(EntryFile::copyFolder()).absolutePath();
        QDirIterator all(QFileInfo(cacheRoot).absolutePath(), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            if (path.contains("escaped") || path.endsWith(".sh") || path.endsWith("/x"))
                QFAIL(qPrintable("written: " + path));
        }
        QVERIFY(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        if (shape) {
            const QString copy = qobject_cast<Qt3DRender::QMesh *>(mesh->geometry())->source().toLocalFile();
            QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(EntryFile::copyFolder()).absoluteFilePath());
            QVERIFY(!copy.contains(".."));
        }
    }

    void clearGeometry()
    {
        Mesh *mesh = newMesh(meshEntry(*m_library, "cube"));
        QPointer<Qt3DRender::QGeometryRenderer> cube = mesh->geometry();
        mesh->clearGeometry();
        QVERIFY(cube.isNull());
        QVERIFY(!mesh->geometry());
        mesh->clearGeometry(); // twice is harmless
    }
};

QTEST_MAIN(TestSceneMesh)
#include "tst_scenemesh.moc"
