/*
 * Turns a protobuf message into a wire frame and splits received data back into records. A sent
 * frame is a big-endian 32-bit length, the payload and a big-endian checksum over both. Received
 * data may hold several length-prefixed records in a row under one closing checksum; each goes to
 * the handler as raw bytes, still to be parsed.
 */
#include "wagon/dkserverconnection.h"

#include "wagon/crc32.h"
#include "wagon/wagontraces.h"

// The frame codec of the connection: const members, no state.

#include <google/protobuf/message.h>

#include <QDebug>
#include <QtEndian>

#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the wagon codec is built for little-endian hosts");

namespace KX {

std::string DKServerConnection::encodeMessage(const google::protobuf::Message &message) const
{
    const std::string payload = message.SerializeAsString();
    if (payload.empty())
        return {};
    // A payload of 10 bytes gives a frame of 18, with the checksum at offset 14.
    std::string frame(4 + payload.size() + 4, '\0');
    qToBigEndian(quint32(payload.size()), &frame[0]);
    std::memcpy(&frame[4], payload.data(), payload.size());
    Crc32 crc;
    crc.initInstance(0);
    crc.pushData(0, frame.data(), int(4 + payload.size()));
    qToBigEndian(crc.releaseInstance(0), &frame[4 + payload.size()]);
    return frame;
}

bool DKServerConnection::decodeMessages(const QByteArray &data, const RecordHandler &handler) const
{
    const qint64 size = data.size();
    if (size < 8)
        return false;
    const char *bytes = data.constData();
    const qint64 firstLength = qFromBigEndian<quint32>(bytes);
    if (size < firstLength + 8)
        return false;

    const qint64 end = size - 4;
    const quint32 sent = qFromBigEndian<quint32>(bytes + end);
    Crc32 crc;
    crc.initInstance(0);
    // A frame always fits an int here: QByteArray sizes are ints.
    crc.pushData(0, bytes, int(end));
    if (crc.releaseInstance(0) != sent) {
        qCDebug(lcWagon) << "Error decoding response: invalid checksum for message with length" << firstLength
                         << "!";
        return false;
    }

    // Records of 3 and 5 bytes make 20 bytes of data: end is 16 and position goes 0, 7, 16. Each
    // record is checked only when reached, so earlier ones have been handed over when a later one
    // fails.
    qint64 position = 0;
    while (position + 4 <= end) {
        const qint64 length = qFromBigEndian<quint32>(bytes + position);
        if (position + 4 + length > end) {
            qCDebug(lcWagon) << "Error decoding response: message size bigger than data left!";
            return false;
        }
        if (handler)
            handler(QByteArray(bytes + position + 4, int(length)));
        position += 4 + length;
    }
    return true;
}

quint32 DKServerConnection::castToUint32(const QByteArray &data) const
{
    // Missing bytes stay zero and bytes past the fourth are ignored: 01 02 gives 513.
    quint32 value = 0;
    std::memcpy(&value, data.constData(), std::size_t(qMin(data.size(), int(sizeof value))));
    return value;
}

bool DKServerConnection::isLittleEndian() const
{
    return true;
}

} // namespace KX
