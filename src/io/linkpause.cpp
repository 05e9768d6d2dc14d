#include "io/linkpause.h"

#include <QDeadlineTimer>

void LinkPause::pause(int ms, const std::atomic_bool &running)
{
    QMutexLocker locker(&m_mutex);
    QDeadlineTimer deadline(qMax(ms, 0));
    while (running && !m_wakeRequested) {
        if (!m_condition.wait(&m_mutex, deadline))
            break;
    }
    m_wakeRequested = false;
}

void LinkPause::wake()
{
    QMutexLocker locker(&m_mutex);
    m_wakeRequested = true;
    m_condition.wakeAll();
}
