/*
 * Compares a given state with the remembered one under a mutex, so when several threads give the
 * same new state, one gets true.
 */
#include "core/conditionreporter.h"

#include <QMutexLocker>

bool ConditionReporter::changed(const QString &state)
{
    QMutexLocker lock(&m_mutex);
    // m_holds is tested too, so an empty state still counts as new after clear().
    if (m_holds && m_state == state)
        return false;
    m_state = state;
    m_holds = true;
    return true;
}

bool ConditionReporter::clear()
{
    QMutexLocker lock(&m_mutex);
    const bool held = m_holds;
    m_holds = false;
    m_state.clear();
    return held;
}

bool ConditionReporter::holds() const
{
    QMutexLocker lock(&m_mutex);
    return m_holds;
}

QString ConditionReporter::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}
