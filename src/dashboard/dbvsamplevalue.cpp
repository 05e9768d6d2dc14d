/*
 * Converts between a number and its 32 raw bits, with the type tag choosing how the bits are read.
 */
#include "dashboard/dbvsamplevalue.h"

#include <QtNumeric>

#include <cstring>
#include <limits>

DbvSampleValue DbvSampleValue::fromFloat(float value)
{
    quint32 raw = 0;
    static_assert(sizeof(raw) == sizeof(value), "float is 32 bits");
    // Copies the bit pattern, where a cast would convert the number: 1.0f is stored as 0x3F800000.
    std::memcpy(&raw, &value, sizeof(raw));
    return DbvSampleValue(raw, Float);
}

double DbvSampleValue::toDouble() const
{
    switch (m_type) {
    case Int8:
        // Narrowing comes before the sign is applied: raw 0xFF gives -1 here but 255 as UInt8.
        return qint8(quint8(m_raw));
    case UInt8:
        return quint8(m_raw);
    case Int16:
        return qint16(quint16(m_raw));
    case UInt16:
        return quint16(m_raw);
    case Int32:
        return qint32(m_raw);
    case UInt32:
        return m_raw;
    case Float: {
        float value = 0;
        std::memcpy(&value, &m_raw, sizeof(value));
        return value;
    }
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}
