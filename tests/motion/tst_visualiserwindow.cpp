// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-libs: tarvel_motion_visualiser
// test-leak-check: off
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/visualiser/cameracontroller.h"
#include "motion/visualiser/mesh.h"
#include "motion/visualiser/mouseeventfilter.h"
#include "motion/visualiser/movingobject.h"
#include "motion/visualiser/overlay.h"
#include "motion/visualiser/overlays.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/viewpoint.h"
#include "motion/visualiser/virtualcluster.h"
#include "motion/visualiser/virtualentity.h"
#include "motion/visualiser/visualiser.h"
#include "motion/visualiser/visualisersettings.h"
#include "scenefixtures.h"
#include "show/showdata.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QDirectionalLight>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

// The visualiser window on a display of its own (Xvfb, Mesa's software
// renderer): views per id and count, clicks selecting views, held keys
// moving only the selected view while real frames tick, centring on a hit
// entity, rebuilds keeping viewpoints, the resize burst, and grabs of every
// layout saved beside the other screenshots.
class TestVisualiserWindow : public QObject
{
    Q_OBJECT

    static constexpr int Width = 960;
    // Width and height divide evenly by the column and row counts used in viewRect, for example
    // 960 / 3 = 320 and 540 / 2 = 270, so its integer division loses nothing.
    static constexpr int Height = 540;

    // Must be destroyed before the scene root it shows. cleanup() and mirroredConstructCentres
    // keep that order.
    std::unique_ptr<Visualiser> m_visualiser;
    // Owned by the test, not by the visualiser. A test that deletes its root itself must set this
    // to null, or cleanup() would delete it again.
    Qt3DCore::QEntity *m_root = nullptr;

    // A scene root with two boxes standing in for scene entities: red at
    // +x, green at +y (metres, z up).
    Qt3DCore::QEntity *makeScene()
    {
        // The root has no parent, so the caller owns it. Everything else made here hangs below it
        // and goes with it.
        auto *root = new Qt3DCore::QEntity;
        auto box = [root](const QVector3D &at, QColor colour) {
            auto *entity = new Qt3DCore::QEntity(root);
            entity->setProperty("type", QStringLiteral("virtual-entity"));
            auto *mesh = new Qt3DExtras::QCuboidMesh(entity);
            mesh->setXExtent(10);
            mesh->setYExtent(10);
            mesh->setZExtent(10);
            auto *material = new Qt3DExtras::QPhongMaterial(entity);
            // darker(200) halves the brightness, so the red of 220 gets an ambient part of 110.
            material->setAmbient(colour.darker(200));
            material->setDiffuse(colour);
            // Black specular switches highlights off. A highlight would raise the other two
            // channels and could make reddish or greenish miss the box.
            material->setSpecular(Qt::black);
            auto *transform = new Qt3DCore::QTransform(entity);
            transform->setTranslation(at);
            entity->addComponent(mesh);
            entity->addComponent(material);
            entity->addComponent(transform);
        };
        // Lit from straight above (top faces in full colour).
        auto *sun = new Qt3DCore::QEntity(root);
        auto *light = new Qt3DRender::QDirectionalLight(sun);
        light->setWorldDirection(QVector3D(0, 0, -1));
        light->setIntensity(1);
        sun->addComponent(light);
        // With 10 units along each edge and its centre at z = 5, the box reaches from z = 0 to z =
        // 10 and from x = 15 to x = 25. The points the tests project rely on these bounds.
        box(QVector3D(20, 0, 5), QColor(220, 0, 0));
        box(QVector3D(0, 20, 5), QColor(0, 200, 0));
        return root;
    }

