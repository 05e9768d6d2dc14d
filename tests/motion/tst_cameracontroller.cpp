// test-libs: tarvel_motion_visualiser
#include "motion/visualiser/cameracontroller.h"
#include "motion/visualiser/viewpointpresets.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <Qt3DInput/QAction>
#include <Qt3DInput/QAxis>
#include <Qt3DRender/QCamera>

#include <QtMath>
#include <QtTest>

#include <cmath>
#include <memory>

// The camera of one view moved by held keys, mouse buttons with the mouse
// axes, the wheels and the 3D mouse; the frame step is called by hand with
// the test's own dt, so every expectation is a distance per dt.
class TestCameraController : public QObject
{
    Q_OBJECT

    ViewpointPresets m_presets;
    // Parent of the camera and the controller, so resetting it in cleanup() takes them along. The
    // two raw pointers below are stale from then until the next init().
    std::unique_ptr<Qt3DCore::QEntity> m_root;
    CameraController *m_controller = nullptr;
    Qt3DRender::QCamera *m_camera = nullptr;

    // Feeds the controller by emitting the action's signal directly, with no input device. The
    // action's own isActive() does not change, so the controller has to take the state from the
    // signal's argument. A name that is not found records a failure, but QVERIFY2 returns from
    // this helper alone and the calling test goes on.
    void press(const char *name, bool active = true)
    {
        auto *action = m_controller->findChild<Qt3DInput::QAction *>(QLatin1String(name));
        QVERIFY2(action, name);
        emit action->activeChanged(active);
    }
    // As press(), for an axis value. The controller keeps the value until another one arrives, so
    // a wheel has to be sent 0 to stop it.
    void move(const char *name, float value)
    {
        auto *axis = m_controller->findChild<Qt3DInput::QAxis *>(QLatin1String(name));
        QVERIFY2(axis, name);
        emit axis->valueChanged(value);
    }
    // Angle in degrees from 0 to 180, without a sign, so the turn columns hold sizes and not
    // directions. The clamp is needed because rounding can lift the cosine of two parallel vectors
    // just above 1, where acos returns NaN.
    static float angle(QVector3D a, QVector3D b)
    {
        const float c = QVector3D::dotProduct(a.normalized(), b.normalized());
        return qRadiansToDegrees(std::acos(qBound(-1.0f, c, 1.0f)));
    }

private slots:
    // Qt Test runs this before every data row, not once per test function, so no held key or axis
    // value carries over from one row to the next.
    void init()
    {
        m_root.reset(new Qt3DCore::QEntity);
        m_camera = new Qt3DRender::QCamera(m_root.get());
        m_controller = new CameraController(&m_presets, nullptr, m_root.get());
        // The ratio is height over width: 0.5 makes the orthographic window half as tall as it is
        // wide and the perspective aspect ratio 1 / 0.5 = 2.
        m_controller->attachCamera(m_camera, 0.5f);
        m_controller->setMovementEnabled(true);
    }
    void cleanup() { m_root.reset(); }

    void perspectiveInputs_data();
    void perspectiveInputs();
    void orthographicInputs_data();
    void orthographicInputs();
    void orbitKeepsViewCentre_data();
    void orbitKeepsViewCentre();
    void disabledOrDetachedMovesNothing();
    void mouse3D_data();
    void mouse3D();
    void presetsAndWindow();
};

