/*
 * Keeps two sorted maps of colour settings and picks the one for a value by walking inwards from
 * the outermost match, low thresholds first.
 */
#include "dashboard/dbvthresholds.h"

void DbvThresholds::addLowThreshold(double value, const DbvColorSetting &setting)
{
    m_low.remove(value);
    m_low.insert(value, setting);
    m_modified = true;
}

void DbvThresholds::addHighThreshold(double value, const DbvColorSetting &setting)
{
    m_high.remove(value);
    m_high.insert(value, setting);
    m_modified = true;
}

int DbvThresholds::removeLowThreshold(double value)
{
    m_modified = true;
    return m_low.remove(value);
}

int DbvThresholds::removeHighThreshold(double value)
{
    m_modified = true;
    return m_high.remove(value);
}

void DbvThresholds::clearHighMapping()
{
    m_high.clear();
    m_modified = true;
}

DbvColorSetting DbvThresholds::thresholdColor(double value, bool *found) const
{
    DbvColorSetting result;
    bool matched = false;
    // Largest low key downwards while the value lies below it.
    for (auto it = m_low.constEnd(); it != m_low.constBegin();) {
        --it;
        // With lows 10 and 20, value 15 matches 20 and stops at 10, while 5 passes both and ends
        // with the setting of 10. The negated test also stops at once for NaN.
        if (!(value < it.key()))
            break;
        result = it.value();
        matched = true;
    }
    if (!matched) {
        // Smallest high key upwards while the value lies above it.
        for (auto it = m_high.constBegin(); it != m_high.constEnd(); ++it) {
            // With highs 80 and 90, value 95 ends with the setting of 90, and exactly 80 matches
            // nothing.
            if (!(value > it.key()))
                break;
            result = it.value();
            matched = true;
        }
    }
    if (found)
        *found = matched;
    return result;
}
