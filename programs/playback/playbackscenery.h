#pragma once

#include "motion/visualiser/sceneroot.h"

#include <QHash>
#include <QUuid>

class Library;
class MotionRecord;
class MotionRecordObject;
class VirtualCluster;

// The playback program's scene: one VirtualCluster per recorded item,
// following the player's objectAdded and objectRemoved. An item's cluster
// takes its locations (x, y, z in mm; p, t, r in cdeg) as a live
// construct's would.
//
// Thread: GUI thread.
class PlaybackScenery : public SceneRoot
{
public:
    PlaybackScenery(Library *library, MotionRecord *player, Qt3DCore::QNode *parent = nullptr);

    VirtualCluster *cluster(const QUuid &uuid) const { return m_clusters.value(uuid); }
    int clusterCount() const { return m_clusters.size(); }

private:
    void addObject(MotionRecordObject *object);
    void removeObject(const QUuid &uuid);

    Library *m_library = nullptr;
    QHash<QUuid, VirtualCluster *> m_clusters;
};
