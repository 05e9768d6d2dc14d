/*
 * Decodes datagrams of wagon positions into tracker records. The datagram's length alone picks the
 * record layout; one shared loop then checks the markers, looks up the tracker for the id in each
 * record's second byte, and hands both to a lambda that fills in that layout's fields.
 */
#include "comms/dornbeck.h"

#include <QtEndian>

#include <cmath>

namespace {

constexpr uchar StartMarker = 2;
constexpr uchar EndMarker = 13;

// mrad (or mrad/s) to whole cdeg (cdeg/s), truncated toward zero.
float milliradiansToCdeg(qint32 value)
{
    // 1000 mrad gives 5729.58 and so 5729 cdeg, and -1000 gives -5729. The arithmetic is in double
    // so that the truncation sees the exact product.
    return float(std::trunc(double(value) * 18.0 / M_PI));
}

} // namespace

Dornbeck::Dornbeck(QObject *parent) : QObject(parent) {}

template <typename Fill>
QList<int> Dornbeck::readRecords(const QByteArray &datagram, int recordSize, Fill fill)
{
    QList<int> updated;
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    for (int offset = 0; offset + recordSize <= datagram.size(); offset += recordSize) {
        const uchar *r = bytes + offset;
        if (r[0] != StartMarker || r[recordSize - 1] != EndMarker)
            continue;
        // A null tracker skips the record, so fill can rely on a valid pointer.
        if (MediaClient::TrackerData *data = m_trackers.touch(r[1], &updated))
            fill(r, data);
    }
    return updated;
}

QList<int> Dornbeck::readPacket(const QByteArray &datagram)
{
    // This test must come first: 84 bytes is divisible by 28 and by 21 and is read as three
    // heading records.
    if (datagram.size() % HeadingRecordSize == 0) {
        return readRecords(datagram, HeadingRecordSize, [](const uchar *r, MediaClient::TrackerData *data) {
            data->x = float(qFromLittleEndian<qint32>(r + 2));
            data->y = float(qFromLittleEndian<qint32>(r + 6));
            data->r = milliradiansToCdeg(qFromLittleEndian<qint32>(r + 10));
            data->speedX = float(qFromLittleEndian<qint16>(r + 14));
            data->speedY = float(qFromLittleEndian<qint16>(r + 16));
            data->speedR = milliradiansToCdeg(qFromLittleEndian<qint16>(r + 18));
        });
    }
    if (datagram.size() % HeightRecordSize == 0) {
        return readRecords(datagram, HeightRecordSize, [](const uchar *r, MediaClient::TrackerData *data) {
            data->x = float(qFromLittleEndian<qint32>(r + 2));
            data->y = float(qFromLittleEndian<qint32>(r + 6));
            data->z = float(qFromLittleEndian<qint32>(r + 10));
        });
    }
    return QList<int>();
}
