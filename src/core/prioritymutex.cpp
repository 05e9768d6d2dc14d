/*
 * Creates and destroys the pthread mutex behind PriorityMutex, asking for priority inheritance
 * first and falling back to a mutex with default attributes when either step of that request
 * fails.
 */
#include "core/prioritymutex.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <atomic>

namespace {

std::atomic_bool s_fallbackLogged{false};

} // namespace

PriorityMutex::PriorityMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    int error = pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (error == 0)
        error = pthread_mutex_init(&m_mutex, &attributes);
    m_inheritsPriority = error == 0;
    pthread_mutexattr_destroy(&attributes);
    if (m_inheritsPriority)
        return;
    // Reached only when the protocol or the first initialisation failed, so m_mutex is not
    // initialised twice.
    pthread_mutex_init(&m_mutex, nullptr);
    if (!s_fallbackLogged.exchange(true))
        qCWarning(lcCore).noquote() << "@PriorityMutex priority inheritance not available:"
                                    << qt_error_string(error)
                                    << "- real-time threads may wait behind preempted threads";
}

PriorityMutex::~PriorityMutex()
{
    pthread_mutex_destroy(&m_mutex);
}
