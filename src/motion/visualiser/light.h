#pragma once

#include <Qt3DCore/QEntity>

#include <QColor>

namespace Qt3DCore {
class QTransform;
}
namespace Qt3DRender {
class QAbstractLight;
}

// The optional light of one scene entity: a child entity carrying a spot,
// point or directional light (MeshObject::LightType 1, 2, 3; 0 is none).
// A change of kind replaces the light component; the old one is disabled
// at once and deleted 1000 ms later (Qt 3D's render thread may still hold
// it for a frame), a deletion bound to the component's own lifetime so
// that nothing happens when the light goes first. A light of intensity 0
// is disabled whatever its kind. Numbers count as changed beyond 0.00001.
//
// Thread: GUI thread; no locks.
class Light final : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Light(Qt3DCore::QNode *parent);
    ~Light() override;

    void setType(int kind);
    void setIntensity(float intensity);
    void setCutOffAngle(float cutOff);
    void setAttenuation(float constant, float linear, float quadratic);
    void setColor(const QColor &colour);
    void apply();

    // --- inspection ---------------------------------------------------------
    Qt3DRender::QAbstractLight *lightComponent() const { return m_light; }
    Qt3DCore::QTransform *transform() const { return m_transform; }
    int type() const { return m_kind; }
    float intensity() const { return m_intensity; }

private:
    Qt3DRender::QAbstractLight *m_light = nullptr;
    Qt3DCore::QTransform *m_transform = nullptr;
    float m_intensity = 0;
    float m_constantAttenuation = 1.0f;
    float m_linearAttenuation = 0;
    float m_quadraticAttenuation = 0;
    float m_cutOff = 100.0f;
    QColor m_colour = QColor(Qt::white);
    float m_scale = 1.0f;
    int m_kind = 0;
};
