#include "dashboard/dbvbitfields.h"

#include <QJsonObject>

namespace {
// The flags and names of a new bit field, made once and shared by every new
// one until it changes a bit (the lists are implicitly shared).
const QList<bool> &bitfieldsDefaultFlags()
{
    static const QList<bool> flags = [] {
        QList<bool> list;
        for (int bit = 0; bit < DbvBitfields::BitCount; ++bit)
            list.append(true);
        return list;
    }();
    return flags;
}

const QStringList &bitfieldsDefaultNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (int bit = 0; bit < DbvBitfields::BitCount; ++bit)
            list.append(QStringLiteral("#Bit %1").arg(bit, 2, 10, QLatin1Char('0')));
        return list;
    }();
    return names;
}
QJsonArray bitfieldsMapping(const QList<bool> &flags, const QStringList &names)
{
    QJsonArray mapping;
    for (int bit = 0; bit < DbvBitfields::BitCount; ++bit)
        mapping.append(QJsonObject{{QStringLiteral("logic"), flags.at(bit)},
                                   {QStringLiteral("description"), names.at(bit)}});
    return mapping;
}
} // namespace

DbvBitfields::DbvBitfields() : m_enabled(bitfieldsDefaultFlags()), m_names(bitfieldsDefaultNames()) {}

void DbvBitfields::setBitEnabled(int bit, bool enabled)
{
    if (bit < 0 || bit >= BitCount)
        return;
    // An equal value leaves a list shared with the new bit field's.
    if (m_enabled.at(bit) != enabled)
        m_enabled[bit] = enabled;
    m_modified = true;
}

void DbvBitfields::setBitName(int bit, const QString &name)
{
    if (bit < 0 || bit >= BitCount)
        return;
    if (m_names.at(bit) != name)
        m_names[bit] = name;
    m_modified = true;
}

QJsonArray DbvBitfields::mappingJson() const
{
    if (m_enabled == bitfieldsDefaultFlags() && m_names == bitfieldsDefaultNames()) {
        static const QJsonArray defaults = bitfieldsMapping(bitfieldsDefaultFlags(), bitfieldsDefaultNames());
        return defaults;
    }
    return bitfieldsMapping(m_enabled, m_names);
}
