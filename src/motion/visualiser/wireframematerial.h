#pragma once

#include <Qt3DRender/QMaterial>

#include <QColor>

class CustomEffect;

namespace Qt3DRender {
class QParameter;
}

// The wireframe material kind: draws only the edges of every triangle, in
// the line colour, about line.width viewport pixels wide, through the
// shaders ":/3d/shaders/wireframe.vs", ".gs" and ".fs" (GLSL 3.30 core).
// Parameters "line.color" (vec3, 0..1), "line.width" (pixels) and
// "line.transparency".
//
// Thread: GUI thread; no locks.
class WireframeMaterial final : public Qt3DRender::QMaterial
{
    Q_OBJECT
public:
    explicit WireframeMaterial(Qt3DCore::QNode *parent);
    ~WireframeMaterial() override;

    void setColor(const QColor &colour);
    void setLineWidth(float width);
    void setTransparency(float transparency);

    // --- inspection ---------------------------------------------------------
    CustomEffect *customEffect() const { return m_effect; }
    Qt3DRender::QParameter *colorParameter() const { return m_color; }
    Qt3DRender::QParameter *widthParameter() const { return m_width; }
    Qt3DRender::QParameter *transparencyParameter() const { return m_transparency; }

private:
    CustomEffect *m_effect = nullptr;
    Qt3DRender::QParameter *m_color = nullptr;
    Qt3DRender::QParameter *m_width = nullptr;
    Qt3DRender::QParameter *m_transparency = nullptr;
};
