#include "motion/engine.h"

#include "core/realtimescheduling.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/enginetickclient.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motiongate.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rounded to hundredths, halves away from zero.
double hundredths(double value)
{
    return std::round(value * 100) / 100;
}

} // namespace

std::atomic_int Engine::s_startDelay{Engine::DefaultStartDelay};

void Engine::setStartDelayForTests(int ms)
{
    s_startDelay = ms == StepByHand ? StepByHand : qMax(ms, 0);
}

bool Engine::isMotionRunning() const
{
    return m_motionGate && m_motionGate->isOpen();
}

Engine::Engine(bool clientMode, Items *items, EngineTickClient *tickClient, QObject *parent)
    : QThread(parent), m_clientMode(clientMode), m_running(!clientMode), m_tickClient(tickClient)
{
    if (m_clientMode)
        return;

    const int startDelay = s_startDelay;
    if (items) {
        m_devices = items->devices();
        m_constructs = items->constructs();
        m_motionGate = items->motionGate();
        m_motionGate->setOpen(startDelay == StepByHand);
    }
    m_loadTimer = new QTimer(this);
    connect(m_loadTimer, &QTimer::timeout, this, &Engine::averageLoad);
    m_loadTimer->start(LoadAveragingPeriod);

    qCDebug(lcMotion) << "@Engine Create From working thread: " << QThread::currentThreadId();
    if (startDelay == StepByHand)
        return;
    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, [this] {
        if (m_running)
            start(QThread::TimeCriticalPriority);
    });
    m_startTimer->start(startDelay);
}

Engine::~Engine()
{
    m_running = false;
    if (m_startTimer)
        m_startTimer->stop();
    wait(); // the loop ends after its current pass
    if (m_motionGate)
        m_motionGate->setOpen(false);
    m_loadSampleCount = 0;
}

void Engine::run()
{
    qCDebug(lcMotion) << "@Engine Run From working thread: " << QThread::currentThreadId();
    // Qt's priority is not honoured by the default scheduler; ask for
    // SCHED_FIFO where the process may have it.
    // With it, the processors are kept from deep idle while the engine runs,
    // so its short sleeps end on time.
    std::unique_ptr<CpuWakeLatencyRequest> wakeLatency;
    if (RealtimeScheduling::applyToCurrentThread(RealtimeScheduling::Engine))
        wakeLatency = std::make_unique<CpuWakeLatencyRequest>();
    // A monotonic clock: a wall-clock step (time sync, daylight saving) must
    // neither stall the ticks nor bunch them up. Read in nanoseconds: with
    // whole milliseconds a tick could start up to 1 ms early or late.
    QElapsedTimer clock;
    clock.start();
    const qint64 periodNs = qint64(m_period) * 1000000;
    qint64 lastTick = clock.nsecsElapsed();
    if (m_motionGate && m_running)
        m_motionGate->setOpen(true);
    while (m_running) {
        const qint64 now = clock.nsecsElapsed();
        const qint64 delta = now - lastTick;
        if (delta < periodNs) {
            // Short sleeps: the tick starts within about 0.1 ms of its time.
            QThread::usleep(100);
            continue;
        }
        tick(int(qMin<qint64>(delta / 1000000, std::numeric_limits<int>::max())));
        lastTick = now;
        QThread::usleep(100);
    }
    if (m_motionGate)
        m_motionGate->setOpen(false);
    qCDebug(lcMotion) << "@Engine Bye";
}