void TestCameraController::perspectiveInputs_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("dt");
    QTest::addColumn<QVector3D>("localMove"); // right, up, forward
    QTest::addColumn<float>("viewTurn");      // degrees the view direction turns
    QTest::addColumn<float>("upTurn");        // degrees the up vector turns

    // v = 75: held up key for 0.1 s moves the camera 7.5 m down in its frame.
    QTest::newRow("up key") << "Key_Up" << 0.f << 0.f << 0.1f << QVector3D(0, -7.5f, 0) << 0.f << 0.f;
    QTest::newRow("down key") << "Key_Down" << 0.f << 0.f << 0.1f << QVector3D(0, 7.5f, 0) << 0.f << 0.f;
    QTest::newRow("right key") << "Key_Right" << 0.f << 0.f << 0.02f << QVector3D(-1.5f, 0, 0) << 0.f << 0.f;
    QTest::newRow("left key") << "Key_Left" << 0.f << 0.f << 0.02f << QVector3D(1.5f, 0, 0) << 0.f << 0.f;
    // The camera moves against the drag: -1 * 75 * 0.01 = -0.75 to the right and 2 * 75 * 0.01 =
    // 1.5 up.
    QTest::newRow("middle drag") << "Middle_Button" << 1.f << -2.f << 0.01f << QVector3D(-0.75f, 1.5f, 0)
                                 << 0.f << 0.f;
    QTest::newRow("wheel dolly") << "Axis_WY" << 0.f << 2.f << 0.01f << QVector3D(0, 0, 1.5f) << 0.f << 0.f;
    // The turn rows follow the same product, 1 * 75 * 0.1 = 7.5 degrees. A pan turns about the up
    // vector and leaves it alone, a tilt turns view and up together, and a roll turns about the
    // view direction, so up alone changes.
    QTest::newRow("left drag pans") << "Left_Button" << 1.f << 0.f << 0.1f << QVector3D() << 7.5f << 0.f;
    QTest::newRow("left drag tilts") << "Left_Button" << 0.f << 1.f << 0.1f << QVector3D() << 7.5f << 7.5f;
    QTest::newRow("right drag rolls") << "Right_Button" << 1.f << 0.f << 0.1f << QVector3D() << 0.f << 7.5f;
    QTest::newRow("horizontal wheel rolls") << "Axis_WX" << -1.f << 0.f << 0.1f << QVector3D() << 0.f << 7.5f;
}

void TestCameraController::perspectiveInputs()
{
    QFETCH(QString, input);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, dt);
    QFETCH(QVector3D, localMove);
    QFETCH(float, viewTurn);
    QFETCH(float, upTurn);

    // Start from an orthonormal frame so the local axes are well defined.
    m_camera->translate(QVector3D());
    // Taken before any input: the camera's own axes may turn during the frame, so the move is
    // measured in the frame it started from.
    const QVector3D p0 = m_camera->position(), c0 = m_camera->viewCenter(), u0 = m_camera->upVector();
    const QVector3D forward = (c0 - p0).normalized();
    const QVector3D right = QVector3D::crossProduct(forward, u0).normalized();
    const QVector3D up = QVector3D::crossProduct(right, forward).normalized();

    const QByteArray name = input.toLatin1();
    // A wheel acts by its value alone, while a drag needs the mouse axes and a held button. Key
    // rows pass 0 for both axes.
    if (name.startsWith("Axis_W")) {
        move(name.constData(), name == "Axis_WY" ? y : x);
    } else {
        move("Axis_X", x);
        move("Axis_Y", y);
        press(name.constData());
    }
    m_controller->frameActionTriggered(dt);

    const QVector3D d = m_camera->position() - p0;
    const QVector3D local(QVector3D::dotProduct(d, right), QVector3D::dotProduct(d, up),
                          QVector3D::dotProduct(d, forward));
    const QVector3D dc = m_camera->viewCenter() - c0;
    // A null localMove marks the rows that turn the camera instead of shifting it.
    if (!localMove.isNull()) {
        QVERIFY2((local - localMove).length() < 1e-3f,
                 qPrintable(QStringLiteral("moved %1 %2 %3").arg(local.x()).arg(local.y()).arg(local.z())));
        QVERIFY((dc - d).length() < 1e-3f); // free mode: the centre moves along
    } else {
        QVERIFY(dc.length() < 1e-3f); // turns happen about the view centre
        QVERIFY(qAbs((m_camera->position() - c0).length() - (p0 - c0).length()) < 1e-3f);
    }
    // The tolerance is wide because acos is coarse near 1: a cosine one float step below 1 (about
    // 6e-8) already reads as roughly 0.02 degrees.
    QVERIFY(qAbs(angle(c0 - p0, m_camera->viewCenter() - m_camera->position()) - viewTurn) < 0.05f);
    QVERIFY(qAbs(angle(u0, m_camera->upVector()) - upTurn) < 0.05f);

    // Released: another frame moves nothing.
    if (!name.startsWith("Axis_W"))
        press(name.constData(), false);
    else
        move(name.constData(), 0.f);
    // After a drag row the mouse axes still hold their values, since the button alone was
    // released. The second frame thus also shows that axis values without a button move nothing.
    const QVector3D p1 = m_camera->position();
    m_controller->frameActionTriggered(dt);
    QVERIFY((m_camera->position() - p1).length() < 1e-5f);
}

