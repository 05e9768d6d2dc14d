#include "curvelib.h"

#include "motion/interpoint.h"

#include <QDebug>

CurveLib::CurveLib(QObject *parent) : QObject(parent) {}

CurveLib::~CurveLib() = default;

InterPoint *CurveLib::newPoint()
{
    auto *point = new InterPoint(this, 0, 0, 0);
    m_points.append(point);
    emit pointAdded(point);
    return point;
}

void CurveLib::removePoint(InterPoint *point)
{
    if (!point || !m_points.removeOne(point))
        return;
    emit pointRemoved(point->uuid());
    delete point;
}

void CurveLib::movePoint(InterPoint *point, int from, int to)
{
    const int count = m_points.size();
    if (!point || from < 0 || from >= count || to < 0 || to >= count || m_points.at(from) != point) {
        qWarning() << "CurveLib: refused move of a point from" << from << "to" << to << "on a path of"
                   << count << "points";
        return;
    }
    m_points.move(from, to);
    emit pointReordered(point, from, to);
}

InterPoint *CurveLib::findPoint(const QUuid &uuid) const
{
    if (uuid.isNull())
        return nullptr;
    for (InterPoint *point : m_points) {
        if (point->uuid() == uuid)
            return point;
    }
    return nullptr;
}
