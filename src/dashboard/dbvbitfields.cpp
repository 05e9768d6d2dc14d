#include "dashboard/dbvbitfields.h"

DbvBitfields::DbvBitfields()
{
    for (int bit = 0; bit < BitCount; ++bit) {
        m_enabled.append(true);
        m_names.append(QStringLiteral("#Bit %1").arg(bit, 2, 10, QLatin1Char('0')));
    }
}

void DbvBitfields::setBitEnabled(int bit, bool enabled)
{
    if (bit < 0 || bit >= BitCount)
        return;
    m_enabled[bit] = enabled;
    m_modified = true;
}

void DbvBitfields::setBitName(int bit, const QString &name)
{
    if (bit < 0 || bit >= BitCount)
        return;
    m_names[bit] = name;
    m_modified = true;
}
