#pragma once

#include "core/prioritymutex.h"

#include <QJsonObject>
#include <QList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

class Construct;
class Device;
class Items;
class MotionGate;
class QTimer;
class EngineTickClient;

// The motion clock of the back end: a thread of its own (time-critical
// priority) that every 20 ms steps the show timer, hands the universal time
// to the universal-time motions of devices and axes, steps the links of the
// constructs and every simulator, measures the share of the period its work
// took and publishes the smoothed load as "busy-avg".
//
// The back-end engine starts its thread 5 s after construction (see
// setStartDelayForTests). A mirror's engine (clientMode true) never starts;
// it only carries the "busy-avg" received through the status transfer.
//
// Motion gate: the back-end engine closes its items' MotionGate when it is
// built and holds it open only while its thread runs the tick loop (from the
// first pass to the last), so no motion is accepted before the start delay
// has passed nor after the loop has ended; a request made meanwhile is
// refused, never kept for later. Stops do not pass the gate.
//
// Engine mutex (non-recursive): held by the engine while it reads the status
// levels and while it copies and walks the device and construct lists, the
// axes and the links of each construct; taken by the show document around
// clearing, loading and "items" commands. Nothing called under it may take it
// again; the devices' own motion locks are taken under it, never the other
// way round. It inherits priorities (PriorityMutex): while the engine waits
// for it, a holder of normal priority (the show's thread, the tracking
// sender where it has no real-time priority) runs at the engine's priority
// until it unlocks, instead of keeping the tick waiting while other work
// preempts it.
//
// Member lifetime rule. A tick copies each list under the engine mutex and
// walks the copy within the same hold, so it never reaches a member that
// left its list before the tick. The copy is made element by element into
// the engine's own buffers, never by sharing the list's data: a shared list
// would be detached (written) by the next non-const access on the show's
// thread, outside the mutex, while a tick copies it. Therefore every list
// the engine walks (the items' devices and constructs, each construct's axes
// and links) is changed only under the engine mutex, and a member is
// deleted only after it has left its list (deferred deletion from its
// owner's thread, or after the mutex was released). The show document
// deletes the engine before the items.
//
// Threads: tick() and run() on the engine thread (tests call tick() on
// their own); the load averaging timer, statusToJson and statusFromJson on
// the thread that built the engine. busy and the universal time are atomics
// shared by the two.
class Engine final : public QThread
{
    Q_OBJECT
public:
    static constexpr int DefaultPeriod = 20;        // ms
    static constexpr qint64 OneDay = 86400000;      // ms; the universal time wraps past it
    static constexpr int DefaultStartDelay = 5000;  // ms after construction
    static constexpr int LoadAveragingPeriod = 500; // ms

    // Called on the engine thread after each tick: the monotonic time the
    // tick started and the nanoseconds its work took. Diagnostics and
    // benchmarks only; set it before the thread starts.
    using TickObserver = std::function<void(qint64 startNs, qint64 workNs)>;

    Engine(bool clientMode, Items *items, EngineTickClient *tickClient, QObject *parent);
    // Returns only after the thread has stopped.
    ~Engine() override;

    // A start delay for tests that step the engine by hand: the thread never
    // starts and the motion gate is open from construction until destruction.
    static constexpr int StepByHand = -1;

    // The delay before the back-end engine starts its thread (5000 ms), or
    // StepByHand; applies to engines built afterwards. Tests and the server
    // program's test seam only.
    static void setStartDelayForTests(int ms);

    // True while the thread runs the tick loop (or, with StepByHand, from
    // construction on): the state of the motion gate. Any thread.
    bool isMotionRunning() const;

    PriorityMutex *mutex() { return &m_mutex; }
    int period() const { return m_period; }
    bool isClientMode() const { return m_clientMode; }

    // One tick, as the run loop makes it once at least a period has passed;
    // elapsedMs is the time since the start of the previous tick (the period
    // when on time; from 1.2 periods on the tick is reported as late). The
    // universal time advances by one period whatever elapsedMs is. Does
    // nothing on a mirror.
    void tick(int elapsedMs);

    // Load of the last tick: the share of the period its work took, in
    // hundredths, 0.01 at least while something is Active, 1 at most.
    double busy() const { return m_busy; }
    // The smoothed load, published as "busy-avg". Building thread.
    double busyAvg() const { return m_busyAverage; }
    // The universal millisecond count of the last tick.
    qint64 universalTime() const { return m_universalTime; }

    void setTickObserver(TickObserver observer) { m_tickObserver = std::move(observer); }

    // {"busy-avg": value} when it changed since the last call with all
    // false (which clears the mark), or always with all true (which leaves
    // it); otherwise {}.
    QJsonObject statusToJson(bool all);
    // Mirror: takes "busy-avg" when it is a finite number that differs in
    // the hundredths, then emits statusUpdate.
    void statusFromJson(const QJsonObject &status);

public slots:
    // Every 500 ms on the building thread: the mean of the last four loads,
    // published when it moved by a hundredth or more.
    void averageLoad();
    // Building thread, queued once per tick: hands every device and every
    // axis the status its simulator published during the tick.
    void deliverSimulatorStatus();

signals:
    void statusUpdate(Engine *engine);

protected:
    void run() override;

private:
    static std::atomic_int s_startDelay;

    PriorityMutex m_mutex;
    const bool m_clientMode;
    const int m_period = DefaultPeriod;
    std::atomic_bool m_running;
    EngineTickClient *const m_tickClient;       // not owned; may be null
    MotionGate *m_motionGate = nullptr;         // the items', not owned; null without items
    QList<Device *> *m_devices = nullptr;       // the items', not owned
    QList<Construct *> *m_constructs = nullptr; // the items', not owned
    std::atomic<double> m_busy{0};
    std::atomic<qint64> m_universalTime{0};
    TickObserver m_tickObserver; // engine thread
    // Engine thread (tick): the lists a tick walks, refilled under the
    // mutex; their capacity is kept, so a tick allocates nothing.
    QVector<Device *> m_walkDevices;
    QVector<Construct *> m_walkConstructs;
    std::atomic_bool m_deliveryPosted{false}; // a deliverSimulatorStatus is queued

    // Building thread.
    double m_busyAverage = 0;
    bool m_statusChanged = false;
    double m_loadSamples[4] = {};
    int m_loadSampleCount = 0;
    QTimer *m_loadTimer = nullptr;  // child
    QTimer *m_startTimer = nullptr; // child, single shot
};
