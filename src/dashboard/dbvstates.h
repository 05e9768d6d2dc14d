#pragma once

#include "dashboard/dbvcolorsetting.h"

#include <QMap>
#include <QString>

// Discrete states of a displayed value: per whole-number value an active
// flag, a text and a colour setting. The colour map's keys are the states
// that exist.
//
// Thread: GUI thread only.
class DbvStates
{
public:
    QMap<qint64, DbvColorSetting> colors() const { return m_colors; }
    QMap<qint64, QString> texts() const { return m_texts; }
    QMap<qint64, bool> activeFlags() const { return m_active; }

    // Replaces the value's entries in the three maps; marks modified.
    void setState(bool active, qint64 value, const QString &text, const DbvColorSetting &setting);
    // Empties the three maps; marks modified.
    void clear();

    bool hasStates() const { return !m_colors.isEmpty(); }
    // The value's text when it is active, else empty.
    QString stateText(qint64 value) const;
    // For an active value: found true and its setting (the start setting
    // when it has none); otherwise the start setting and found false.
    DbvColorSetting stateColor(qint64 value, bool *found = nullptr) const;

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    QMap<qint64, DbvColorSetting> m_colors;
    QMap<qint64, QString> m_texts;
    QMap<qint64, bool> m_active;
    bool m_modified = false;
};
