/*
 * Setters store a value and pass it on through apply(), which writes the full stored state to the
 * current light component. Since the state lives in this entity and not in the component,
 * setType() can swap the component and lose no settings. The transform is created with the first
 * change of kind and kept across later ones.
 */
#include "motion/visualiser/light.h"

#include "platform/logcategories.h"

#include <Qt3DCore/QTransform>
#include <Qt3DRender/QDirectionalLight>
#include <Qt3DRender/QPointLight>
#include <Qt3DRender/QSpotLight>

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {
enum Kind { NoLight = 0, Spot = 1, Point = 2, Directional = 3 };

// The tolerance is absolute: 1.0 and 1.000005 count as equal. Setters compare with the stored
// value, so tiny steps add up until they pass it. A NaN argument compares as not different and is
// never stored.
bool differs(float a, float b)
{
    return std::fabs(a - b) > 0.00001f;
}
} // namespace

Light::Light(Qt3DCore::QNode *parent) : Qt3DCore::QEntity(parent) {}

// The components are also children of this node, so they may be destroyed with it before the
// deferred deletion runs; Qt then drops the pending event.
Light::~Light()
{
    if (m_transform) {
        removeComponent(m_transform);
        m_transform->deleteLater();
    }
    if (m_light) {
        m_light->setEnabled(false);
        removeComponent(m_light);
        m_light->deleteLater();
    }
}

void Light::setType(int kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    if (m_light) {
        Qt3DRender::QAbstractLight *old = m_light;
        // Cleared before the switch, so that kind 0 or an unknown kind leaves no light and apply()
        // cannot reach the retired component.
        m_light = nullptr;
        old->setEnabled(false);
        removeComponent(old);
        // The component is the timer's context: when it goes first (with
        // this light), the timer goes with it.
        QTimer::singleShot(1000, old, [old] { old->deleteLater(); });
    }
    if (!m_transform) {
        m_transform = new Qt3DCore::QTransform(this);
        addComponent(m_transform);
    }
    switch (kind) {
    case Point:
        m_light = new Qt3DRender::QPointLight(this);
        break;
    case Directional: {
        auto *light = new Qt3DRender::QDirectionalLight(this);
        light->setWorldDirection(QVector3D(0, 0, -1));
        m_light = light;
        break;
    }
    case Spot: {
        auto *light = new Qt3DRender::QSpotLight(this);
        qCDebug(lcMotion) << "Light::setType: spotlight defaults: constant attenuation"
                          << light->constantAttenuation() << "linear attenuation"
                          << light->linearAttenuation() << "quadratic attenuation"
                          << light->quadraticAttenuation() << "cut-off angle" << light->cutOffAngle();
        light->setLocalDirection(QVector3D(0, 0, -1));
        m_light = light;
        break;
    }
    default:
        break;
    }
    if (m_light)
        addComponent(m_light);
    // The new component starts with its own defaults; this gives it the stored intensity, colour
    // and attenuation. With the initial intensity of 0 it stays disabled until setIntensity()
    // raises it.
    apply();
}

void Light::setIntensity(float intensity)
{
    if (!differs(intensity, m_intensity))
        return;
    m_intensity = intensity;
    apply();
}

void Light::setCutOffAngle(float cutOff)
{
    if (!differs(cutOff, m_cutOff))
        return;
    m_cutOff = cutOff;
    apply();
}

void Light::setAttenuation(float constant, float linear, float quadratic)
{
    // The three terms are compared one by one but applied together, so a call causes at most one
    // update.
    bool stored = false;
    if (differs(constant, m_constantAttenuation)) {
        m_constantAttenuation = constant;
        stored = true;
    }
    if (differs(linear, m_linearAttenuation)) {
        m_linearAttenuation = linear;
        stored = true;
    }
    if (differs(quadratic, m_quadraticAttenuation)) {
        m_quadraticAttenuation = quadratic;
        stored = true;
    }
    if (stored)
        apply();
}

void Light::setColor(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    apply();
}

void Light::apply()
{
    const bool lit = m_intensity > 0;
    if (m_light) {
        m_light->setIntensity(m_intensity);
        m_light->setEnabled(lit);
        m_light->setColor(m_colour);
        if (m_transform)
            m_transform->setScale(1000.0f * m_scale);
        // Spot and point lights are separate subclasses, each with its own attenuation setters,
        // hence two casts. A directional light matches neither and gets only intensity, enabled
        // state and colour.
        if (auto *spot = qobject_cast<Qt3DRender::QSpotLight *>(m_light)) {
            spot->setConstantAttenuation(m_constantAttenuation);
            spot->setLinearAttenuation(m_linearAttenuation);
            spot->setQuadraticAttenuation(m_quadraticAttenuation);
            spot->setCutOffAngle(100.0f * m_cutOff);
        } else if (auto *point = qobject_cast<Qt3DRender::QPointLight *>(m_light)) {
            point->setConstantAttenuation(m_constantAttenuation);
            point->setLinearAttenuation(m_linearAttenuation);
            point->setQuadraticAttenuation(m_quadraticAttenuation);
        }
    }
    // The entity follows the intensity too, even when it has no light component.
    setEnabled(lit);
}
