#include "motionrecordobject.h"

#include "core/utils.h"
#include "motion/meshcluster.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

MotionRecordObject::MotionRecordObject(const QUuid &uuid, MeshCluster *meshCluster, QObject *parent)
    : QObject(parent), m_uuid(uuid), m_meshCluster(meshCluster)
{
    if (m_meshCluster)
        m_meshCluster->setParent(this);
}

qint32 MotionRecordObject::readInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(number);
}

MotionRecordObject *MotionRecordObject::fromJson(const QJsonObject &item)
{
    const QJsonValue uuidValue = item.value(QStringLiteral("uuid"));
    const QJsonValue records = item.value(QStringLiteral("records"));
    if (!uuidValue.isString() || !records.isArray())
        return nullptr;

    auto *cluster = new MeshCluster(nullptr, false, QStringLiteral("motionitem"));
    cluster->fromJson(item, false);
    auto *object = new MotionRecordObject(Utils::textToUuid(uuidValue), cluster, nullptr);

    static const char *const keys[] = {"time", "x", "y", "z", "p", "t", "r"};
    for (const QJsonValue &element : records.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject record = element.toObject();
        qint32 values[7];
        bool complete = true;
        for (int i = 0; i < 7 && complete; ++i) {
            const QJsonValue value = record.value(QLatin1String(keys[i]));
            complete = value.isDouble();
            values[i] = readInt(value);
        }
        if (complete)
            object->addRecord(values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
    }
    return object;
}

void MotionRecordObject::addRecord(qint64 time, qint32 x, qint32 y, qint32 z, qint32 p, qint32 t, qint32 r)
{
    const Location location{x, y, z, p, t, r};
    const qint64 key = -time;
    // A repeat of the latest location after it changes nothing shown. (A
    // repeat of the earliest location is kept: an item returning to where
    // it started must show it.)
    if (!m_records.isEmpty() && key < m_records.firstKey()) {
        if (m_records.first() == location)
            return;
        // Files list their records in increasing time: the new latest record
        // goes in front, without a search.
        m_records.insert(m_records.constBegin(), key, location);
        return;
    }
    m_records.insert(key, location);
}

void MotionRecordObject::setTime(qint64 time)
{
    if (m_records.isEmpty())
        return;
    const qint64 latest = -m_records.firstKey();
    if (time > latest)
        time = latest;
    if (time == m_lastTime)
        return;
    m_lastTime = time;
    // The first key not below -time: the latest record at or before time.
    const auto it = m_records.lowerBound(-time);
    if (it == m_records.end())
        return;
    if (it.value() == m_location)
        return;
    m_location = it.value();
    emit newLocation(m_location[0], m_location[1], m_location[2], m_location[3], m_location[4],
                     m_location[5]);
}
