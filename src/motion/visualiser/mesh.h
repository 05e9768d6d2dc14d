#pragma once

#include <Qt3DCore/QEntity>

#include <QMatrix4x4>
#include <QMetaObject>
#include <QUuid>

class Library;

namespace Qt3DCore {
class QTransform;
}
namespace Qt3DRender {
class QGeometryRenderer;
}

// The shape of one scene entity: the child entity that carries the geometry
// of a mesh library entry (a custom mesh file or one of the six primitive
// shapes of Qt 3D) and a transform that corrects it into the scene: scaled
// first (default scale x deform; a custom file is read in mm, a primitive
// shape's default size in metres), then turned and moved by the entry's
// correction. Primitive shapes stand along Qt 3D's y; they get a further
// +90 degrees about x so that their long axis stands along the scene's z.
//
// The geometry is rebuilt only when the entry's kind changes; a custom
// mesh's source is re-set on every refresh (Qt 3D reloads it only when the
// URL differs). Editing the entry in the library refreshes the mesh.
//
// Thread: GUI thread; no locks.
class Mesh final : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    Mesh(Library *library, Qt3DCore::QNode *parent);
    ~Mesh() override;

    // Stores the entry and the deform factors; nothing is rebuilt until
    // refresh().
    void setSource(const QUuid &meshUuid, float deformX, float deformY, float deformZ);
    // Disables, detaches and deletes the geometry, if any.
    void clearGeometry();

    // --- inspection ---------------------------------------------------------
    Qt3DRender::QGeometryRenderer *geometry() const { return m_geometry; }
    Qt3DCore::QTransform *transform() const { return m_transform; }
    int currentKind() const { return m_currentKind; }
    QMatrix4x4 correctionTranslation() const { return m_correctionTranslation; }
    QMatrix4x4 correctionRotation() const { return m_correctionRotation; }
    QMatrix4x4 scaleMatrix() const { return m_scaleMatrix; }
    // How often refresh() ran.
    int refreshCount() const { return m_refreshCount; }

signals:
    void meshUpdated();

public slots:
    void meshChanged();
    void refresh();

private:
    Library *m_library = nullptr;
    Qt3DRender::QGeometryRenderer *m_geometry = nullptr;
    QMatrix4x4 m_correctionTranslation;
    QMatrix4x4 m_correctionRotation;
    QMatrix4x4 m_scaleMatrix;
    float m_scaleFactor = 1.0f;
    float m_deform[3] = {1.0f, 1.0f, 1.0f};
    Qt3DCore::QTransform *m_transform = nullptr;
    QUuid m_meshUuid;
    QMetaObject::Connection m_libraryConnection;
    int m_currentKind = 0;
    int m_refreshCount = 0;
};
