#pragma once

#include <QMutex>
#include <QThread>

class Items;
class TimerEngine;

// The 20 ms motion engine of the back end.
// Currently holds only what the show document and the items container use.
//
// The engine mutex (non-recursive) guards the walks over the item lists; the
// show document takes it while it clears or loads the items and while it
// routes "items" commands. Nothing called under it may take it again.
class Engine final : public QThread
{
    Q_OBJECT
public:
    Engine(bool clientMode, Items *items, TimerEngine *timerEngine, QObject *parent);

    QMutex *mutex() { return &m_mutex; }

private:
    QMutex m_mutex;
};