    // Builds the box scene, shows a visualiser on it and returns once both windows are exposed.
    // Tests set values in the store-backed settings after this call, since init() has left the
    // store empty.
    void open(int id)
    {
        m_root = makeScene();
        m_visualiser.reset(new Visualiser(id, m_root));
        m_visualiser->resize(Width, Height);
        m_visualiser->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_visualiser.get(), 10000));
        // The first resize hides the picture for 500 ms.
        QTRY_VERIFY_WITH_TIMEOUT(m_visualiser->scrollArea()->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(m_visualiser->window3D(), 10000));
    }

    // Copies the window's area from the screen, so the picture includes the native 3D window as it
    // is really displayed. Pixel (0, 0) is the window's top left corner, the origin project() uses
    // too.
    QImage grab() const
    {
        const QPoint at = m_visualiser->mapToGlobal(QPoint(0, 0));
        return m_visualiser->screen()
            ->grabWindow(0, at.x(), at.y(), Width, Height)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Frames until the condition holds on one (a minute at most); the last
    // one is saved under name either way.
    bool frameUntil(const QString &name, const std::function<bool(const QImage &)> &condition)
    {
        QElapsedTimer clock;
        clock.start();
        QImage frame;
        bool held = false;
        // The loop grabs at least one frame, then one every 200 ms. Rendering runs on its own
        // schedule, so a condition on pixels cannot be tested on a single grab.
        do {
            QTest::qWait(200);
            frame = grab();
            held = condition(frame);
        } while (!held && clock.elapsed() < 60000);
        frame.save(screenshotFolder() + QStringLiteral("/visualiser_") + name + QStringLiteral(".png"));
        return held;
    }

    // Pixel of a scene point in view `view` of the current layout.
    QPoint project(int view, const QVector3D &world) const
    {
        Qt3DRender::QCamera *camera = m_visualiser->controllers().at(view)->camera();
        // Mapping a point through the combined matrix divides by w, so x and y inside the view
        // come out between -1 and 1.
        const QVector3D ndc = (camera->projectionMatrix() * camera->viewMatrix()).map(world);
        // Scales that range to the view's rectangle and turns y over, because pixel rows count
        // downwards. In view 3 of four, (0, 0) becomes pixel 480 + 240 = 720 across and 270 + 135
        // = 405 down.
        const QRect r = viewRect(view);
        return QPoint(r.x() + int((ndc.x() + 1) / 2 * r.width()),
                      r.y() + int((1 - ndc.y()) / 2 * r.height()));
    }
    // Works out the grid cell from the view count alone, filling row by row. For six views there
    // are three columns and two rows, so view 3 starts the second row at (0, 270) and measures 320
    // by 270.
    QRect viewRect(int view) const
    {
        const int n = m_visualiser->numberOfViews();
        const int columns = n == 1 ? 1 : n == 2 || n == 4 ? 2 : 3;
        const int rows = n <= 2 ? 1 : n == 9 ? 3 : 2;
        const int w = Width / columns, h = Height / rows;
        return QRect((view % columns) * w, (view / columns) * h, w, h);
    }
    // The limits on the other two channels keep greys out. The default background of 53, 53, 53
    // fails both this test and greenish.
    static bool reddish(QColor c) { return c.red() > 90 && c.green() < 60 && c.blue() < 60; }
    static bool greenish(QColor c) { return c.green() > 110 && c.red() < 70 && c.blue() < 70; }
    // Searches a square of 2 * radius + 1 pixels a side, which absorbs rounding in project().
    // Points outside the image are skipped before their colour is read.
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

    // Copies the camera positions in view order, so a list taken earlier can be compared after the
    // cameras have moved.
    QVector<QVector3D> positions() const
    {
        QVector<QVector3D> result;
        for (CameraController *c : m_visualiser->controllers())
            result << c->camera()->position();
        return result;
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        // These static settings are made once before the first test, so they are in place when
        // mirroredConstructCentres builds its pair.
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        QCoreApplication::setOrganizationName(QStringLiteral("TarvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("visualiserwindow"));
    }
    // Each test and each data row starts from an empty store, so open(id) shows the default layout
    // for that id.
    void init() { QSettings().clear(); }
    // Runs after each test and each row, also after a failed one. The visualiser goes first, while
    // the scene it shows still exists.
    void cleanup()
    {
        m_visualiser.reset();
        // The visualiser hands its scene root back.
        QVERIFY(m_root == nullptr || m_root->parent() == nullptr);
        delete m_root;
        m_root = nullptr;
    }

    void viewsPerId_data();
    void viewsPerId();
    void layoutsAndGrabs();
    void clickSelectsView_data();
    void clickSelectsView();
    void heldKeyMovesOnlySelectedView();
    void backgroundChangeKeepsViews();
    void resizeBurst();
    void centringOnHit_data();
    void centringOnHit();
    void topOrthographicFromAbove();
    void settingsRequestUuid();
    void mirroredConstructCentres();
};

void TestVisualiserWindow::viewsPerId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("views");
    QTest::addColumn<QString>("title");
    QTest::newRow("id 1") << 1 << 1 << "Visualizer";
    QTest::newRow("id 2") << 2 << 4 << "Visualizer";
    QTest::newRow("id 5") << 5 << 6 << "Visualizer 5";
}

void TestVisualiserWindow::viewsPerId()
{
    QFETCH(int, id);
    QFETCH(int, views);
    QFETCH(QString, title);
    open(id);
    QCOMPARE(m_visualiser->numberOfViews(), views);
    QCOMPARE(m_visualiser->controllers().size(), views);
    QCOMPARE(m_visualiser->windowTitle(), title);
    QCOMPARE(m_visualiser->settings()->selectedView(), 0);
    for (int i = 0; i < views; ++i) {
        CameraController *c = m_visualiser->controllers().at(i);
        // View 0 is selected at the start, and only the selected view accepts camera movement.
        QCOMPARE(c->movementEnabled(), i == 0);
        QCOMPARE(c->currentViewpoint()->id, m_visualiser->settings()->viewpointFor(i));
        // Undistorted: the perspective aspect is the view's width / height.
        const QRect r = viewRect(i);
        // viewRatio() is compared as height over width: 270 / 480 = 0.5625 for the four views of
        // id 2, and 270 / 320 = 0.84375 for the six of id 5.
        QVERIFY(qAbs(c->viewRatio() - float(r.height()) / float(r.width())) < 0.01f);
    }
}

void TestVisualiserWindow::layoutsAndGrabs()
{
    open(2);
    for (int count : {1, 2, 4, 6, 9}) {
        // The views are rebuilt within this call, so the controller count can be checked without
        // waiting. Starting from four views, the loop first shrinks to one and then grows.
        m_visualiser->settings()->setNumberOfViewports(count);
        QCOMPARE(m_visualiser->controllers().size(), count);
        QCOMPARE(m_visualiser->settings()->selectedView(), 0);
        // Every Top-Front view shows both boxes.
        int frontView = m_visualiser->settings()->viewpointIds().mid(0, count).indexOf(0);
        // With four views the ids are 4, 6, 5, 0, so the Top-Front view is index 3. A missing one
        // would give -1, which project() cannot take as an index.
        QVERIFY(frontView >= 0);
        // The centre of the red box's top face, which the light from above shows in full colour.
        const QPoint red = project(frontView, QVector3D(20, 0, 10));
        QVERIFY2(frameUntil(QStringLiteral("views_%1").arg(count),
                            [&](const QImage &f) { return anyAround(f, red, 3, reddish); }),
                 qPrintable(QStringLiteral("%1 views").arg(count)));
    }
}

// t and u are the click's position as fractions of the window's width and height, counted from the
// top left.
void TestVisualiserWindow::clickSelectsView_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<float>("t");
    QTest::addColumn<float>("u");
    QTest::addColumn<int>("view");
    QTest::newRow("1 view") << 1 << 0.9f << 0.9f << 0;
    QTest::newRow("2 views, left") << 2 << 0.49f << 0.5f << 0;
    // A point on a dividing line belongs to the view after it.
    QTest::newRow("2 views, exactly half") << 2 << 0.5f << 0.1f << 1;
    // Column 1 and row 1 of a grid two wide give 1 * 2 + 1 = 3.
    QTest::newRow("4 views, lower right") << 4 << 0.5f << 0.5f << 3;
    QTest::newRow("4 views, lower left") << 4 << 0.2f << 0.7f << 2;
    QTest::newRow("6 views, lower left") << 6 << 0.1f << 0.6f << 3;
    QTest::newRow("6 views, upper middle") << 6 << 0.4f << 0.2f << 1;
    // The middle third in both directions gives column 1 and row 1 of a grid three wide, so 1 * 3
    // + 1 = 4.
    QTest::newRow("9 views, centre") << 9 << 0.5f << 0.5f << 4;
    QTest::newRow("9 views, last") << 9 << 0.9f << 0.9f << 8;
}

