/*
 * Keeps one wrapper object per construct and per scenic object of the items container.
 * buildScene() feeds the existing members through the same slots that later serve the container's
 * added signals, so both paths create wrappers alike. The removed slots find a wrapper by its
 * model's uuid, have it take itself down and drop it from the list.
 */
#include "motion/visualiser/showscenery.h"

#include "motion/construct.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/visualiser/movingobject.h"
#include "motion/visualiser/staticobject.h"

ShowScenery::ShowScenery(Items *items, Library *library, Qt3DCore::QNode *parent)
    : SceneRoot(parent), m_items(items), m_library(library)
{
    buildScene();
}

void ShowScenery::buildScene()
{
    m_movingObjects.clear();
    m_staticObjects.clear();
    // Without a container the scenery stays empty and nothing is connected.
    if (!m_items)
        return;
    const QList<Construct *> constructs = *m_items->constructs();
    for (Construct *construct : constructs)
        constructAdded(construct);
    // The unique connection keeps a repeated buildScene() from connecting the slot twice, which
    // would create two wrappers for each construct added.
    connect(m_items.data(), &Items::constructAdded, this, &ShowScenery::constructAdded, Qt::UniqueConnection);
    connect(m_items.data(), &Items::constructRemoved, this, &ShowScenery::constructRemoved,
            Qt::UniqueConnection);
    const QList<ScenicObject *> scenicObjects = *m_items->scenicObjects();
    for (ScenicObject *scenicObject : scenicObjects)
        scenicObjectAdded(scenicObject);
    connect(m_items.data(), &Items::scenicObjectAdded, this, &ShowScenery::scenicObjectAdded,
            Qt::UniqueConnection);
    connect(m_items.data(), &Items::scenicObjectRemoved, this, &ShowScenery::scenicObjectRemoved,
            Qt::UniqueConnection);
}

void ShowScenery::scenicObjectRemoved(QUuid uuid)
{
    // The loop walks a copy because removeOne() changes the member list.
    const auto objects = m_staticObjects;
    for (StaticObject *object : objects) {
        // The wrapper holds its model through a guarded pointer, so one whose scenic object is
        // already deleted reads null here and is passed over.
        if (object->scenicObject() && object->scenicObject()->uuid() == uuid) {
            // remove() only schedules the wrapper's deletion, so the pointer is still valid for
            // the list removal that follows.
            object->remove();
            m_staticObjects.removeOne(object);
        }
    }
}

void ShowScenery::scenicObjectAdded(ScenicObject *scenicObject)
{
    if (scenicObject)
        m_staticObjects.append(new StaticObject(scenicObject, m_library, this));
}

void ShowScenery::constructAdded(Construct *me)
{
    if (me)
        m_movingObjects.append(new MovingObject(me, m_library, this));
}

void ShowScenery::constructRemoved(QUuid uuid)
{
    const auto objects = m_movingObjects;
    for (MovingObject *object : objects) {
        if (object->construct() && object->construct()->uuid() == uuid) {
            object->remove();
            m_movingObjects.removeOne(object);
        }
    }
}
