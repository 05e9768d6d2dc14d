/*
 * Input signals only store button, key and axis state; the frame action then turns that state into
 * movement. The 3D mouse takes a shorter path and moves the camera directly from its own signal.
 * Both paths split on the projection: a perspective camera is moved itself, while an orthographic
 * one keeps its pose and has its window shifted or resized. That window, the current preset and
 * the view ratio are the shared state behind the projection. Neither path moves anything until
 * attachCamera() has supplied a camera and movement is enabled.
 */
#include "motion/visualiser/cameracontroller.h"

#include "motion/visualiser/viewpointpresets.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <Qt3DInput/QAction>
#include <Qt3DInput/QActionInput>
#include <Qt3DInput/QAnalogAxisInput>
#include <Qt3DInput/QAxis>
#include <Qt3DInput/QKeyboardDevice>
#include <Qt3DInput/QLogicalDevice>
#include <Qt3DInput/QMouseDevice>
#include <Qt3DInput/QMouseEvent>
#include <Qt3DLogic/QFrameAction>
#include <Qt3DRender/QCamera>

#include <algorithm>

CameraController::CameraController(ViewpointPresets *presets, Mouse3DInput *mouse3D, Qt3DCore::QNode *parent)
    : Qt3DCore::QEntity(parent), m_presets(presets)
{
    // The devices come first because the lambdas below and addAxis() use them as sources, and
    // addAction() and addAxis() register with the logical device.
    m_mouseDevice = new Qt3DInput::QMouseDevice(this);
    m_keyboardDevice = new Qt3DInput::QKeyboardDevice(this);
    m_logicalDevice = new Qt3DInput::QLogicalDevice(this);

    auto key = [this](int code) {
        auto *input = new Qt3DInput::QActionInput(this);
        input->setSourceDevice(m_keyboardDevice);
        input->setButtons({code});
        return input;
    };
    auto button = [this](int code) {
        auto *input = new Qt3DInput::QActionInput(this);
        input->setSourceDevice(m_mouseDevice);
        input->setButtons({code});
        return input;
    };
    addAction("Key_Up", key(Qt::Key_Up));
    addAction("Key_Down", key(Qt::Key_Down));
    addAction("Key_Left", key(Qt::Key_Left));
    addAction("Key_Right", key(Qt::Key_Right));
    addAction("Left_Button", button(Qt3DInput::QMouseEvent::LeftButton));
    addAction("Middle_Button", button(Qt3DInput::QMouseEvent::MiddleButton));
    addAction("Right_Button", button(Qt3DInput::QMouseEvent::RightButton));
    addAxis("Axis_X", Qt3DInput::QMouseDevice::X);
    addAxis("Axis_Y", Qt3DInput::QMouseDevice::Y);
    addAxis("Axis_WX", Qt3DInput::QMouseDevice::WheelX);
    addAxis("Axis_WY", Qt3DInput::QMouseDevice::WheelY);

    m_frameAction = new Qt3DLogic::QFrameAction(this);
    connect(m_frameAction, &Qt3DLogic::QFrameAction::triggered, this,
            &CameraController::frameActionTriggered);
    // As components of this entity, the logical device and the frame action take part in the
    // scene; without that, no input or frame signal would arrive.
    addComponent(m_logicalDevice);
    addComponent(m_frameAction);

    // The presets' speeds replace the member defaults of 75 and 50, which stay in force when there
    // are no presets.
    if (m_presets) {
        m_linearSpeed = m_presets->linearSpeed();
        m_lookSpeed = m_presets->lookSpeed();
    }
    // The signal passes its vector by non-const reference, which a queued connection could not
    // carry. The direct connection runs the slot inside the emit, in the emitting thread, while
    // the vector still exists.
    if (mouse3D) {
        connect(mouse3D, &Mouse3DInput::mouse3DMoving, this, &CameraController::mouse3DMove,
                Qt::DirectConnection);
    }
}