void TestCameraController::orthographicInputs_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("dt");
    QTest::addColumn<QVector3D>("window"); // centre x, centre y, half width after one frame

    // Front preset: centre (0, 15), half width 30; step = 0.25 * 75 * dt.
    QTest::newRow("up key") << "Key_Up" << 0.f << 0.f << 1.f << QVector3D(0, 15 - 18.75f, 30);
    QTest::newRow("down key") << "Key_Down" << 0.f << 0.f << 1.f << QVector3D(0, 15 + 18.75f, 30);
    QTest::newRow("right key") << "Key_Right" << 0.f << 0.f << 0.1f << QVector3D(-1.875f, 15, 30);
    QTest::newRow("left key") << "Key_Left" << 0.f << 0.f << 0.1f << QVector3D(1.875f, 15, 30);
    // Left and middle drag both shift the window here, against the mouse: the step is 0.25 * 75 *
    // 0.1 = 1.875, so x = 2 gives -3.75 and y = 1 gives 15 - 1.875.
    QTest::newRow("left drag") << "Left_Button" << 2.f << 1.f << 0.1f << QVector3D(-3.75f, 15 - 1.875f, 30);
    QTest::newRow("middle drag") << "Middle_Button" << -2.f << 0.f << 0.1f << QVector3D(3.75f, 15, 30);
    QTest::newRow("right drag nothing") << "Right_Button" << 2.f << 1.f << 0.1f << QVector3D(0, 15, 30);
    // Each wheel unit takes 5 off the half width whatever dt is: 30 - 2 * 5 = 20. Seven units
    // would give -5, which is held at 0.
    QTest::newRow("wheel zooms, no dt") << "Axis_WY" << 0.f << 2.f << 0.01f << QVector3D(0, 15, 20);
    QTest::newRow("wheel stops at 0") << "Axis_WY" << 0.f << 7.f << 0.01f << QVector3D(0, 15, 0);
    QTest::newRow("horizontal wheel nothing") << "Axis_WX" << 3.f << 0.f << 0.1f << QVector3D(0, 15, 30);
}

void TestCameraController::orthographicInputs()
{
    QFETCH(QString, input);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, dt);
    QFETCH(QVector3D, window);

    // Has to come before p0 is read, because applying the preset places the camera itself.
    m_controller->applyViewpoint(5);
    const QVector3D p0 = m_camera->position();
    const QByteArray name = input.toLatin1();
    if (name.startsWith("Axis_W")) {
        move(name.constData(), name == "Axis_WY" ? y : x);
    } else {
        move("Axis_X", x);
        move("Axis_Y", y);
        press(name.constData());
    }
    m_controller->frameActionTriggered(dt);
    QCOMPARE(m_controller->orthoCenterX(), window.x());
    QCOMPARE(m_controller->orthoCenterY(), window.y());
    QCOMPARE(m_controller->orthoHalfWidth(), window.z());
    // The edges must follow the centre and half width within the same frame. For the up key the
    // centre y is -3.75, so bottom and top are -3.75 -/+ 0.5 * 30, that is -18.75 and 11.25.
    QCOMPARE(m_camera->left(), window.x() - window.z());
    QCOMPARE(m_camera->right(), window.x() + window.z());
    QCOMPARE(m_camera->bottom(), window.y() - 0.5f * window.z());
    QCOMPARE(m_camera->top(), window.y() + 0.5f * window.z());
    QCOMPARE(m_camera->position(), p0); // only the window moves
    QCOMPARE(m_camera->projectionType(), Qt3DRender::QCameraLens::OrthographicProjection);
}

