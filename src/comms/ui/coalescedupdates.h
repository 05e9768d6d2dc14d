#pragma once

#include <QObject>
#include <QVector>

#include <functional>

class QTimer;

// Gathers ids that changed and hands each once to an update function a
// short while later, so that a flood of queued change signals (thousands of
// channels per second) redraws each cell at most once per period.
// GUI thread only.
class CoalescedUpdates final : public QObject
{
    Q_OBJECT
public:
    // ids run from 0 to count - 1; update is called in the order of first
    // change, periodMs after the first change of a round.
    CoalescedUpdates(int count, int periodMs, std::function<void(int)> update, QObject *parent);

    // Marks id (ignored outside the range) and starts the round.
    void mark(int id);
    // Runs the waiting updates now.
    void flush();

private:
    std::function<void(int)> m_update;
    QVector<bool> m_dirty;
    QVector<int> m_order;
    QTimer *m_timer;
};
