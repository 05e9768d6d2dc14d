#pragma once

#include <Qt3DCore/QEntity>

#include <QMatrix4x4>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVector3D>

class Library;
class Light;
class MaterialWrapper;
class Mesh;
class MeshObject;

namespace Qt3DCore {
class QTransform;
}

// The scene entity of one mesh object: its transform places the shape at
// the owner's pose (construct or scenic object) combined with the mesh
// object's own offset; its children are the Mesh (shape, material) and the
// Light. Every settings change of the mesh object re-applies every setting.
//
// Pose W, with P and A the owner's position (m) and angles (scene degrees),
// O and B the mesh object's offset (m) and offset angles:
//  - without gravity compensation the mesh is carried rigidly:
//    W = translation(P) * rotation(A) * translation(O) * rotation(B);
//  - with it, the mesh hangs plumb while the owner pitches and tilts:
//    W = translation(P) * hangingOffset(O, A) * yawRotation(A) * rotation(B).
//
// Carries the dynamic property "type" = "virtual-entity" (picking).
// Removed through deleteEntity() (disabled at once, deleted later); it must
// not outlive its mesh object.
//
// Thread: GUI thread; no locks.
class VirtualEntity final : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    VirtualEntity(const QUuid &ownerUuid, MeshObject *meshObject, Library *library, Qt3DCore::QNode *parent);

    // The owner's pose: x, y, z in mm; p, t, r in centidegrees (about x, y, z).
    void setPose(float x, float y, float z, float p, float t, float r);
    // The mesh object's offset (mm, centidegrees); applied at the next
    // settingsChanged.
    void setMeshOffset(float x, float y, float z, float p, float t, float r);
    // Takes effect at the next refreshPosition().
    void setGravityCompensation(bool on);

    QUuid ownerUuid() const { return m_ownerUuid; }
    QUuid meshObjectUuid() const;
    Qt3DCore::QTransform *transform() const { return m_transform; }
    Mesh *mesh() const { return m_mesh; }
    Light *light() const { return m_light; }
    MaterialWrapper *materialWrapper() const { return m_materialWrapper; }
    bool gravityCompensation() const { return m_gravityCompensation; }

    void deleteEntity();

signals:
    void positionUpdated(VirtualEntity *virtualEntity);

public slots:
    void refreshPosition();
    void settingsChanged(MeshObject *meshObject);

private:
    QUrl imageUrl(const QUuid &uuid) const;

    Library *m_library = nullptr;
    Light *m_light = nullptr;
    QPointer<MeshObject> m_meshObject; // guarded: the model may delete it first
    Qt3DCore::QTransform *m_transform = nullptr;
    MaterialWrapper *m_materialWrapper = nullptr;
    Mesh *m_mesh = nullptr;
    QUuid m_ownerUuid;
    bool m_gravityCompensation = false;
    QMatrix4x4 m_offsetTranslation;
    QMatrix4x4 m_offsetRotation;
    QMatrix4x4 m_offsetMatrix;
    QVector3D m_position;
    QVector3D m_rotation;
    QVector3D m_offset;
    QVector3D m_offsetAngles;
};
