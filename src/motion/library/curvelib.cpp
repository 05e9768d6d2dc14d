/*
 * Keeps the ordered point list of a library path and announces each edit by a signal sent before
 * the call returns. Creating and loading points both pass through addPoint, so it is the one place
 * where the list grows and pointAdded is sent.
 */
#include "curvelib.h"

#include "motion/interpoint.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

CurveLib::CurveLib(QObject *parent) : QObject(parent) {}

CurveLib::~CurveLib() = default;

InterPoint *CurveLib::addPoint(InterPoint *point)
{
    if (!point)
        return nullptr;
    // Listed before the signal, so receivers already find the point at the end of the path.
    m_points.append(point);
    emit pointAdded(point);
    return point;
}

InterPoint *CurveLib::newPoint()
{
    return addPoint(new InterPoint(this, 0, 0, 0));
}

void CurveLib::removePoint(InterPoint *point)
{
    if (!point || !m_points.contains(point))
        return;
    // Receivers still find the point listed.
    emit pointRemoved(point->uuid());
    // Off the list before the delete, so the list keeps no pointer to a deleted point.
    m_points.removeOne(point);
    delete point;
}

void CurveLib::movePoint(InterPoint *point, int from, int to)
{
    const int count = m_points.size();
    if (!point || from < 0 || from >= count || to < 0 || to >= count || m_points.at(from) != point) {
        qCWarning(lcLibrary) << "CurveLib: refused move of a point from" << from << "to" << to
                             << "on a path of" << count << "points";
        return;
    }
    // The target is the final position: moving entry 0 of A, B, C to 2 gives B, C, A.
    m_points.move(from, to);
    emit pointReordered(point, from, to);
}

InterPoint *CurveLib::findPoint(const QUuid &uuid) const
{
    if (uuid.isNull())
        return nullptr;
    return InterPoint::findByUuid(uuid, m_points);
}

QJsonObject CurveLib::toJson() const
{
    QJsonArray points;
    for (const InterPoint *point : m_points)
        points.append(point->toJson());
    return QJsonObject{{QStringLiteral("points"), points}};
}

void CurveLib::fromJson(const QJsonObject &json)
{
    const QJsonValue points = json.value(QStringLiteral("points"));
    if (!points.isArray())
        return;
    for (const QJsonValue &element : points.toArray()) {
        // An element that is no JSON object arrives here as an empty object, and
        // InterPoint::fromJson decides on it.
        if (InterPoint *point = InterPoint::fromJson(element.toObject(), this))
            addPoint(point);
    }
}
