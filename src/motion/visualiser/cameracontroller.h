#pragma once

#include <QVector3D>
#include <Qt3DCore/QEntity>

#include <vector>

class Mouse3DInput;
class ViewpointPresets;
struct Viewpoint;

namespace Qt3DInput {
class QAction;
class QActionInput;
class QAnalogAxisInput;
class QAxis;
class QKeyboardDevice;
class QLogicalDevice;
class QMouseDevice;
} // namespace Qt3DInput
namespace Qt3DLogic {
class QFrameAction;
}
namespace Qt3DRender {
class QCamera;
}

// Moves the camera of one view from the keyboard (arrow keys), the mouse
// (three buttons, both axes, both wheels) and the 3D mouse, once per
// rendered frame. Only the controller of the selected view has movement
// enabled. It also applies camera presets and keeps the view's height to
// width ratio, from which it builds the projection.
//
// The inputs are Qt 3D actions and axes told apart by object name ("Key_Up",
// "Key_Down", "Key_Left", "Key_Right", "Left_Button", "Middle_Button",
// "Right_Button", "Axis_X", "Axis_Y", "Axis_WX", "Axis_WY").
//
// Units: scene metres and degrees; dt in seconds; speeds in units per
// second. Camera mode 0 is free (the view centre moves with the camera), 1
// orbit (translations keep the view centre).
//
// Thread: GUI thread (Qt 3D delivers the input and frame signals there).
class CameraController : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    CameraController(ViewpointPresets *presets, Mouse3DInput *mouse3D, Qt3DCore::QNode *parent = nullptr);

    void attachCamera(Qt3DRender::QCamera *camera, float ratio);
    // An id that names no preset leaves everything unchanged.
    void applyViewpoint(int id);
    void setViewRatio(float ratio);
    void setOrthoWindow(float centreX, float centreY, float halfWidth);
    void moveOrthoWindow(float dx, float dy, float dHalfWidth);
    void setViewCenter(const QVector3D &point, bool onlyPerspective);
    void setCameraPose(const QVector3D &position, float pan, float tilt, float roll);

    int cameraMode() const { return m_cameraMode; }
    void setCameraMode(int mode) { m_cameraMode = mode; }
    float linearSpeed() const { return m_linearSpeed; }
    void setLinearSpeed(float speed) { m_linearSpeed = speed; }
    float lookSpeed() const { return m_lookSpeed; }
    void setLookSpeed(float speed) { m_lookSpeed = speed; }

    Qt3DRender::QCamera *camera() const { return m_camera; }
    Viewpoint *currentViewpoint() const { return m_currentViewpoint; }
    bool movementEnabled() const { return m_movementEnabled; }
    float viewRatio() const { return m_viewRatio; }
    float orthoHalfWidth() const { return m_orthoHalfWidth; }
    float orthoCenterX() const { return m_orthoCenterX; }
    float orthoCenterY() const { return m_orthoCenterY; }

signals:
    void releaseMouseSignal();

public slots:
    void activeChanged(bool isActive);
    void valueChanged(float value);
    void frameActionTriggered(float dt);
    void mouse3DMove(std::vector<float> &motionData);
    void setMovementEnabled(bool enable);
    void enable3DMouse();
    void release3DMouse();

private:
    void addAction(const char *name, Qt3DInput::QActionInput *input);
    void addAxis(const char *name, int axis);
    bool isPerspective() const;
    void buildProjection();

    Viewpoint *m_currentViewpoint = nullptr;
    Qt3DInput::QMouseDevice *m_mouseDevice = nullptr;
    Qt3DInput::QKeyboardDevice *m_keyboardDevice = nullptr;
    Qt3DInput::QLogicalDevice *m_logicalDevice = nullptr;
    Qt3DLogic::QFrameAction *m_frameAction = nullptr;
    Qt3DRender::QCamera *m_camera = nullptr;
    ViewpointPresets *m_presets = nullptr;
    bool m_movementEnabled = false;
    int m_cameraMode = 0;
    float m_linearSpeed = 75.0f;
    float m_lookSpeed = 50.0f;
    bool m_leftButton = false;
    bool m_middleButton = false;
    bool m_rightButton = false;
    bool m_up = false;
    bool m_down = false;
    bool m_left = false;
    bool m_right = false;
    float m_axisX = 0.0f;
    float m_axisY = 0.0f;
    float m_wheelX = 0.0f;
    float m_wheelY = 0.0f;
    float m_orthoHalfWidth = 10.0f;
    float m_orthoCenterX = 0.0f;
    float m_orthoCenterY = 0.0f;
    float m_viewRatio = 1.0f;
};