// The object name is the only link between an action and its flag: it must match a string in
// activeChanged(), which ignores names it does not know.
void CameraController::addAction(const char *name, Qt3DInput::QActionInput *input)
{
    auto *action = new Qt3DInput::QAction(this);
    action->setObjectName(QLatin1String(name));
    action->addInput(input);
    m_logicalDevice->addAction(action);
    connect(action, &Qt3DInput::QAction::activeChanged, this, &CameraController::activeChanged);
}

void CameraController::addAxis(const char *name, int axisId)
{
    auto *input = new Qt3DInput::QAnalogAxisInput(this);
    input->setSourceDevice(m_mouseDevice);
    input->setAxis(axisId);
    auto *axis = new Qt3DInput::QAxis(this);
    axis->setObjectName(QLatin1String(name));
    axis->addInput(input);
    m_logicalDevice->addAxis(axis);
    connect(axis, &Qt3DInput::QAxis::valueChanged, this, &CameraController::valueChanged);
}

// Without a sender, as in a plain call, the name is empty and no flag changes. Flags are tracked
// even while movement is disabled, so a key still held when movement is enabled acts from the next
// frame.
void CameraController::activeChanged(bool isActive)
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("Key_Up"))
        m_up = isActive;
    else if (name == QLatin1String("Key_Down"))
        m_down = isActive;
    else if (name == QLatin1String("Key_Left"))
        m_left = isActive;
    else if (name == QLatin1String("Key_Right"))
        m_right = isActive;
    else if (name == QLatin1String("Left_Button"))
        m_leftButton = isActive;
    else if (name == QLatin1String("Middle_Button"))
        m_middleButton = isActive;
    else if (name == QLatin1String("Right_Button"))
        m_rightButton = isActive;
}

// A stored value stays in force for each following frame until the axis reports another one.
void CameraController::valueChanged(float value)
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("Axis_X"))
        m_axisX = value;
    else if (name == QLatin1String("Axis_Y"))
        m_axisY = value;
    else if (name == QLatin1String("Axis_WX"))
        m_wheelX = value;
    else if (name == QLatin1String("Axis_WY"))
        m_wheelY = value;
}

// Also false without a camera, so the movement code tests m_camera first; otherwise a missing
// camera would be treated as an orthographic one.
bool CameraController::isPerspective() const
{
    return m_camera && m_camera->projectionType() == Qt3DRender::QCameraLens::PerspectiveProjection;
}

// The ratio goes last: preset 0 is first applied with the previous ratio, then setViewRatio()
// rebuilds the projection with the new one, using the preset and window just stored.
void CameraController::attachCamera(Qt3DRender::QCamera *camera, float ratio)
{
    m_camera = camera;
    applyViewpoint(0);
    setViewRatio(ratio);
}

// The ratio is height over width. With 0.5 and a half width of 10 centred on 0, the orthographic
// window spans -10 to 10 across and -5 to 5 upwards. The perspective call expects width over
// height, hence the inverse, here 2; the ratio must therefore not be zero.
void CameraController::buildProjection()
{
    if (!m_camera || !m_currentViewpoint)
        return;
    const Viewpoint *v = m_currentViewpoint;
    if (v->projection == Viewpoint::Orthographic) {
        m_camera->lens()->setOrthographicProjection(
            m_orthoCenterX - m_orthoHalfWidth, m_orthoCenterX + m_orthoHalfWidth,
            m_orthoCenterY - m_viewRatio * m_orthoHalfWidth, m_orthoCenterY + m_viewRatio * m_orthoHalfWidth,
            v->nearPlane, v->farPlane);
    } else {
        m_camera->lens()->setPerspectiveProjection(v->fieldOfView, 1.0f / m_viewRatio, v->nearPlane,
                                                   v->farPlane);
    }
}

void CameraController::setViewRatio(float ratio)
{
    m_viewRatio = ratio;
    buildProjection();
}

