/*
 * Mirrors one construct into the scene by following its signals. The constructor builds the mesh
 * cluster, wires for the links that exist already and the path of the circuit axis, then connects
 * the slots that keep each of them up to date. Everything drawn is parented to the scenery rather
 * than to this object, so deleting the object alone would leave it standing; remove() is the way
 * to take it down.
 */
#include "motion/visualiser/movingobject.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/link.h"
#include "motion/segment.h"
#include "motion/visualiser/linedraw.h"
#include "motion/visualiser/linkwire.h"
#include "motion/visualiser/virtualcluster.h"

#include <Qt3DCore/QNode>

MovingObject::MovingObject(Construct *construct, Library *library, QObject *parent)
    : QObject(parent), m_sceneNode(qobject_cast<Qt3DCore::QNode *>(parent)), m_construct(construct)
{
    m_cluster = new VirtualCluster(construct->uuid(), construct->meshCluster(), library, parent);
    connect(construct, &Construct::statusChanged, this, &MovingObject::updatePosition);
    const auto links = construct->links();
    for (Link *link : links)
        newLink(construct, link);
    connect(construct, &Construct::newLink, this, &MovingObject::newLink);
    connect(construct, &Construct::linkRemoved, this, &MovingObject::linkRemoved);
    connect(construct, &Construct::linkModified, this, &MovingObject::linkModified);
    Axis *circuit = construct->getAxis(Axis::Circuit);
    if (circuit && circuit->curve()) {
        m_curve = circuit->curve();
        reDrawPath(m_curve);
        connect(m_curve.data(), &Curve::redraw, this, &MovingObject::reDrawPath);
    }
    // Poses the cluster straight away; otherwise it would stay unposed until the construct's next
    // status change.
    updatePosition(construct);
}

void MovingObject::updatePosition(Construct *me)
{
    if (!me || !m_cluster)
        return;
    float pose[6] = {0, 0, 0, 0, 0, 0};
    // The loop index is both the axis type and the place in the pose, so types 0 to 5 have to stay
    // in the order updatePosition() of the cluster takes. An axis the construct lacks counts as 0.
    for (int type = 0; type < 6; ++type) {
        if (Axis *axis = me->getAxis(type))
            pose[type] = float(axis->position());
    }
    m_cluster->updatePosition(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
}

void MovingObject::newLink(Construct *construct, Link *link)
{
    if (!link)
        return;
    m_linkWires.append(new LinkWire(link, parent()));
    // Lets the same rule that handles later changes decide whether the new wire is shown.
    linkModified(link);
}

void MovingObject::linkRemoved(Construct *construct, QUuid uuid)
{
    // Iterates over a copy because the loop removes entries from m_linkWires.
    const auto wires = m_linkWires;
    for (LinkWire *wire : wires) {
        // A wire whose link is gone already matches the null uuid only.
        const QUuid wireLink = wire->link() ? wire->link()->uuid() : QUuid();
        if (wireLink != uuid)
            continue;
        // Hides the wire at once, since remove() deletes it only later.
        wire->setVisible(false);
        wire->remove();
        m_linkWires.removeOne(wire);
    }
}

void MovingObject::linkModified(Link *link)
{
    if (!link)
        return;
    const auto wires = m_linkWires;
    for (LinkWire *wire : wires) {
        if (wire->link() && wire->link()->uuid() == link->uuid())
            wire->setVisible(link->linkType() == 0);
    }
}

// Rebuilds the whole path. The old lines go first, so a null curve leaves an empty path.
void MovingObject::reDrawPath(Curve *curve)
{
    clearPath();
    if (!curve)
        return;
    for (const Segment *segment : curve->segments()) {
        const QVector<Segment::Position> &samples = segment->samples();
        if (samples.size() <= 2)
            continue;
        // Joins neighbouring samples, so n samples give n - 1 lines: 101 samples make 100.
        // Segments with two samples or fewer were skipped above.
        for (int j = 0; j + 1 < samples.size(); ++j) {
            auto *line = new LineDraw(m_sceneNode);
            m_pathLines.append(line);
            const Segment::Position &a = samples.at(j);
            const Segment::Position &b = samples.at(j + 1);
            line->setPoints(QVector3D(float(a.x), float(a.y), float(a.z)),
                            QVector3D(float(b.x), float(b.y), float(b.z)), true);
        }
    }
}

void MovingObject::clearPath()
{
    while (!m_pathLines.isEmpty()) {
        LineDraw *line = m_pathLines.takeFirst();
        line->deleteLine();
        delete line;
    }
}

void MovingObject::remove()
{
    while (!m_linkWires.isEmpty()) {
        LinkWire *wire = m_linkWires.constLast();
        const QUuid uuid = wire->link() ? wire->link()->uuid() : QUuid();
        const int before = m_linkWires.size();
        // Removes every wire with this uuid in one go. Wires whose links are gone all share the
        // null uuid and so leave together.
        linkRemoved(m_construct.data(), uuid);
        if (m_linkWires.size() == before) { // cannot happen; never loop forever
            wire->remove();
            m_linkWires.removeLast();
        }
    }
    clearPath();
    // This object lives on until the event loop runs deleteLater(). Without the disconnects a
    // signal in between could add new wires or path lines that nobody would take down.
    if (m_construct)
        disconnect(m_construct.data(), nullptr, this, nullptr);
    if (m_curve)
        disconnect(m_curve.data(), nullptr, this, nullptr);
    if (m_cluster) {
        m_cluster->deleteCluster();
        m_cluster = nullptr;
    }
    deleteLater();
}

Construct *MovingObject::construct() const
{
    return m_construct.data();
}
