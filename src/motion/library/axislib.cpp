#include "motion/library/axislib.h"

#include "motion/library/curvelib.h"

#include <cmath>

AxisLib::AxisLib(int axisType, QObject *parent)
    : QObject(parent), m_axisType(axisType), m_curveLib(new CurveLib(this))
{
}

AxisLib::~AxisLib() = default;

QVariant AxisLib::getSetting(int index) const
{
    if (index == 0)
        return m_active;
    if (index > 0 && index < SettingCount)
        return m_numbers[index];
    return QVariant();
}

bool AxisLib::setSetting(int index, const QVariant &value)
{
    if (index == 0) {
        m_active = value.toBool();
        return true;
    }
    if (index < 0 || index >= SettingCount)
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    m_numbers[index] = number;
    return true;
}