void CameraController::setOrthoWindow(float centreX, float centreY, float halfWidth)
{
    // The clamp keeps the left edge from passing the right one when zooming in: a half width of 10
    // changed by -15 becomes 0, not -5.
    m_orthoHalfWidth = std::max(halfWidth, 0.0f);
    m_orthoCenterX = centreX;
    m_orthoCenterY = centreY;
    // The window is stored even without a camera, so buildProjection() can use it later.
    if (!m_camera)
        return;
    m_camera->setLeft(m_orthoCenterX - m_orthoHalfWidth);
    m_camera->setRight(m_orthoCenterX + m_orthoHalfWidth);
    m_camera->setBottom(m_orthoCenterY - m_viewRatio * m_orthoHalfWidth);
    m_camera->setTop(m_orthoCenterY + m_viewRatio * m_orthoHalfWidth);
}

void CameraController::moveOrthoWindow(float dx, float dy, float dHalfWidth)
{
    setOrthoWindow(m_orthoCenterX + dx, m_orthoCenterY + dy, m_orthoHalfWidth + dHalfWidth);
}

void CameraController::applyViewpoint(int id)
{
    Viewpoint *v = m_presets ? m_presets->find(id) : nullptr;
    if (!v)
        return;
    // Recorded before the camera check, so the choice holds without a camera. The pointer is kept
    // and read again by buildProjection(), so the preset must stay alive while it is current.
    m_currentViewpoint = v;
    if (!m_camera)
        return;
    m_camera->setUpVector(v->upVector);
    m_camera->setPosition(v->position);
    m_camera->setViewCenter(v->viewCenter);
    m_camera->setFarPlane(v->farPlane);
    m_camera->setNearPlane(v->nearPlane);
    m_camera->setFieldOfView(v->fieldOfView);
    if (v->projection == Viewpoint::Orthographic) {
        m_camera->setProjectionType(Qt3DRender::QCameraLens::OrthographicProjection);
        setOrthoWindow(v->orthoCenterX, v->orthoCenterY, v->orthoHalfWidth);
    } else {
        m_camera->lens()->setPerspectiveProjection(v->fieldOfView, 1.0f / m_viewRatio, v->nearPlane,
                                                   v->farPlane);
    }
}

void CameraController::setViewCenter(const QVector3D &point, bool onlyPerspective)
{
    if (!m_camera)
        return;
    if (onlyPerspective && !isPerspective())
        return;
    m_camera->setViewCenter(point);
}

void CameraController::setCameraPose(const QVector3D &position, float pan, float tilt, float roll)
{
    if (!m_camera)
        return;
    // The three turns are relative to the orientation the camera has at that moment and do not
    // commute, so their order is part of the result.
    m_camera->setPosition(position);
    m_camera->pan(pan);
    m_camera->tilt(tilt);
    m_camera->roll(roll);
}

// Gates the frame action and the 3D mouse only; presets, the window setters and setCameraPose()
// work regardless.
void CameraController::setMovementEnabled(bool enable)
{
    m_movementEnabled = enable;
}

void CameraController::enable3DMouse()
{
    emit releaseMouseSignal();
}

void CameraController::release3DMouse() {}

