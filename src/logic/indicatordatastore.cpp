/*
 * Holds the one factory of the process and makes stores with it; an explicit choice, null
 * included, beats a default in whichever order the two are set.
 */
#include "logic/indicatordatastore.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
// Guards both values below.
QBasicMutex g_lock;
IndicatorDataStore::Factory g_factory = nullptr;
bool g_chosen = false; // set by setFactory: the default no longer applies
} // namespace

void IndicatorDataStore::setFactory(Factory factory)
{
    QMutexLocker locker(&g_lock);
    g_factory = factory;
    g_chosen = true;
}

void IndicatorDataStore::setDefaultFactory(Factory factory)
{
    QMutexLocker locker(&g_lock);
    if (!g_chosen)
        g_factory = factory;
}

QSharedPointer<IndicatorDataStore> IndicatorDataStore::create()
{
    Factory factory = nullptr;
    {
        // The lock ends before the factory runs, so a factory may call these functions without
        // deadlock.
        QMutexLocker locker(&g_lock);
        factory = g_factory;
    }
    return factory ? factory() : QSharedPointer<IndicatorDataStore>();
}
