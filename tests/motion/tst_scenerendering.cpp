// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-libs: tarvel_motion_visualiser
// test-leak-check: off
#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/library/entryfile.h"
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/visualiser/mesh.h"
#include "motion/visualiser/movingobject.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/virtualentity.h"
#include "scenefixtures.h"
#include "show/showdata.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QDirectionalLight>
#include <Qt3DRender/QRenderCapture>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace SceneFixtures;

// The show's scene drawn by Qt 3D on a display of its own (Xvfb, Mesa's
// software renderer): frames are captured, saved beside the other
// screenshots and sampled where the camera projects the shapes.
class TestSceneRendering : public QObject
{
    Q_OBJECT

    static constexpr int Width = 640;
    static constexpr int Height = 480;
    const QColor m_background = QColor(32, 48, 64);

    std::unique_ptr<Library> m_library;
    std::unique_ptr<Qt3DExtras::Qt3DWindow> m_window;
    Qt3DCore::QEntity *m_root = nullptr;
    Qt3DRender::QRenderCapture *m_capture = nullptr;

    // A window looking straight down on the origin from 12 m, lit from
    // above.
    void openWindow()
    {
        m_window = std::make_unique<Qt3DExtras::Qt3DWindow>();
        m_window->resize(Width, Height);
        m_window->defaultFrameGraph()->setClearColor(m_background);
        // The capture heads the frame graph, the forward renderer below it.
        m_capture = new Qt3DRender::QRenderCapture();
        m_window->activeFrameGraph()->setParent(m_capture);
        m_window->setActiveFrameGraph(m_capture);
        m_root = new Qt3DCore::QEntity();
        auto *sun = new Qt3DCore::QEntity(m_root);
        auto *light = new Qt3DRender::QDirectionalLight(sun);
        light->setWorldDirection(QVector3D(0, 0, -1));
        light->setIntensity(1);
        sun->addComponent(light);
        Qt3DRender::QCamera *camera = m_window->camera();
        camera->lens()->setPerspectiveProjection(45, float(Width) / Height, 0.1f, 100);
        camera->setPosition(QVector3D(0, 0, 12));
        camera->setViewCenter(QVector3D(0, 0, 0));
        camera->setUpVector(QVector3D(0, 1, 0));
        m_window->setRootEntity(m_root);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 10000));
    }

    QPoint project(const QVector3D &world) const
    {
        Qt3DRender::QCamera *camera = m_window->camera();
        const QVector3D ndc = (camera->projectionMatrix() * camera->viewMatrix()).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * Width), int((1 - ndc.y()) / 2 * Height));
    }

    QImage grab()
    {
        std::unique_ptr<Qt3DRender::QRenderCaptureReply> reply(m_capture->requestCapture());
        if (!reply->isComplete()) {
            QSignalSpy done(reply.get(), &Qt3DRender::QRenderCaptureReply::completed);
            if (!done.wait(15000))
                return {};
        }
        return reply->image().convertToFormat(QImage::Format_RGB32);
    }

    // Frames until the condition holds on one (a minute at most); the last
    // frame is saved under name either way.
    bool frameUntil(const QString &name, const std::function<bool(const QImage &)> &condition, QImage *frame)
    {
        QElapsedTimer clock;
        clock.start();
        bool held = false;
        do {
            *frame = grab();
            held = !frame->isNull() && condition(*frame);
            if (!held)
                QTest::qWait(200);
        } while (!held && clock.elapsed() < 60000);
        frame->save(screenshotFolder() + "/scene_" + name + ".png");
        return held;
    }

    static bool near(QColor a, QColor b, int tolerance = 24)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
               qAbs(a.blue() - b.blue()) <= tolerance;
    }
    static bool reddish(QColor c) { return c.red() > 120 && c.green() < 70 && c.blue() < 70; }
    // Whether a pixel within radius of the point passes the test.
    static bool anyAround(const QImage &image, QPoint at, int radius, const std::function<bool(QColor)> &test)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (image.rect().contains(p) && test(image.pixelColor(p)))
                    return true;
            }
        return false;
    }
    static bool allAround(const QImage &image, QPoint at, int radius, const std::function<bool(QColor)> &test)
    {
        return !anyAround(image, at, radius, [&](QColor c) { return !test(c); });
    }

    // A mesh object on the construct: the entry's shape in the colour
    // (diffuse and ambient), of the material kind.
    static void dress(Construct *construct, OneLib *entry, const QString &colour,
                      const QString &material = "phong")
    {
        MeshObject *object = construct->meshCluster()->newMeshObject(false);
        object->setValue(MeshObject::Mesh, entry->uuid(), false);
        object->setValue(MeshObject::MaterialType, material, false);
        object->setValue(MeshObject::MaterialDiffuseColour, colour, false);
        object->setValue(17, "#000000", false); // specular
        object->setValue(18, colour, false);    // ambient
        object->setValue(23, 3.0, false);       // line width of the wireframe
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        QVERIFY(!screenshotFolder().isEmpty());
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }
    void init()
    {
        m_library = std::make_unique<Library>();
        openWindow();
    }
    void cleanup()
    {
        m_window.reset();
        m_library.reset();
    }

    // Two red cubes, the second 2 m along x; the back end moves the second.
    // (No specular colour: the top faces face the light and the camera, and
    // a highlight would whiten them.)
    void constructsWhereTheCameraSeesThem()
    {
        MirrorPair pair;
        pair.connectMirror();
        auto *scenery = new ShowScenery(pair.mirror()->items(), m_library.get(), m_root);
        MeshLib *cube = meshEntry(*m_library, "cube");
        Items *back = pair.backEnd()->items();
        Construct *first = back->addConstruct(false);
        Construct *second = back->addConstruct(false);
        dress(first, cube, "#ff0000");
        dress(second, cube, "#ff0000");
        second->getAxis(Axis::X)->setPosition(2000);
        QTRY_COMPARE_WITH_TIMEOUT(scenery->movingObjects().size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            scenery->movingObjects().at(1)->cluster()->virtualEntities().size() == 1 &&
                scenery->movingObjects().at(1)->cluster()->virtualEntities().first()->mesh()->geometry(),
            10000);

        const QPoint origin = project({0, 0, 0.5f});
        const QPoint along = project({2, 0, 0.5f});
        const QPoint moved = project({-2, 2, 0.5f});
        QImage frame;
        QVERIFY2(frameUntil(
                     "two_cubes",
                     [&](const QImage &f) {
                         return allAround(f, origin, 3, reddish) && allAround(f, along, 3, reddish) &&
                                allAround(f, moved, 3, [&](QColor c) { return near(c, m_background); });
                     },
                     &frame),
                 "two red cubes at x 0 and 2 m");
        // Between them, the background.
        QVERIFY(near(frame.pixelColor(project({1, 0, 0.5f})), m_background));

        // The back end moves the second construct; its pixels follow.
        second->getAxis(Axis::X)->setPosition(-2000);
        second->getAxis(Axis::Y)->setPosition(2000);
        QVERIFY2(frameUntil(
                     "cube_moved",
                     [&](const QImage &f) {
                         return allAround(f, moved, 3, reddish) &&
                                allAround(f, along, 3, [&](QColor c) { return near(c, m_background); }) &&
                                allAround(f, origin, 3, reddish);
                     },
                     &frame),
                 "the second cube moved to (-2, 2)");
    }

    // Only the edges of a wireframe cube are drawn: its faces show the
    // background.
    void wireframeShowsTheBackground()
    {
        Items items(true, nullptr, nullptr);
        auto *scenery = new ShowScenery(&items, m_library.get(), m_root);
        Q_UNUSED(scenery)
        MeshLib *cube = meshEntry(*m_library, "cube", 4.0);
        Construct *construct = items.addConstruct(false);
        dress(construct, cube, "#00ff00", "wireframe");
        QTest::qWait(400); // the mesh object's settings report

        // Inside the top face, away from its edges and from the diagonal
        // that splits it into two triangles.
        const QPoint centre = project({1, 1, 2});
        const QPoint otherHalf = project({-1, -1, 2});
        // The top face's edges lie 2 m either side of the centre.
        const QPoint edge = project({2, 0, 2});
        QImage frame;
        QVERIFY2(frameUntil(
                     "wireframe_cube",
                     [&](const QImage &f) {
                         return anyAround(f, edge, 4,
                                          [](QColor c) { return c.green() > 120 && c.red() < 80; });
                     },
                     &frame),
                 "green edges");
        for (const QPoint &inside : {centre, otherHalf})
            QVERIFY2(allAround(frame, inside, 10, [&](QColor c) { return near(c, m_background); }),
                     qPrintable(QStringLiteral("inside the face %1").arg(frame.pixelColor(inside).name())));
        items.clear();
    }

    // Custom mesh files read by Qt 3D's own loader: an OBJ square at
    // x -1.5 m and an STL square at x +1.5 m, both 1 m wide (files in mm).
    void customMeshFiles()
    {
        Items items(true, nullptr, nullptr);
        new ShowScenery(&items, m_library.get(), m_root);
        MeshLib *obj = customEntry(*m_library, "square", "obj", squareObj(500));
        MeshLib *stl = customEntry(*m_library, "square", "stl", squareStl(500));
        Construct *left = items.addConstruct(false);
        Construct *right = items.addConstruct(false);
        dress(left, obj, "#ff0000");
        dress(right, stl, "#ff0000");
        QTest::qWait(400);
        // A client-mode construct is posed by its status; here by hand.
        auto *scenery = m_root->findChild<ShowScenery *>();
        scenery->movingObjects().at(0)->cluster()->updatePosition(-1500, 0, 0, 0, 0, 0);
        scenery->movingObjects().at(1)->cluster()->updatePosition(1500, 0, 0, 0, 0, 0);

        QImage frame;
        QVERIFY2(frameUntil(
                     "custom_meshes",
                     [&](const QImage &f) {
                         return allAround(f, project({-1.5f, 0, 0}), 8, reddish) &&
                                allAround(f, project({1.5f, 0, 0}), 8, reddish);
                     },
                     &frame),
                 "OBJ and STL squares");
        // Outside the squares (0.5 m half width), the background.
        for (const QVector3D &outside :
             {QVector3D(-1.5f, 0.8f, 0), QVector3D(1.5f, -0.8f, 0), QVector3D(0, 0, 0)})
            QVERIFY(near(frame.pixelColor(project(outside)), m_background));
        items.clear();
    }
};

int main(int argc, char **argv)
{
    // Mesa's software renderer on the test's own X display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    TestSceneRendering test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scenerendering.moc"