// The signs move the camera against the input, so the scene appears to follow it: Key_Up lowers
// the camera and the picture rises. At speed 75 and a dt of 0.016 a held key shifts the camera by
// 75 * 0.016 = 1.2 per frame. Opposite keys held together cancel out.
void CameraController::frameActionTriggered(float dt)
{
    if (!m_camera || !m_movementEnabled)
        return;
    const float v = m_linearSpeed;
    const auto option = m_cameraMode == 1 ? Qt3DRender::QCamera::DontTranslateViewCenter
                                          : Qt3DRender::QCamera::TranslateViewCenter;
    if (isPerspective()) {
        if (m_leftButton) {
            m_camera->panAboutViewCenter(-m_axisX * v * dt);
            m_camera->tiltAboutViewCenter(-m_axisY * v * dt);
        }
        if (m_middleButton)
            m_camera->translate(QVector3D(-m_axisX * v * dt, -m_axisY * v * dt, 0.0f), option);
        if (m_rightButton) {
            m_camera->rollAboutViewCenter(-m_axisX * v * dt);
            m_camera->tiltAboutViewCenter(-m_axisY * v * dt);
        }
        if (m_wheelX != 0.0f)
            m_camera->rollAboutViewCenter(-m_wheelX * v * dt);
        if (m_wheelY != 0.0f)
            m_camera->translate(QVector3D(0.0f, 0.0f, m_wheelY * v * dt), option);
        if (m_up)
            m_camera->translate(QVector3D(0.0f, -v * dt, 0.0f), option);
        if (m_down)
            m_camera->translate(QVector3D(0.0f, v * dt, 0.0f), option);
        if (m_right)
            m_camera->translate(QVector3D(-v * dt, 0.0f, 0.0f), option);
        if (m_left)
            m_camera->translate(QVector3D(v * dt, 0.0f, 0.0f), option);
        return;
    }

    // A quarter of the perspective step: at speed 75 and a dt of 0.016 it is 0.3 per frame.
    const float step = 0.25f * v * dt;
    if (m_leftButton)
        moveOrthoWindow(-m_axisX * step, -m_axisY * step, 0.0f);
    if (m_middleButton)
        moveOrthoWindow(-m_axisX * step, -m_axisY * step, 0.0f);
    // Zooms by changing the half width, independently of speed and dt: a wheel value of 1 takes 10
    // down to 5, and setOrthoWindow() stops it at 0.
    if (m_wheelY != 0.0f)
        moveOrthoWindow(0.0f, 0.0f, -5.0f * m_wheelY);
    if (m_up)
        moveOrthoWindow(0.0f, -step, 0.0f);
    if (m_down)
        moveOrthoWindow(0.0f, step, 0.0f);
    if (m_right)
        moveOrthoWindow(-step, 0.0f, 0.0f);
    if (m_left)
        moveOrthoWindow(step, 0.0f, 0.0f);
}

// Needs six values: the first three shift or zoom, the last three turn. Shorter vectors are
// dropped. Each signal is one step, not scaled by dt or the linear speed.
void CameraController::mouse3DMove(std::vector<float> &m)
{
    if (m.size() < 6 || !m_movementEnabled || !m_camera)
        return;
    if (!isPerspective()) {
        // An orthographic view uses only the first three values, the second as zoom: m[1] = 0.1
        // widens the half width by 2.
        setOrthoWindow(m_orthoCenterX + 20.0f * m[0], m_orthoCenterY - 20.0f * m[2],
                       m_orthoHalfWidth + 20.0f * m[1]);
        return;
    }
    if (m_cameraMode == 0) {
        m_camera->translate(QVector3D(20.0f * m[0], -20.0f * m[2], -20.0f * m[1]),
                            Qt3DRender::QCamera::TranslateViewCenter);
        m_camera->pan(35.0f * m[5]);
        m_camera->tilt(35.0f * m[3]);
        m_camera->roll(-35.0f * m[4]);
    } else if (m_cameraMode == 1) {
        // Orbiting uses only m[1] of the shifts, as distance to the fixed view centre. The turns
        // go around that centre, with signs opposite to the free mode, where the camera turns in
        // place.
        m_camera->translate(QVector3D(0.0f, 0.0f, -20.0f * m[1]),
                            Qt3DRender::QCamera::DontTranslateViewCenter);
        m_camera->panAboutViewCenter(-35.0f * m[5]);
        m_camera->tiltAboutViewCenter(-35.0f * m[3]);
        m_camera->rollAboutViewCenter(35.0f * m[4]);
    }
}
