/*
 * Converts blocks of signed integer samples to 32-bit floats and back. Two templates hold the
 * loops, one for each direction, and the two public functions pick the integer type and the scale
 * from the format's sample size alone; its sample type, byte order and channel count are not
 * looked at. No state is kept between calls.
 */
#include "comms/intercom/audiosampleformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Nothing is clamped in this direction: a 16-bit sample of -32768 divided by 32767 comes out at
// about -1.00003.
template <typename Int> QByteArray sampleFormatToFloat(const QByteArray &data, float divisor)
{
    const int count = data.size() / static_cast<int>(sizeof(Int));
    QByteArray out(count * 4, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        Int s;
        std::memcpy(&s, data.constData() + i * sizeof(Int), sizeof(Int));
        const float x = static_cast<float>(s) / divisor;
        std::memcpy(out.data() + i * 4, &x, 4);
    }
    return out;
}

template <typename Int> QByteArray sampleFormatFromFloat(const QByteArray &data, float scale)
{
    const int count = data.size() / 4;
    QByteArray out(count * static_cast<int>(sizeof(Int)), Qt::Uninitialized);
    const double lowest = std::numeric_limits<Int>::min();
    const double highest = std::numeric_limits<Int>::max();
    for (int i = 0; i < count; ++i) {
        float x;
        std::memcpy(&x, data.constData() + i * 4, 4);
        // Scaled in single precision as the block's samples are; compared
        // in double so that 2^31 is seen as out of range.
        double v = std::trunc(static_cast<double>(x * scale));
        // NaN fails both range comparisons below and would reach the integer cast, whose result is
        // then undefined, so it becomes silence.
        if (std::isnan(v))
            v = 0.0;
        // Limited before the cast, since casting an out-of-range value is undefined. At 16 bits,
        // 1.5 scales to 49150.5, is truncated to 49150 and is stored as 32767.
        const Int s = static_cast<Int>(v < lowest ? lowest : (v > highest ? highest : v));
        std::memcpy(out.data() + i * sizeof(Int), &s, sizeof(Int));
    }
    return out;
}

} // namespace

QByteArray convertToFloat(QByteArray data, QAudioFormat format)
{
    switch (format.sampleSize()) {
    case 8:
        return sampleFormatToFloat<int8_t>(data, 127.0f);
    case 16:
        return sampleFormatToFloat<int16_t>(data, 32767.0f);
    case 32:
        return sampleFormatToFloat<int32_t>(data, 2147483648.0f);
    default:
        return QByteArray();
    }
}

QByteArray convertFromFloat(QByteArray data, QAudioFormat format)
{
    switch (format.sampleSize()) {
    case 8:
        return sampleFormatFromFloat<int8_t>(data, 127.0f);
    case 16:
        return sampleFormatFromFloat<int16_t>(data, 32767.0f);
    case 32:
        return sampleFormatFromFloat<int32_t>(data, 2147483648.0f);
    default:
        return QByteArray();
    }
}
