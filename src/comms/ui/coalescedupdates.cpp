/*
 * Collects changed ids until a single-shot timer calls flush, which passes them on in order.
 */
#include "comms/ui/coalescedupdates.h"

#include <QTimer>

CoalescedUpdates::CoalescedUpdates(int count, int periodMs, std::function<void(int)> update, QObject *parent)
    : QObject(parent), m_update(std::move(update)), m_dirty(count, false), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(periodMs);
    connect(m_timer, &QTimer::timeout, this, &CoalescedUpdates::flush);
}

void CoalescedUpdates::mark(int id)
{
    if (id < 0 || id >= m_dirty.size() || m_dirty.at(id))
        return;
    m_dirty[id] = true;
    m_order.append(id);
    // Later marks don't restart the timer, so a steady stream can't postpone the round.
    if (!m_timer->isActive())
        m_timer->start();
}

void CoalescedUpdates::flush()
{
    m_timer->stop();
    // Working on a copy lets m_update mark ids again: they join a new round.
    const QVector<int> order = m_order;
    m_order.clear();
    for (int id : order) {
        m_dirty[id] = false;
        m_update(id);
    }
}
