#pragma once

// The wagon server side of the wagon benchmarks' in-process responders: an
// independent frame writer and reader (length, payload and CRC-32 of both,
// big-endian; no code of the client library) and the calling thread's CPU
// time.

#include <QByteArray>
#include <QtEndian>

#include <google/protobuf/message.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace WagonBench {

inline quint32 crc32Of(const char *data, std::size_t size)
{
    static const std::vector<quint32> table = [] {
        std::vector<quint32> t(256);
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// One record in one frame: length, payload and CRC-32 of both, big-endian.
inline QByteArray frameOf(const google::protobuf::Message &message)
{
    const std::string payload = message.SerializeAsString();
    QByteArray frame(int(payload.size()) + 8, '\0');
    qToBigEndian(quint32(payload.size()), frame.data());
    std::memcpy(frame.data() + 4, payload.data(), payload.size());
    qToBigEndian(crc32Of(frame.constData(), payload.size() + 4), frame.data() + 4 + payload.size());
    return frame;
}

// The records of one frame, unchecked beyond their lengths.
inline std::vector<QByteArray> recordsOf(const QByteArray &data)
{
    std::vector<QByteArray> out;
    int position = 0;
    const int end = data.size() - 4;
    while (position + 4 <= end) {
        const int length = int(qFromBigEndian<quint32>(data.constData() + position));
        if (length < 0 || position + 4 + length > end)
            break;
        out.push_back(data.mid(position + 4, length));
        position += 4 + length;
    }
    return out;
}

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace WagonBench
