/*
 * Keeps three maps in step under the same value keys, with the active flag deciding whether a
 * state's text and colour are given out.
 */
#include "dashboard/dbvstates.h"

void DbvStates::setState(bool active, qint64 value, const QString &text, const DbvColorSetting &setting)
{
    m_colors.insert(value, setting);
    m_texts.insert(value, text);
    m_active.insert(value, active);
    m_modified = true;
}

void DbvStates::clear()
{
    m_colors.clear();
    m_texts.clear();
    m_active.clear();
    m_modified = true;
}

QString DbvStates::stateText(qint64 value) const
{
    return m_active.value(value, false) ? m_texts.value(value) : QString();
}

DbvColorSetting DbvStates::stateColor(qint64 value, bool *found) const
{
    // An unknown value counts as inactive, so both cases return the default setting.
    const bool active = m_active.value(value, false);
    if (found)
        *found = active;
    return active ? m_colors.value(value, DbvColorSetting()) : DbvColorSetting();
}
