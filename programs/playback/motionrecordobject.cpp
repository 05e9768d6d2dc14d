#include "motionrecordobject.h"

#include "core/utils.h"
#include "motion/meshcluster.h"

MotionRecordObject::MotionRecordObject(const QUuid &uuid, MeshCluster *meshCluster, QObject *parent)
    : QObject(parent), m_uuid(uuid), m_meshCluster(meshCluster)
{
    if (m_meshCluster)
        m_meshCluster->setParent(this);
}

MotionRecordObject *MotionRecordObject::fromJson(const QJsonObject &item)
{
    MotionRecordReader::Item read;
    if (!MotionRecordReader::itemFromJson(item, &read))
        return nullptr;
    return fromItem(read);
}

MotionRecordObject *MotionRecordObject::fromItem(const MotionRecordReader::Item &item)
{
    auto *cluster = new MeshCluster(nullptr, false, QStringLiteral("motionitem"));
    cluster->fromJson(QJsonObject{{QStringLiteral("meshobject"), item.meshObjects}}, false);
    auto *object = new MotionRecordObject(Utils::textToUuid(item.uuidText), cluster, nullptr);
    for (const MotionRecordReader::Record &r : item.records)
        object->addRecord(r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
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
