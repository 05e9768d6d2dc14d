#pragma once

#include <Qt3DCore/QEntity>

#include <QColor>
#include <QVector3D>

namespace Qt3DExtras {
class QPhongMaterial;
}
namespace Qt3DRender {
class QBuffer;
class QGeometry;
class QGeometryRenderer;
} // namespace Qt3DRender

// A two-point line in the scene (link wires, axis paths). The geometry, its
// renderer, its phong material and the line entity that carries them are
// nodes of the parent node given at construction, not of the line draw:
// deleteLine() takes them down, and the owner deletes the line draw after.
//
// Thread: GUI thread; no locks.
class LineDraw final : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit LineDraw(Qt3DCore::QNode *parent);

    // The two ends, in metres, or in mm when fromMillimetres is set.
    void setPoints(const QVector3D &from, const QVector3D &to, bool fromMillimetres);
    // The ambient colour of the line's material.
    void setColor(const QColor &colour);
    // Detaches and deletes the renderer, the material and the geometry and
    // schedules the line entity's deletion. Once only.
    void deleteLine();

    // --- inspection (null after deleteLine) ----------------------------------
    Qt3DCore::QEntity *lineEntity() const { return m_lineEntity; }
    Qt3DRender::QBuffer *vertexBuffer() const { return m_vertexBuffer; }
    Qt3DRender::QGeometry *lineGeometry() const { return m_geometry; }
    Qt3DRender::QGeometryRenderer *renderer() const { return m_renderer; }
    Qt3DExtras::QPhongMaterial *material() const { return m_material; }

private:
    Qt3DCore::QNode *m_parentNode = nullptr;
    Qt3DRender::QGeometry *m_geometry = nullptr;
    Qt3DExtras::QPhongMaterial *m_material = nullptr;
    Qt3DRender::QGeometryRenderer *m_renderer = nullptr;
    Qt3DCore::QEntity *m_lineEntity = nullptr;
    Qt3DRender::QBuffer *m_vertexBuffer = nullptr;
};
