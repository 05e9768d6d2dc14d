/*
 * Keeps one line in step with a link: each status change refreshes its ends and colour. remove()
 * ends that and also schedules this object's own deletion, so callers must drop their pointer
 * then.
 */
#include "motion/visualiser/linkwire.h"

#include "core/utils.h"
#include "motion/link.h"
#include "motion/visualiser/linedraw.h"

#include <Qt3DCore/QEntity>

LinkWire::LinkWire(Link *link, QObject *parent) : QObject(parent), m_link(link)
{
    m_line = new LineDraw(qobject_cast<Qt3DCore::QNode *>(parent));
    connect(link, &Link::statusChanged, this, &LinkWire::linkStatusChanged);
    // Shows the link's present state at once instead of waiting for its first change.
    linkStatusChanged(link);
}

void LinkWire::linkStatusChanged(Link *link)
{
    if (!link || !m_line)
        return;
    const QList<double> points = link->points();
    // With fewer than six coordinates the ends stay where they were, while the colour is still
    // updated.
    if (points.size() >= 6)
        m_line->setPoints(QVector3D(float(points[0]), float(points[1]), float(points[2])),
                          QVector3D(float(points[3]), float(points[4]), float(points[5])), true);
    m_line->setColor(Utils::statusColour(link->statusLevel(), 1));
}

void LinkWire::setVisible(bool visible)
{
    // The line entity is switched because it hangs under the parent node, not under m_line.
    if (m_line && m_line->lineEntity())
        m_line->lineEntity()->setEnabled(visible);
}

bool LinkWire::isVisible() const
{
    return m_line && m_line->lineEntity() && m_line->lineEntity()->isEnabled();
}

void LinkWire::remove()
{
    if (m_link)
        disconnect(m_link.data(), nullptr, this, nullptr);
    if (m_line) {
        m_line->deleteLine();
        m_line->deleteLater();
        m_line = nullptr;
    }
    deleteLater();
}

Link *LinkWire::link() const
{
    return m_link.data();
}
