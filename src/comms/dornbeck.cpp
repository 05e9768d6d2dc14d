#include "comms/dornbeck.h"

#include <QtEndian>

#include <cmath>

namespace {

constexpr uchar StartMarker = 2;
constexpr uchar EndMarker = 13;

// mrad (or mrad/s) to whole cdeg (cdeg/s), truncated toward zero.
float milliradiansToCdeg(qint32 value)
{
    return float(std::trunc(double(value) * 18.0 / M_PI));
}

} // namespace

Dornbeck::Dornbeck(QObject *parent) : QObject(parent) {}

Dornbeck::~Dornbeck()
{
    qDeleteAll(m_trackers);
}

MediaClient::TrackerData *Dornbeck::record(int id, QList<int> *updated)
{
    MediaClient::TrackerData *data = m_trackers.value(id);
    if (!data) {
        data = new MediaClient::TrackerData;
        m_trackers.insert(id, data);
    }
    if (!updated->contains(id))
        updated->append(id);
    return data;
}

QList<int> Dornbeck::readPacket(const QByteArray &datagram)
{
    QList<int> updated;
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    const int size = datagram.size();
    if (size % HeadingRecordSize == 0) {
        for (int offset = 0; offset < size; offset += HeadingRecordSize) {
            const uchar *r = bytes + offset;
            if (r[0] != StartMarker || r[HeadingRecordSize - 1] != EndMarker)
                continue;
            MediaClient::TrackerData *data = record(r[1], &updated);
            data->x = float(qFromLittleEndian<qint32>(r + 2));
            data->y = float(qFromLittleEndian<qint32>(r + 6));
            data->r = milliradiansToCdeg(qFromLittleEndian<qint32>(r + 10));
            data->speedX = float(qFromLittleEndian<qint16>(r + 14));
            data->speedY = float(qFromLittleEndian<qint16>(r + 16));
            data->speedR = milliradiansToCdeg(qFromLittleEndian<qint16>(r + 18));
        }
    } else if (size % HeightRecordSize == 0) {
        for (int offset = 0; offset < size; offset += HeightRecordSize) {
            const uchar *r = bytes + offset;
            if (r[0] != StartMarker || r[HeightRecordSize - 1] != EndMarker)
                continue;
            MediaClient::TrackerData *data = record(r[1], &updated);
            data->x = float(qFromLittleEndian<qint32>(r + 2));
            data->y = float(qFromLittleEndian<qint32>(r + 6));
            data->z = float(qFromLittleEndian<qint32>(r + 10));
        }
    }
    return updated;
}
