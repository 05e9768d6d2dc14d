#include "motion/engine.h"

Engine::Engine(bool clientMode, Items *items, TimerEngine *timerEngine, QObject *parent) : QThread(parent)
{
    Q_UNUSED(clientMode)
    Q_UNUSED(items)
    Q_UNUSED(timerEngine)
}
