/*
 * Keeps one point's coordinates and moves their changes between back end and front ends. The three
 * coordinate setters meet in setCoordinate, which checks the number and then either sends a
 * command or stores the value, signals it and reports it. A received command runs through the same
 * setters with remote clear, so it is applied and reported onwards. setValues bypasses that route:
 * it stores six values unchecked and sends no command.
 */
#include "motion/interpoint.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>

namespace {

const char *const InterPointPrefix = "InterPoint:";
const QString SetX = QStringLiteral("interpoint-set-x");
const QString SetY = QStringLiteral("interpoint-set-y");
const QString SetZ = QStringLiteral("interpoint-set-z");

bool isFiniteNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

} // namespace

InterPoint::InterPoint(QObject *parent, double x, double y, double z, const QString &uuidText)
    : QObject(parent), m_x(x), m_y(y), m_z(z),
      m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText))
{
}

InterPoint *InterPoint::fromJson(const QJsonObject &json, QObject *parent)
{
    const QJsonValue uuid = json.value(QStringLiteral("point-uuid"));
    const QJsonValue x = json.value(QStringLiteral("x"));
    const QJsonValue y = json.value(QStringLiteral("y"));
    const QJsonValue z = json.value(QStringLiteral("z"));
    // An empty uuid string passes this test; the constructor then creates a fresh uuid.
    if (!uuid.isString() || !isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(z))
        return nullptr;
    return new InterPoint(parent, x.toDouble(), y.toDouble(), z.toDouble(), uuid.toString());
}

QJsonObject InterPoint::toJson() const
{
    return QJsonObject{{QStringLiteral("point-uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("x"), m_x},
                       {QStringLiteral("y"), m_y},
                       {QStringLiteral("z"), m_z}};
}

// A linear search that skips null entries; with duplicate uuids the first in list order wins.
InterPoint *InterPoint::findByUuid(const QUuid &uuid, const QList<InterPoint *> &points)
{
    for (InterPoint *point : points) {
        if (point && point->m_uuid == uuid)
            return point;
    }
    return nullptr;
}

void InterPoint::setX(double value, bool remote)
{
    setCoordinate(m_x, SetX, value, remote);
}

void InterPoint::setY(double value, bool remote)
{
    setCoordinate(m_y, SetY, value, remote);
}

void InterPoint::setZ(double value, bool remote)
{
    setCoordinate(m_z, SetZ, value, remote);
}

void InterPoint::setCoordinate(double &coordinate, const QString &command, double value, bool remote)
{
    // Tested ahead of both branches, so a NaN or infinity is neither sent nor stored.
    if (!std::isfinite(value)) {
        qCWarning(lcMotion) << InterPointPrefix << "refuses" << command
                            << "with a value that is not a finite number";
        return;
    }
    const QJsonObject data{{QStringLiteral("point-uuid"), Utils::uuidToText(m_uuid)},
                           {QStringLiteral("value"), value}};
    if (remote) {
        emit clientRemoteCommand(command, data);
        return;
    }
    // Stored before the signals, so that slots read the new value. An equal value is signalled
    // too.
    coordinate = value;
    emit settingsChanged(this);
    emit serverRemoteCommand(command, data);
}

void InterPoint::setValues(double x, double y, double z, double pitch, double tilt, double rotate)
{
    m_x = x;
    m_y = y;
    m_z = z;
    m_pitch = pitch;
    m_tilt = tilt;
    m_rotate = rotate;
    emit pointChanged(this);
}

// The data's "point-uuid" is not compared with this point's, so the caller must already have
// chosen the right point.
void InterPoint::processMessageFromRemote(const QString &command, const QJsonObject &dataObject)
{
    const QJsonValue value = dataObject.value(QStringLiteral("value"));
    if (!value.isDouble())
        return;
    if (command == SetX)
        setX(value.toDouble(), false);
    else if (command == SetY)
        setY(value.toDouble(), false);
    else if (command == SetZ)
        setZ(value.toDouble(), false);
}
