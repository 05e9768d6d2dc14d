#pragma once

#include "motionrecordreader.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QUuid>

#include <array>

class MeshCluster;

// One recorded item of a recorded motion file (".kxplay"): its uuid, its 3D
// appearance (a mesh cluster it owns) and its location records. The location
// shown at a time is the latest record at or before that time; there is no
// interpolation.
//
// Units: time in ms; x, y, z in mm; pitch, tilt, rotate in cdeg.
// Thread: GUI thread only.
class MotionRecordObject final : public QObject
{
    Q_OBJECT
public:
    // x, y, z, p, t, r.
    using Location = std::array<qint32, 6>;

    // Takes the cluster as its child.
    MotionRecordObject(const QUuid &uuid, MeshCluster *meshCluster, QObject *parent);

    // One item object of the file's "motionitems" array; null when "uuid" is
    // not a string or "records" not an array. Records without all seven
    // numbers are skipped. The new object has no parent.
    static MotionRecordObject *fromJson(const QJsonObject &item);
    // An item as the reader gives it; the new object has no parent.
    static MotionRecordObject *fromItem(const MotionRecordReader::Item &item);

    // A record that is later than every stored record and repeats the latest
    // stored location is not stored (it would show nothing new); a record
    // with a stored time replaces that record's location.
    void addRecord(qint64 time, qint32 x, qint32 y, qint32 z, qint32 p, qint32 t, qint32 r);
    // Shows the location of the latest record at or before time (clamped to
    // the latest record); before the earliest record the location stays.
    void setTime(qint64 time);

    Location location() const { return m_location; }
    QUuid uuid() const { return m_uuid; }
    MeshCluster *meshCluster() const { return m_meshCluster; }
    int recordCount() const { return m_records.size(); }
    // The stored records, keyed by the negated time.
    const QMap<qint64, Location> &records() const { return m_records; }

    // A JSON number as a 32-bit whole number: anything else (fractions,
    // values outside the 32-bit range, other types) reads as 0.
    static qint32 readInt(const QJsonValue &value) { return MotionRecordReader::readInt(value); }

signals:
    void newLocation(int x, int y, int z, int p, int t, int r);

private:
    QUuid m_uuid;
    qint64 m_lastTime = -1;
    Location m_location{};
    MeshCluster *m_meshCluster = nullptr;
    // Keyed by the negated time (computed in 64 bits): the first entry is
    // the latest record, the last entry the earliest.
    QMap<qint64, Location> m_records;
};