void TestCameraController::orbitKeepsViewCentre_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("free") << 0;
    QTest::newRow("orbit") << 1;
}

void TestCameraController::orbitKeepsViewCentre()
{
    QFETCH(int, mode);
    m_controller->setCameraMode(mode);
    const QVector3D p0 = m_camera->position(), c0 = m_camera->viewCenter();
    move("Axis_X", 2.f);
    press("Middle_Button");
    m_controller->frameActionTriggered(0.05f);
    // The free shift is 2 * 75 * 0.05 = 7.5 m. The loose bound proves that the camera moved at
    // all, without which the centre check for orbit mode would pass trivially.
    QVERIFY((m_camera->position() - p0).length() > 1.f);
    if (mode == 1)
        QVERIFY((m_camera->viewCenter() - c0).length() < 1e-4f);
    else
        QVERIFY((m_camera->viewCenter() - c0 - (m_camera->position() - p0)).length() < 1e-3f);
}

void TestCameraController::disabledOrDetachedMovesNothing()
{
    press("Key_Up");
    // Switched off while the key is still held: the held state must not move the camera, which
    // would otherwise travel 75 m in this one second frame.
    m_controller->setMovementEnabled(false);
    const QVector3D p0 = m_camera->position();
    m_controller->frameActionTriggered(1.f);
    // Six values, because a shorter vector is ignored anyway and would prove nothing about the
    // disabled state.
    std::vector<float> m{1, 1, 1, 1, 1, 1};
    m_controller->mouse3DMove(m);
    QCOMPARE(m_camera->position(), p0);

    CameraController detached(&m_presets, nullptr);
    detached.setMovementEnabled(true);
    detached.frameActionTriggered(1.f); // no camera: nothing to do, no crash
    detached.mouse3DMove(m);
    // Without a camera the preset is still recorded as the current one.
    detached.applyViewpoint(4);
    QCOMPARE(detached.currentViewpoint(), m_presets.find(4));
}

void TestCameraController::mouse3D_data()
{
    QTest::addColumn<int>("viewpoint");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<float>>("motion");
    QTest::addColumn<bool>("moves");
    const QVector<float> six{0.1f, 0.2f, 0.05f, 0.f, 0.f, 0.f};
    QTest::newRow("five values ignored") << 0 << 0 << QVector<float>{0.1f, 0.2f, 0.05f, 0.f, 0.f} << false;
    QTest::newRow("perspective free") << 0 << 0 << six << true;
    QTest::newRow("perspective orbit") << 0 << 1 << six << true;
    QTest::newRow("other mode nothing") << 0 << 2 << six << false;
    QTest::newRow("orthographic") << 5 << 0 << six << true;
}

