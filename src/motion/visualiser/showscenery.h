#pragma once

#include "motion/visualiser/sceneroot.h"

#include <QList>
#include <QPointer>
#include <QUuid>

class Construct;
class Items;
class Library;
class MovingObject;
class ScenicObject;
class StaticObject;

// The root entity of the 3D scene of one visualiser window: it mirrors the
// front-end show's items container, one MovingObject per construct and one
// StaticObject per scenic object (each with its mesh entities), built at
// construction and afterwards following the container's added and removed
// signals (not its reordering). A cleared show removes its members one by
// one through those signals, so the scenery empties the same way.
//
// Thread: GUI thread, with the front-end show document; no locks.
class ShowScenery final : public SceneRoot
{
    Q_OBJECT
public:
    // The window factory passes no parent.
    ShowScenery(Items *items, Library *library, Qt3DCore::QNode *parent = nullptr);

    void buildScene();

    QList<MovingObject *> movingObjects() const { return m_movingObjects; }
    QList<StaticObject *> staticObjects() const { return m_staticObjects; }

public slots:
    void scenicObjectRemoved(QUuid uuid);
    void scenicObjectAdded(ScenicObject *scenicObject);
    void constructAdded(Construct *me);
    void constructRemoved(QUuid uuid);

private:
    QPointer<Items> m_items;
    Library *m_library = nullptr;
    QList<MovingObject *> m_movingObjects;
    QList<StaticObject *> m_staticObjects;
};