void TestVisualiserWindow::clickSelectsView()
{
    QFETCH(int, count);
    QFETCH(float, t);
    QFETCH(float, u);
    QFETCH(int, view);
    // The thresholds themselves, without the window.
    QCOMPARE(MouseEventFilter::viewAt(count, t, u), view);

    open(3);
    m_visualiser->settings()->setNumberOfViewports(count);
    // Created after the view count change, so the one signal expected below can come only from the
    // click.
    QSignalSpy selected(m_visualiser.get(), &Visualiser::settingsChangedSignal);
    Qt3DExtras::Qt3DWindow *window = m_visualiser->window3D();
    // For a window 960 wide, 0.5 gives pixel 480, and 480 / 960 is exactly 0.5 again. The row on
    // the dividing line survives the trip through whole pixels.
    const QPoint at(qRound(t * window->width()), qRound(u * window->height()));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 1, 10000);
    // The signal carries the visualiser's id, here 3, and not the number of the view. The view is
    // read from the settings.
    QCOMPARE(selected.at(0).at(0).toInt(), 3);
    QCOMPARE(m_visualiser->settings()->selectedView(), view);
    for (int i = 0; i < count; ++i)
        QCOMPARE(m_visualiser->controllers().at(i)->movementEnabled(), i == view);
    // The overlay of the selected view carries the button.
    QVERIFY(!m_visualiser->overlays()->items().at(view)->settingsButton()->isHidden());
}

