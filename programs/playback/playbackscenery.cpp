#include "playbackscenery.h"

#include "motionrecord.h"
#include "motionrecordobject.h"

#include "motion/visualiser/virtualcluster.h"

PlaybackScenery::PlaybackScenery(Library *library, MotionRecord *player, Qt3DCore::QNode *parent)
    : SceneRoot(parent), m_library(library)
{
    QObject::connect(player, &MotionRecord::objectAdded, this,
                     [this](MotionRecordObject *object) { addObject(object); });
    QObject::connect(player, &MotionRecord::objectRemoved, this,
                     [this](const QUuid &uuid) { removeObject(uuid); });
}

void PlaybackScenery::addObject(MotionRecordObject *object)
{
    // The player removes an item before it adds another with the same uuid;
    // a cluster still stored here would otherwise stay in the scene for good.
    removeObject(object->uuid());
    auto *cluster = new VirtualCluster(object->uuid(), object->meshCluster(), m_library, this);
    QObject::connect(object, &MotionRecordObject::newLocation, cluster, &VirtualCluster::newLocation);
    const MotionRecordObject::Location l = object->location();
    cluster->newLocation(l[0], l[1], l[2], l[3], l[4], l[5]);
    m_clusters.insert(object->uuid(), cluster);
}

void PlaybackScenery::removeObject(const QUuid &uuid)
{
    VirtualCluster *cluster = m_clusters.take(uuid);
    if (cluster)
        cluster->deleteCluster();
}
