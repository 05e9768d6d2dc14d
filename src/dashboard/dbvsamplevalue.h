#pragma once

#include <QtGlobal>

// A number of one of seven kinds in a fixed-width record: 32 raw value bits
// and a 32-bit type tag that says how they read. As one 64-bit word (what
// the indicators hand over, IndicatorDataStore::taggedValue) the raw bits
// are the low half and the tag the high half.
class DbvSampleValue
{
public:
    enum Type : quint32 {
        Int8 = 0,   // low 8 bits, signed
        UInt8 = 1,  // low 8 bits, unsigned
        Int16 = 2,  // low 16 bits, signed
        UInt16 = 3, // low 16 bits, unsigned
        Int32 = 4,  // all 32 bits, signed
        UInt32 = 5, // all 32 bits, unsigned
        Float = 6,  // all 32 bits, IEEE-754 single precision
        // Any tag above Float: no valid value.
    };

    // Raw 0 of kind Int8 (the all-zero record).
    constexpr DbvSampleValue() = default;
    constexpr DbvSampleValue(quint32 raw, quint32 type) : m_raw(raw), m_type(type) {}

    static DbvSampleValue fromInt32(qint32 value) { return DbvSampleValue(quint32(value), Int32); }
    static DbvSampleValue fromFloat(float value);
    // Raw bits low, tag high.
    static DbvSampleValue fromTagged(quint64 word)
    {
        return DbvSampleValue(quint32(word), quint32(word >> 32));
    }
    quint64 tagged() const { return (quint64(m_type) << 32) | m_raw; }

    quint32 raw() const { return m_raw; }
    quint32 type() const { return m_type; }
    bool isValid() const { return m_type <= Float; }
    // The value read by its tag; NaN for a tag above Float.
    double toDouble() const;

    bool operator==(const DbvSampleValue &other) const
    {
        return m_raw == other.m_raw && m_type == other.m_type;
    }
    bool operator!=(const DbvSampleValue &other) const { return !(*this == other); }

private:
    quint32 m_raw = 0;
    quint32 m_type = Int8;
};

// The name the data manager's side uses for the same type.
using DbvValue = DbvSampleValue;