// Selects the perspective view by a click, holds the Up key until its camera has moved, and
// compares the other three with positions taken beforehand.
void TestVisualiserWindow::heldKeyMovesOnlySelectedView()
{
    open(2);
    // Views: Top ortho, Left ortho, Front ortho, Top-Front perspective.
    Qt3DExtras::Qt3DWindow *window = m_visualiser->window3D();
    // Three quarters across and down lies inside the lower right view, which is view 3 of four.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      QPoint(window->width() * 3 / 4, window->height() * 3 / 4));
    QTRY_COMPARE_WITH_TIMEOUT(m_visualiser->settings()->selectedView(), 3, 10000);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, 10000));
    const QVector<QVector3D> before = positions();
    // An orthographic view also has a centre offset. The camera position alone would not show a
    // change of it, so it is noted and compared separately.
    const float orthoY = m_visualiser->controllers().at(2)->orthoCenterY();
    // A held key repeats its press (as X does); the input aspect may take a
    // moment to see the first one.
    auto moved = [&] {
        return (m_visualiser->controllers().at(3)->camera()->position() - before.at(3)).length() > 2.f;
    };
    QElapsedTimer held;
    held.start();
    // Presses again every 500 ms until the camera has gone more than 2 units, for up to 30
    // seconds. The time needed depends on the renderer, so the distance decides and not a fixed
    // wait.
    while (!moved() && held.elapsed() < 30000) {
        QTest::keyPress(window, Qt::Key_Up);
        QTest::qWait(500);
    }
    QVERIFY(moved());
    QTest::keyRelease(window, Qt::Key_Up);
    const QVector<QVector3D> after = positions();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(after.at(i), before.at(i));
    QCOMPARE(m_visualiser->controllers().at(2)->orthoCenterY(), orthoY);
    // Released: the camera stops (within a frame or two).
    QTest::qWait(300);
    // The reference position is taken only after the 300 ms pause. Taken at the release, it would
    // count the last frames of movement as a failure to stop.
    const QVector3D stopped = m_visualiser->controllers().at(3)->camera()->position();
    QTest::qWait(500);
    QVERIFY((m_visualiser->controllers().at(3)->camera()->position() - stopped).length() < 1e-3f);

    // A view count change selects view 0 and only it moves.
    m_visualiser->settings()->setNumberOfViewports(2);
    QCOMPARE(m_visualiser->settings()->selectedView(), 0);
    QVERIFY(m_visualiser->controllers().at(0)->movementEnabled());
    QVERIFY(!m_visualiser->controllers().at(1)->movementEnabled());
}

