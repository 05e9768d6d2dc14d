#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

class Construct;
class Curve;
class Library;
class LineDraw;
class Link;
class LinkWire;
class VirtualCluster;

namespace Qt3DCore {
class QNode;
}

// A construct in the scene: its mesh entities (a VirtualCluster) posed at
// the world positions of its axes x, y, z (mm) and pitch, tilt, rotate
// (centidegrees) after every status change, its links as wires (only wire
// links are shown) and the path of its circuit axis as lines of 1/100 of a
// segment each, in scene coordinates, redrawn when the curve reports a
// redraw. Its QObject parent is the scenery, under which every node is
// built.
//
// Thread: GUI thread; no locks.
class MovingObject final : public QObject
{
    Q_OBJECT
public:
    // parent: the scenery (a scene root entity).
    MovingObject(Construct *construct, Library *library, QObject *parent);

    // Takes the wires, the path lines and the entities down, then deletes
    // this object later.
    void remove();
    // Deletes every path line.
    void clearPath();

    VirtualCluster *cluster() const { return m_cluster; }
    Construct *construct() const;
    QList<LinkWire *> linkWires() const { return m_linkWires; }
    QList<LineDraw *> pathLines() const { return m_pathLines; }

public slots:
    void updatePosition(Construct *me);
    void newLink(Construct *construct, Link *link);
    void linkRemoved(Construct *construct, QUuid uuid);
    void linkModified(Link *link);
    void reDrawPath(Curve *curve);

private:
    Qt3DCore::QNode *m_sceneNode = nullptr;
    VirtualCluster *m_cluster = nullptr;
    QPointer<Construct> m_construct;
    QList<LinkWire *> m_linkWires;
    QList<LineDraw *> m_pathLines;
    QPointer<Curve> m_curve; // followed for redraws
};
