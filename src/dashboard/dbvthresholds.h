#pragma once

#include "dashboard/dbvcolorsetting.h"

#include <QMap>

// Low and high threshold colours of a displayed value. A value strictly
// below a low threshold or strictly above a high one takes its colour
// setting; low thresholds take precedence; equality is not beyond.
//
// Thread: GUI thread only.
class DbvThresholds
{
public:
    QMap<double, DbvColorSetting> lowMapping() const { return m_low; }
    QMap<double, DbvColorSetting> highMapping() const { return m_high; }

    // Replace any entry of that value; mark modified.
    void addLowThreshold(double value, const DbvColorSetting &setting);
    void addHighThreshold(double value, const DbvColorSetting &setting);
    // How many entries went; marks modified even when none did.
    int removeLowThreshold(double value);
    int removeHighThreshold(double value);
    // Clearing the high map marks modified; clearing the low map does not
    // (the readers clear both, one after the other).
    void clearLowMapping() { m_low.clear(); }
    void clearHighMapping();

    bool hasThresholds() const { return !m_low.isEmpty() || !m_high.isEmpty(); }
    // The setting of the smallest low threshold above value, else that of
    // the largest high threshold below it, else a new setting with found
    // false. NaN matches nothing. found may be null.
    DbvColorSetting thresholdColor(double value, bool *found = nullptr) const;

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    QMap<double, DbvColorSetting> m_high;
    QMap<double, DbvColorSetting> m_low;
    bool m_modified = false;
};
