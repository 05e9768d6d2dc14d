#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

class Library;
class MeshCluster;
class MeshObject;
class VirtualEntity;

// The scene side of one mesh cluster (a construct's or a scenic object's):
// one VirtualEntity per mesh object, created as child nodes of the
// cluster's own QObject parent, which must be the scene's root entity. It
// follows the mesh cluster's additions and removals (not its reordering)
// and hands every pose of the owner to all entities; the last pose is kept,
// so an entity added later starts at the owner's current pose.
//
// Thread: GUI thread; no locks.
class VirtualCluster : public QObject
{
    Q_OBJECT
public:
    // parent: the scene root entity (a SceneRoot).
    VirtualCluster(const QUuid &ownerUuid, MeshCluster *meshCluster, Library *library, QObject *parent);

    // Emits virtualEntityRemoved, takes the entity out of the list and runs
    // its deleteEntity().
    void removeEntity(VirtualEntity *entity);
    // Removes every entity and lets go of the mesh cluster at once, then
    // deletes the cluster later.
    void deleteCluster();

    QUuid uuid() const { return m_ownerUuid; }
    QList<VirtualEntity *> virtualEntities() const { return m_entities; }

signals:
    void virtualEntityAdded(VirtualEntity *virtualEntity);
    // Carries the removed entity's owner uuid.
    void virtualEntityRemoved(QUuid ownerUuid);

public slots:
    // x, y, z in mm; p, t, r in centidegrees.
    void updatePosition(float x, float y, float z, float p, float t, float r);
    void newLocation(int x, int y, int z, int p, int t, int r);
    void setEnable(bool enable);
    void meshObjectAdded(MeshObject *meshObject);
    void meshObjectRemoved(QUuid uuid);

private:
    QPointer<MeshCluster> m_meshCluster;
    QList<VirtualEntity *> m_entities;
    Library *m_library = nullptr;
    QUuid m_ownerUuid;
    float m_pose[6] = {0, 0, 0, 0, 0, 0};
};