// A new background colour replaces all view objects, yet the viewpoints and the selection must
// come through unchanged.
void TestVisualiserWindow::backgroundChangeKeepsViews()
{
    open(2);
    VisualiserSettings *settings = m_visualiser->settings();
    settings->setViewpoint(1, 8);
    QCOMPARE(m_visualiser->controllers().at(1)->currentViewpoint()->id, 8);
    Qt3DExtras::Qt3DWindow *window = m_visualiser->window3D();
    // Three quarters across and 10 pixels down lies in the upper right view, view 1 of four.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() * 3 / 4, 10));
    QTRY_COMPARE_WITH_TIMEOUT(settings->selectedView(), 1, 10000);
    const QList<CameraController *> old = m_visualiser->controllers();
    // A QPointer turns null when its object is deleted, which proves the replacement. The plain
    // pointers in the list may not be followed after the colour change.
    QPointer<CameraController> oldSelected = old.at(1);

    settings->setBackgroundColor(QColor(30, 60, 90));
    QVERIFY(oldSelected.isNull()); // the previous views are gone
    QCOMPARE(m_visualiser->controllers().size(), 4);
    // The four-view default 4, 6, 5, 0 with view 1 set to 8 above.
    const QList<int> expected{4, 8, 5, 0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_visualiser->controllers().at(i)->currentViewpoint()->id, expected.at(i));
    // Unlike a change of the view count, which goes back to view 0, this rebuild keeps the
    // selection.
    QCOMPARE(settings->selectedView(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_visualiser->controllers().at(i)->movementEnabled(), i == 1);
    QVERIFY(frameUntil(QStringLiteral("background"), [](const QImage &f) {
        const QColor c = f.pixelColor(5, 5);
        return qAbs(c.red() - 30) < 10 && qAbs(c.green() - 60) < 10 && qAbs(c.blue() - 90) < 10;
    }));
}

// Resizes four times in quick succession and watches the picture's hide and show events. The whole
// burst must give one hide, and the picture may return only after the last resize has settled.
void TestVisualiserWindow::resizeBurst()
{
    open(1);
    int hides = 0, shows = 0;
    QElapsedTimer sinceLast;
    // -1 means that no Show event has been seen yet. The filter uses it to time only the first
    // one.
    qint64 shownAfter = -1;
    QWidget *picture = m_visualiser->scrollArea();
    auto *watcher = new QObject(picture);
    struct Counter : QObject
    {
        std::function<void(QEvent *)> seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            seen(e);
            // Returning false lets the event go on to the picture, so watching does not change its
            // behaviour.
            return false;
        }
    } counter;
    counter.seen = [&](QEvent *e) {
        if (e->type() == QEvent::Hide)
            ++hides;
        if (e->type() == QEvent::Show && shownAfter < 0) {
            ++shows;
            shownAfter = sinceLast.elapsed();
        }
    };
    picture->installEventFilter(&counter);
    // The steps of 100 ms are shorter than the 500 ms hiding time, so the picture must stay hidden
    // throughout. The sizes go from 920 by 520 down to 800 by 460.
    for (int i = 0; i < 4; ++i) {
        m_visualiser->resize(Width - 40 * (i + 1), Height - 20 * (i + 1));
        sinceLast.start();
        QTest::qWait(100);
        QVERIFY(!picture->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(picture->isVisible(), 10000);
    picture->removeEventFilter(&counter);
    delete watcher;
    QCOMPARE(hides, 1);
    QCOMPARE(shows, 1);
    // The 500 ms count from the last resize, with 50 ms of slack. Counted from the first one, 300
    // ms earlier, the picture would be back after about 200 ms.
    QVERIFY2(shownAfter >= 450, qPrintable(QString::number(shownAfter)));
    // The views took the last size.
    const float ratio = float(Height - 80) / float(Width - 160);
    // 460 / 800 = 0.575, while the size before the burst had 0.5625, so the tight tolerance tells
    // the two apart.
    QVERIFY(qAbs(m_visualiser->controllers().at(0)->viewRatio() - ratio) < 1e-4f);
    QCOMPARE(m_visualiser->overlays()->items().at(0)->settingsButton()->pos(), QPoint(10, 10));
}

// Centring needs both the setting and a perspective viewpoint. The last row uses viewpoint 5, the
// orthographic front view, where the setting has no effect.
void TestVisualiserWindow::centringOnHit_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("viewpoint");
    QTest::addColumn<bool>("centres");
    QTest::newRow("off, perspective") << false << 0 << false;
    QTest::newRow("on, perspective") << true << 0 << true;
    QTest::newRow("on, orthographic") << true << 5 << false;
}

void TestVisualiserWindow::centringOnHit()
{
    QFETCH(bool, enabled);
    QFETCH(int, viewpoint);
    QFETCH(bool, centres);
    open(1);
    VisualiserSettings *settings = m_visualiser->settings();
    settings->setMoveViewCenterEnabled(enabled);
    settings->setViewpoint(0, viewpoint);
    // Fetched after both setters, so this is the camera of the view that will receive the click.
    Qt3DRender::QCamera *camera = m_visualiser->controllers().at(0)->camera();
    const QVector3D centre0 = camera->viewCenter();
    // The point lies one unit below the top of the red box, and so inside it. It therefore falls
    // on the drawn box from either viewpoint.
    const QPoint red = project(0, QVector3D(20, 0, 9));
    // Waits until the box is really on screen there before clicking. The tag is turned into a file
    // name, so "on, perspective" becomes hit_on_perspective.
    QVERIFY(frameUntil(QStringLiteral("hit_%1")
                           .arg(QTest::currentDataTag())
                           .replace(QLatin1Char(' '), QLatin1Char('_'))
                           .remove(QLatin1Char(',')),
                       [&](const QImage &f) { return anyAround(f, red, 2, reddish); }));
    QTest::mouseClick(m_visualiser->window3D(), Qt::LeftButton, Qt::NoModifier, red);
    if (centres) {
        // The new centre is the middle of the box at z = 5, not the point that was clicked.
        QTRY_VERIFY_WITH_TIMEOUT((camera->viewCenter() - QVector3D(20, 0, 5)).length() < 1e-3f, 20000);
    } else {
        QTest::qWait(1500); // the hit arrives a frame or more after the press
        QCOMPARE(camera->viewCenter(), centre0);
    }
    QCOMPARE(settings->selectedView(), 0);
}

void TestVisualiserWindow::topOrthographicFromAbove()
{
    open(1);
    m_visualiser->settings()->setViewpoint(0, 4);
    // From above with x to the right: red (+x) right of the middle, green
    // (+y) above it.
    const QPoint middle(Width / 2, Height / 2);
    // Viewpoint 4 shows 50 units on each side of the middle, so 20 units are 20 / 50 * 480 = 192
    // pixels. Red is expected at (672, 270), and green at (480, 78), because smaller rows are
    // higher up.
    const int dx = int(20.0 / 50.0 * Width / 2);
    const QPoint red = middle + QPoint(dx, 0);
    const QPoint green = middle + QPoint(0, -dx);
    QVERIFY(frameUntil(QStringLiteral("top_orthographic"), [&](const QImage &f) {
        return anyAround(f, red, 3, reddish) && anyAround(f, green, 3, greenish);
    }));
}

void TestVisualiserWindow::settingsRequestUuid()
{
    open(7);
    QSignalSpy requested(m_visualiser.get(), &Visualiser::openVisualiserSettings);
    // Emits the overlay's signal directly instead of pressing its button, so only the way from
    // overlay to visualiser is tested. Id 7 shows six views, so overlay 2 exists.
    emit m_visualiser->overlays()->items().at(2)->openVisualiserSettingsSignal();
    QCOMPARE(requested.count(), 1);
    // The visualiser's id goes into the first field of the uuid, with all other fields zero. The
    // number of the overlay is not part of it.
    QCOMPARE(requested.at(0).at(0).toUuid(), QUuid(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// A construct of the front-end mirror, moved by the back end: clicking it
// with centring on re-centres the selected view on its entity.
void TestVisualiserWindow::mirroredConstructCentres()
{
    Library library;
    MirrorPair pair;
    pair.connectMirror();
    // The scenery works on the mirror's items and the library, both local to this function, so it
    // is deleted at the end here and not left to cleanup().
    auto *scenery = new ShowScenery(pair.mirror()->items(), &library);
    m_root = scenery;
    MeshLib *cube = SceneFixtures::meshEntry(library, QStringLiteral("cube"), 4.0);
    Construct *construct = pair.backEnd()->items()->addConstruct(false);
    MeshObject *object = construct->meshCluster()->newMeshObject(false);
    object->setValue(MeshObject::Mesh, cube->uuid(), false);
    object->setValue(MeshObject::MaterialDiffuseColour, QStringLiteral("#ff0000"), false);
    object->setValue(17, QStringLiteral("#000000"), false); // specular
    object->setValue(18, QStringLiteral("#ff0000"), false); // ambient
    construct->getAxis(Axis::X)->setPosition(-15000);
    // The change reaches the mirror with a delay. The conditions are ordered so that first() is
    // called only once its list holds an entry, and the geometry is asked for last.
    QTRY_VERIFY_WITH_TIMEOUT(
        scenery->movingObjects().size() == 1 &&
            scenery->movingObjects().first()->cluster()->virtualEntities().size() == 1 &&
            scenery->movingObjects().first()->cluster()->virtualEntities().first()->mesh()->geometry(),
        10000);
    VirtualEntity *entity = scenery->movingObjects().first()->cluster()->virtualEntities().first();
    // A position of -15000 on the axis appears as -15 in the scene, a factor of 1000. Adding 15
    // therefore has to give nearly zero.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(entity->transform()->translation().x() + 15.f) < 0.01f, 10000);

    // Built here and not through open(), which would replace the scenery with the box scene.
    m_visualiser.reset(new Visualiser(1, scenery));
    m_visualiser->resize(Width, Height);
    m_visualiser->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_visualiser.get(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_visualiser->scrollArea()->isVisible(), 10000);
    m_visualiser->settings()->setMoveViewCenterEnabled(true);

    const QVector3D at = entity->transform()->translation();
    // Aims one unit above the entity's origin. The centre expected below is the origin itself, so
    // the clicked point is not what is taken.
    const QPoint pixel = project(0, at + QVector3D(0, 0, 1));
    QVERIFY(frameUntil(QStringLiteral("mirrored_construct"),
                       [&](const QImage &f) { return anyAround(f, pixel, 2, reddish); }));
    QTest::mouseClick(m_visualiser->window3D(), Qt::LeftButton, Qt::NoModifier, pixel);
    Qt3DRender::QCamera *camera = m_visualiser->controllers().at(0)->camera();
    QTRY_VERIFY_WITH_TIMEOUT((camera->viewCenter() - at).length() < 1e-3f, 20000);

    // The visualiser must let go of the scenery before it is deleted, and the null pointer keeps
    // cleanup() from deleting it a second time.
    m_visualiser.reset();
    delete scenery;
    m_root = nullptr;
}

int main(int argc, char **argv)
{
    // Mesa's software renderer on the test's own X display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    // Widgets need a QApplication. It is created before the test object and so outlives it.
    QApplication app(argc, argv);
    TestVisualiserWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_visualiserwindow.moc"
