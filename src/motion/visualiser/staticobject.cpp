/*
 * Ties one scenic object to a cluster of mesh entities and keeps the cluster at the object's
 * location. Settings and status signals both lead to updatePosition(), which reads the whole
 * location afresh. remove() ends the link.
 */
#include "motion/visualiser/staticobject.h"

#include "motion/scenicobject.h"
#include "motion/visualiser/virtualcluster.h"

StaticObject::StaticObject(ScenicObject *scenicObject, Library *library, QObject *parent)
    : QObject(parent), m_scenicObject(scenicObject)
{
    // The cluster gets the scenery as its parent, not this object: it casts its parent to a scene
    // node to place its entities, and a plain QObject would give null.
    m_cluster = new VirtualCluster(scenicObject->uuid(), scenicObject->meshCluster(), library, parent);
    connect(scenicObject, &ScenicObject::settingsChanged, this, &StaticObject::updatePosition);
    connect(scenicObject, &ScenicObject::statusChanged, this, &StaticObject::updatePosition);
    // The signals report later changes only, so the first pose is set by hand.
    updatePosition(scenicObject);
}

void StaticObject::updatePosition(ScenicObject *me)
{
    if (!me || !m_cluster)
        return;
    m_cluster->updatePosition(float(me->locationX()), float(me->locationY()), float(me->locationZ()),
                              float(me->locationP()), float(me->locationT()), float(me->locationR()));
}

void StaticObject::remove()
{
    if (m_scenicObject)
        disconnect(m_scenicObject.data(), nullptr, this, nullptr);
    if (m_cluster) {
        m_cluster->deleteCluster();
        // The cluster deletes itself later; the null pointer stops a late updatePosition() from
        // reaching it.
        m_cluster = nullptr;
    }
    deleteLater();
}

ScenicObject *StaticObject::scenicObject() const
{
    return m_scenicObject.data();
}
