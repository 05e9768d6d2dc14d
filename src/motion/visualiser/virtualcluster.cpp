/*
 * Turns the mesh objects of one mesh cluster into scene entities and moves them together. Existing
 * and later mesh objects both enter through meshObjectAdded(), and every removal ends in
 * removeEntity(). The stored pose links the two sides: updatePosition() writes it and each new
 * entity starts from it.
 */
#include "motion/visualiser/virtualcluster.h"

#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/visualiser/virtualentity.h"

#include <Qt3DCore/QNode>

VirtualCluster::VirtualCluster(const QUuid &ownerUuid, MeshCluster *meshCluster, Library *library,
                               QObject *parent)
    : QObject(parent), m_meshCluster(meshCluster), m_library(library), m_ownerUuid(ownerUuid)
{
    // With no mesh cluster there are no entities and no connections, but poses are still accepted
    // and stored.
    if (!meshCluster)
        return;
    // virtualEntityAdded is emitted for these before anyone can connect to the new cluster, so its
    // users must read virtualEntities() for the first entities.
    const auto objects = meshCluster->meshObjects();
    for (MeshObject *meshObject : objects)
        meshObjectAdded(meshObject);
    connect(meshCluster, &MeshCluster::meshObjectAdded, this, &VirtualCluster::meshObjectAdded);
    connect(meshCluster, &MeshCluster::meshObjectRemoved, this, &VirtualCluster::meshObjectRemoved);
}

void VirtualCluster::updatePosition(float x, float y, float z, float p, float t, float r)
{
    const float pose[6] = {x, y, z, p, t, r};
    // Kept even when there are no entities yet, for those added later.
    std::copy(pose, pose + 6, m_pose);
    for (VirtualEntity *entity : qAsConst(m_entities))
        entity->setPose(x, y, z, p, t, r);
}

void VirtualCluster::newLocation(int x, int y, int z, int p, int t, int r)
{
    updatePosition(float(x), float(y), float(z), float(p), float(t), float(r));
}

void VirtualCluster::setEnable(bool enable)
{
    for (VirtualEntity *entity : qAsConst(m_entities))
        entity->setEnabled(enable);
}

void VirtualCluster::meshObjectAdded(MeshObject *meshObject)
{
    if (!meshObject)
        return;
    // The cast gives null when the parent is no scene node, and the entity would then stand
    // outside the scene tree.
    auto *entity =
        new VirtualEntity(m_ownerUuid, meshObject, m_library, qobject_cast<Qt3DCore::QNode *>(parent()));
    // Posed before the signal, so that listeners see the entity already in place.
    entity->setPose(m_pose[0], m_pose[1], m_pose[2], m_pose[3], m_pose[4], m_pose[5]);
    m_entities.append(entity);
    emit virtualEntityAdded(entity);
}

void VirtualCluster::meshObjectRemoved(QUuid uuid)
{
    for (VirtualEntity *entity : qAsConst(m_entities)) {
        if (entity->meshObjectUuid() == uuid) {
            removeEntity(entity);
            // Must return at once: removeEntity() has changed the list this loop is walking.
            return;
        }
    }
}

void VirtualCluster::removeEntity(VirtualEntity *entity)
{
    if (!entity)
        return;
    // Emitted first, while the entity is still listed and intact.
    emit virtualEntityRemoved(entity->ownerUuid());
    m_entities.removeOne(entity);
    entity->deleteEntity();
}

void VirtualCluster::deleteCluster()
{
    // Works on a copy, since removeEntity() shortens the member list.
    const auto entities = m_entities;
    for (VirtualEntity *entity : entities)
        removeEntity(entity);
    // Lets go of the mesh cluster at once: its owner may delete it before
    // this cluster's deferred deletion.
    if (m_meshCluster)
        disconnect(m_meshCluster.data(), nullptr, this, nullptr);
    m_meshCluster.clear();
    deleteLater();
}