void TestCameraController::mouse3D()
{
    QFETCH(int, viewpoint);
    QFETCH(int, mode);
    QFETCH(QVector<float>, motion);
    QFETCH(bool, moves);

    // Through a reader's signal, as the visualiser connects it.
    QObject owner;
    // Declared after its parent so that it is destroyed first and leaves the owner's child list.
    // In the other order the owner would delete an object on the stack.
    Mouse3DInput reader(&owner);
    // A second controller with its own camera, since the one from init() was built without a
    // reader.
    auto *controller = new CameraController(&m_presets, &reader, m_root.get());
    auto *camera = new Qt3DRender::QCamera(m_root.get());
    controller->attachCamera(camera, 0.5f);
    controller->applyViewpoint(viewpoint);
    controller->setCameraMode(mode);
    controller->setMovementEnabled(true);
    camera->translate(QVector3D()); // an orthonormal frame: local lengths are world lengths
    const QVector3D p0 = camera->position(), c0 = camera->viewCenter();
    std::vector<float> m(motion.begin(), motion.end());
    // The checks follow with no event loop in between, so they rely on the controller's slot
    // running inside this emit.
    emit reader.mouse3DMoving(m);

    // The front preset starts at centre (0, 15) with half width 30: 0 + 20 * 0.1 = 2, 15 - 20 *
    // 0.05 = 14 and 30 + 20 * 0.2 = 34.
    if (viewpoint == 5) {
        // centre x + 20 m0, centre y - 20 m2, half width + 20 m1
        QCOMPARE(controller->orthoCenterX(), 2.0f);
        QCOMPARE(controller->orthoCenterY(), 14.0f);
        QCOMPARE(controller->orthoHalfWidth(), 34.0f);
        QCOMPARE(camera->position(), p0);
        return;
    }
    QCOMPARE((camera->position() - p0).length() > 1e-3f, moves);
    if (moves && mode == 1) {
        QVERIFY((camera->viewCenter() - c0).length() < 1e-4f);
        // dolly by -20 m1 = -4 m along the view direction
        QVERIFY(qAbs((camera->position() - c0).length() - ((p0 - c0).length() + 4.f)) < 1e-3f);
    }
    // In free mode the three shifts add up as one vector, (2, -1, -4), of length sqrt(21), about
    // 4.58 m. Comparing lengths avoids depending on the preset's orientation.
    if (moves && mode == 0) {
        const QVector3D d = camera->position() - p0;
        QVERIFY((camera->viewCenter() - c0 - d).length() < 1e-3f);
        QVERIFY(qAbs(d.length() - QVector3D(2.f, -1.f, -4.f).length()) < 1e-3f);
    }
}

void TestCameraController::presetsAndWindow()
{
    // Front preset in a view of ratio 0.5.
    m_controller->applyViewpoint(5);
    QCOMPARE(m_camera->left(), -30.f);
    QCOMPARE(m_camera->right(), 30.f);
    QCOMPARE(m_camera->bottom(), 0.f);
    QCOMPARE(m_camera->top(), 30.f);
    QCOMPARE(m_camera->position(), QVector3D(0, -30, 0.1f));
    QCOMPARE(m_controller->currentViewpoint()->id, 5);
    // A new ratio rebuilds the window.
    m_controller->setViewRatio(1.0f);
    // The half height is now 1.0 * 30 about the unchanged centre y of 15, giving -15 and 45.
    QCOMPARE(m_camera->bottom(), -15.f);
    QCOMPARE(m_camera->top(), 45.f);
    // Centring only for perspective cameras when asked so.
    m_controller->setViewCenter(QVector3D(1, 2, 3), true);
    QCOMPARE(m_camera->viewCenter(), QVector3D(0, 0, 0));
    // An unknown preset leaves everything.
    m_controller->applyViewpoint(42);
    QCOMPARE(m_controller->currentViewpoint()->id, 5);
    QCOMPARE(m_camera->projectionType(), Qt3DRender::QCameraLens::OrthographicProjection);

    m_controller->applyViewpoint(2);
    QCOMPARE(m_camera->projectionType(), Qt3DRender::QCameraLens::PerspectiveProjection);
    QCOMPARE(m_camera->position(), QVector3D(60, 0, 25));
    QCOMPARE(m_camera->viewCenter(), QVector3D(0, 0, 10));
    // The ratio of 1.0 set while the view was orthographic survives the change of projection.
    QCOMPARE(m_camera->aspectRatio(), 1.0f);
    m_controller->setViewRatio(0.5f);
    QCOMPARE(m_camera->aspectRatio(), 2.0f);
    QCOMPARE(m_camera->fieldOfView(), 45.f);
    m_controller->setViewCenter(QVector3D(1, 2, 3), true);
    QCOMPARE(m_camera->viewCenter(), QVector3D(1, 2, 3));
    // The expected distances in the tables above are worked out with this speed, so changing it
    // means recalculating them.
    QCOMPARE(m_controller->linearSpeed(), 75.f);
    QCOMPARE(m_controller->lookSpeed(), 50.f);
}

QTEST_MAIN(TestCameraController)
#include "tst_cameracontroller.moc"