void Engine::tick(int elapsedMs)
{
    if (m_clientMode)
        return;
    const qint64 startNs = monotonicNs();

    if (elapsedMs >= m_period * 1.2)
        qCDebug(lcMotion, "Jumped Time: %d", elapsedMs);

    qint64 universal = m_universalTime + m_period;
    if (universal > OneDay)
        universal = 0;

    bool anyActive = false;
    {
        // Read in place under the mutex (qAsConst: no detach, no sharing).
        PriorityMutexLocker locker(&m_mutex);
        if (m_devices) {
            for (Device *device : qAsConst(*m_devices)) {
                if (device && device->status() == Utils::StatusActive) {
                    anyActive = true;
                    break;
                }
            }
        }
        if (!anyActive && m_constructs) {
            for (Construct *construct : qAsConst(*m_constructs)) {
                if (!construct)
                    continue;
                const QList<Axis *> axes = construct->axes();
                for (Axis *axis : axes) {
                    if (axis && axis->statusLevel() == Utils::StatusActive) {
                        anyActive = true;
                        break;
                    }
                }
                if (anyActive)
                    break;
            }
        }
    }
    if (!anyActive)
        universal = 0;
    m_universalTime = universal;

    // The show timer runs outside the mutex: it may route commands that take it.
    if (m_tickClient)
        m_tickClient->engineTick(m_period);

    {
        PriorityMutexLocker locker(&m_mutex);
        // Copies taken now, element by element (see the member lifetime rule).
        m_walkDevices.clear();
        m_walkConstructs.clear();
        if (m_devices) {
            for (Device *device : qAsConst(*m_devices))
                m_walkDevices.append(device);
        }
        if (m_constructs) {
            for (Construct *construct : qAsConst(*m_constructs))
                m_walkConstructs.append(construct);
        }
        const QVector<Device *> &devices = m_walkDevices;
        const QVector<Construct *> &constructs = m_walkConstructs;
        for (Device *device : devices) {
            if (!device)
                continue;
            device->setEnginePeriod(m_period);
            device->updateUniversalTime(universal);
        }
        for (Construct *construct : constructs) {
            if (!construct)
                continue;
            // The seven axes never change after construction: read in place.
            for (int type = Axis::X; type <= Axis::Circuit; ++type) {
                Axis *axis = construct->getAxis(type);
                if (!axis)
                    continue;
                axis->stepSimulation(m_period);
                axis->updateUniversalTime(universal);
            }
            const QList<Link *> links = construct->links();
            for (Link *link : links) {
                if (!link)
                    continue;
                construct->updateLinkAnchor(link);
                construct->updateLinkEndPoint(link);
                link->update(m_period);
            }
        }
        for (Device *device : devices) {
            if (device)
                device->stepSimulationDeferred(m_period);
        }
    }
    // One wake-up of the show's thread per tick for all simulator reports.
    if (!m_deliveryPosted.exchange(true))
        QMetaObject::invokeMethod(this, &Engine::deliverSimulatorStatus, Qt::QueuedConnection);

    const qint64 workNs = monotonicNs() - startNs;
    const double x = hundredths(double(workNs) / (double(m_period) * 1000000.0));
    m_busy = (anyActive && x < 0.01) ? 0.01 : qMin(x, 1.0);
    if (m_tickObserver)
        m_tickObserver(startNs, workNs);
}

void Engine::deliverSimulatorStatus()
{
    m_deliveryPosted = false;
    // The lists change only on this thread, so they are read here without
    // the engine mutex; by index and without a copy, since sharing their
    // data would make the next non-const access detach them outside the
    // mutex. A receiver may add or remove members meanwhile: the bounds are
    // read anew, and a member skipped gets its status at the next tick.
    if (m_devices) {
        const QList<Device *> &devices = *m_devices;
        for (int i = 0; i < devices.size(); ++i) {
            if (Device *device = devices.at(i))
                device->deliverSimulatorStatus();
        }
    }
    if (m_constructs) {
        const QList<Construct *> &constructs = *m_constructs;
        for (int i = 0; i < constructs.size(); ++i) {
            if (Construct *construct = constructs.at(i))
                construct->deliverSimulatorStatus();
        }
    }
}

void Engine::averageLoad()
{
    if (m_loadSampleCount == 4) {
        for (int i = 1; i < 4; ++i)
            m_loadSamples[i - 1] = m_loadSamples[i];
        m_loadSampleCount = 3;
    }
    m_loadSamples[m_loadSampleCount++] = m_busy;
    double sum = 0;
    for (int i = 0; i < m_loadSampleCount; ++i)
        sum += m_loadSamples[i];
    const double average = hundredths(sum / m_loadSampleCount);
    // Compared in whole hundredths: "moved by 0.01 or more" without the
    // binary fractions of 0.01 getting in the way.
    if (std::llround(m_busyAverage * 100) != std::llround(average * 100)) {
        m_busyAverage = average;
        m_statusChanged = true;
    }
}

QJsonObject Engine::statusToJson(bool all)
{
    if (!m_statusChanged && !all)
        return QJsonObject();
    if (!all)
        m_statusChanged = false;
    return QJsonObject{{QStringLiteral("busy-avg"), m_busyAverage}};
}

void Engine::statusFromJson(const QJsonObject &status)
{
    const QJsonValue value = status.value(QStringLiteral("busy-avg"));
    if (!value.isDouble())
        return;
    const double busyAvg = value.toDouble();
    if (!std::isfinite(busyAvg)) {
        qCWarning(lcMotion) << "@Engine ignores a \"busy-avg\" that is not a finite number";
        return;
    }
    bool changed = false;
    Utils::setIfChanged(busyAvg, m_busyAverage, changed);
    if (changed)
        emit statusUpdate(this);
}
