#pragma once

#include <QObject>
#include <QPointer>

class Library;
class ScenicObject;
class VirtualCluster;

// A scenic object in the scene: its mesh entities posed at its world
// location (configured plus tracked), re-posed on every settings or status
// change. Its QObject parent is the scenery.
//
// Thread: GUI thread; no locks.
class StaticObject final : public QObject
{
    Q_OBJECT
public:
    // parent: the scenery (a scene root entity).
    StaticObject(ScenicObject *scenicObject, Library *library, QObject *parent);

    // Takes the entities down, then deletes this object later.
    void remove();

    VirtualCluster *cluster() const { return m_cluster; }
    ScenicObject *scenicObject() const;

public slots:
    void updatePosition(ScenicObject *me);

private:
    QPointer<ScenicObject> m_scenicObject;
    VirtualCluster *m_cluster = nullptr;
};
