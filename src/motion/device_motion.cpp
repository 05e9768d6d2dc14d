// Motion operations of a device and its drive seam: moves (delayed,
// preloaded and streamed), the 50 ms move timer, universal-time motion,
// stops, reference, reset, the drive-data requests and the engine's entry
// points.
//
// Locking: see the class comment in device.h. Every function here that
// touches the motion state takes m_motionMutex, collects its log lines and
// signals in a MotionEvents and emits them after releasing the lock.
//
// Everything that reaches a drive or a simulator is finite: moves, universal
// timers and references with a value that is not a finite number (or that
// does not fit the drive's 32-bit operands) are refused where they arrive.

#include "motion/device.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/motioncontrol.h"
#include "motion/motiongate.h"
#include "motion/motionmodbus.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

const char *const DeviceMotionPrefix = "Device:";
const QString DeviceMotionKxNet = QStringLiteral("KX-NET");
// checkMoveTimers() subtracts this amount on each tick instead of measuring elapsed time, so it
// has to equal the interval m_moveTimer runs at. Otherwise delays and holds would both come out
// too long or too short.
constexpr int MoveTimerPeriod = 50; // ms
// Each preloaded move() sets the countdown back to this value. At 50 ms per tick it runs 200, 150,
// 100, 50, 0, so the fourth tick without a new set point ends the stream.
constexpr int StreamHold = 200;     // ms a streamed set point holds the drive moving
constexpr double DeviceMotionPi = 3.141592653589793;

// Numbers in log lines: fixed point, no decimals, rounded.
QString deviceMotionNum(double value)
{
    // Whole numbers (every Art-Net value, most cue values) take the integer
    // formatter, which gives the same text without the floating-point one.
    const bool negativeZero = value == 0 && std::signbit(value);
    // Negative zero is kept out because the integer cast would drop its sign. The 1e15 bound keeps
    // the cast within qint64 and also sends infinity to the formatter below; NaN gets there
    // because it never equals itself.
    if (!negativeZero && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 0);
}

// A value the drive can take as a 32-bit operand once truncated.
bool fitsDrive(double value)
{
    // The bound is 2^31 and is exclusive: 2147483647.9 passes and truncates to 2147483647, while
    // 2147483648 is refused. The test is symmetric, so -2147483648 is refused too.
    return std::isfinite(value) && std::fabs(value) < 2147483648.0;
}

// Callers must have checked the value with fitsDrive() first. The fraction is cut, not rounded, so
// the drive can receive 12 where a log line made by deviceMotionNum() shows 13 for 12.9.
qint32 operand(double value)
{
    return qint32(Utils::truncateToInt(value));
}

} // namespace

// --- drive seam --------------------------------------------------------------

Device::Drivers Device::createDefaultDrivers(Device *device)
{
    Drivers drivers;
    drivers.link = new MotionModbus(device, device->m_ip, device->m_port, 1, 20);
    drivers.simulator = new MotionControl(device->m_uuid, device);
    return drivers;
}

// Takes ownership of both objects by making the device their parent; either may be null. The
// pointers are written here without taking the motion lock, so this has to happen before other
// threads use the device.
void Device::attachDrivers(const Drivers &drivers)
{
    m_link = drivers.link;
    m_simulator = drivers.simulator;
    if (m_link) {
        m_link->setParent(this);
        // These connections use the device as receiver with the default connection type, so a
        // signal emitted on another thread is queued and handled on the device's own thread.
        connect(m_link, &MotionModbus::log, this, &Device::processLog);
        connect(m_link, &MotionModbus::procesExternalRegister, this, &Device::processMessageFromRemote);
        connect(m_link, &MotionModbus::connectionChanged, this, &Device::linkConnectionChanged);
        connect(m_link, &MotionModbus::messageReceived, this, &Device::modbusStatusUpdated);
        connect(m_link, &MotionModbus::deviceIsOffline, this, &Device::deviceIsOffline);
    }
    if (m_simulator) {
        m_simulator->setParent(this);
        m_simulator->setPeriod(10);
        // The simulator publishes while the motion lock is held (step,
        // reference, limits): the record is only stored there and delivered
        // on the device's thread later.
        m_simulator->setPublisher(
            [this](const MotionControl::Current &current) { simulatorPublished(current); });
    }
}

void Device::updateLinkHost()
{
    if (m_link)
        m_link->setHost(m_ip, m_port);
}

void Device::writeSettingsToLink(const QJsonObject &settings)
{
    if (m_link)
        m_link->sendSettings(settings);
}

void Device::stopDrivers()
{
    if (m_link)
        m_link->stopThread();
}

// The drivers are gone when this returns, but the device itself lives until the event loop deletes
// it, so a slot that calls this still returns into a valid object.
void Device::deleteDevice()
{
    releaseDrivers();
    deleteLater();
}

// Shuts down in a fixed order: stop the link thread and the timer, detach both pointers under the
// lock, then delete the objects. A second call finds null pointers and deletes nothing.
void Device::releaseDrivers()
{
    stopDrivers();
    if (m_moveTimer)
        m_moveTimer->stop();
    MotionModbus *link = nullptr;
    MotionControl *simulator = nullptr;
    {
        // The lock covers only the detaching. Waiting for the link thread while holding it would
        // block everyone else who needs the motion state.
        PriorityMutexLocker locker(&m_motionMutex);
        link = m_link;
        simulator = m_simulator;
        // Functions that test these pointers under the lock skip the drive from here on, instead
        // of reaching an object that is about to be deleted.
        m_link = nullptr;
        m_simulator = nullptr;
        m_holdTime = m_moveDelay = 0;
        m_universalActive = false;
    }
    delete link; // waits for the link thread to end
    delete simulator;
}

// --- driver, small accessors -------------------------------------------------

QUuid Device::driverUuid() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_driverUuid;
}

// Clears the driver only if the caller names the current one, so a late release from a former
// driver cannot take the device from its successor. A null id is ignored.
void Device::releaseDriver(const QUuid &driver)
{
    {
        PriorityMutexLocker locker(&m_motionMutex);
        if (driver.isNull() || driver != m_driverUuid)
            return;
        m_driverUuid = QUuid();
    }
    emit driverUuidChanged(this);
}

// Replaces the driver without applying the driver rule of move(); a null id frees the device.
// Setting the same id again emits nothing.
void Device::setDriverUuid(const QUuid &uuid)
{
    {
        PriorityMutexLocker locker(&m_motionMutex);
        if (uuid == m_driverUuid)
            return;
        m_driverUuid = uuid;
    }
    emit driverUuidChanged(this);
}

// Reads an atomic and takes no lock, so it can also be called while the motion lock is held. The
// relaxed load promises nothing about the other motion fields: they may belong to a different
// move.
double Device::targetPosition() const
{
    return m_targetPosition.load(std::memory_order_relaxed);
}

bool Device::isUniversalActive() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_universalActive;
}

// The time left in ms, not the delay that was asked for: it falls in steps of one timer period and
// is 0 when no move waits.
int Device::moveDelay() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_moveDelay;
}

int Device::holdTime() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_holdTime;
}

int Device::enginePeriod() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_enginePeriod;
}

bool Device::isSimulated() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_appliedSimulation;
}

bool Device::checkOnTarget() const
{
    // Both edges count as on target: with a window of 5 and a target of 100, positions 95 to 105
    // pass. Without show settings the window is 0 and the position must match exactly.
    const int window = m_showSettings ? m_showSettings->cueCompleteWindow() : 0;
    return Utils::absolute(m_position - targetPosition()) <= double(window);
}

// Call it without the motion lock, because directly connected slots run inside these emits and may
// call functions that take that lock. The stopped signal goes out before the waiters are
// disconnected.
void Device::emitMotionEvents(const MotionEvents &events)
{
    for (const QString &line : events.logs)
        emit log(deviceName(), DeviceMotionKxNet, line);
    if (events.driverChanged)
        emit driverUuidChanged(this);
    if (!events.stopped.isEmpty())
        emit stopped(this, events.stopped);
    if (events.releaseWaiters) {
        // A cue that waits for this device stops waiting.
        disconnect(this, &Device::onTarget, nullptr, nullptr);
        disconnect(this, &Device::error, nullptr, nullptr);
    }
}

// The caller holds m_motionMutex. This clears the three things that could still command the device
// later: universal updates, a waiting move and the stream hold. It sends nothing to the drive and
// leaves the driver in place.
void Device::endMotionLocked()
{
    m_universalActive = false;
    m_moveDelay = 0;
    m_holdTime = 0;
}

// --- moves -------------------------------------------------------------------

QString Device::softLimitNotice(double target) const
{
    // The drive's "LIMITS BYPASSED" state bit: the move goes to its target.
    constexpr qint32 LimitsBypassedBit = 1 << 2;
    if (m_stateWord & LimitsBypassedBit)
        return QString();
    const double up = m_numbers[MaxPosition];
    const double down = m_numbers[MinPosition];
    // A target exactly on a limit counts as inside and gives no notice.
    const bool above = target > up;
    if (!above && !(target < down))
        return QString();
    // With limits 0 and 1000 and a target of 1200 the text reads "the target 1200 is beyond the up
    // limit 1000; the move ends at 1000". A target of -50 names the down limit 0.
    const QString limit = deviceMotionNum(above ? up : down);
    return QStringLiteral("the target %1 is beyond the %2 limit %3; the move ends at %3")
        .arg(deviceMotionNum(target), above ? QStringLiteral("up") : QStringLiteral("down"), limit);
}

// Checks the values, then forwards or asks the gate, and only then takes the lock to store the
// move and send it or arm its delay. With preload the move is a streamed set point: silent, timed,
// and stopped by checkMoveTimers() if no successor arrives.
void Device::move(const QUuid &driverUuid, double position, double speed, double accel, double decel,
                  double delaySeconds, bool remote, bool preload)
{
    // The delay is tested too because NaN would fail the "greater than 0" test below and the move
    // would go out at once. A zero or negative delay is accepted and means exactly that.
    if (!fitsDrive(position) || !fitsDrive(speed) || !fitsDrive(accel) || !fitsDrive(decel) ||
        !std::isfinite(delaySeconds)) {
        qCWarning(lcMotion) << DeviceMotionPrefix << m_name
                            << "refuses a move with a value that is not a finite drive value:" << position
                            << speed << accel << decel << delaySeconds;
        return;
    }
    // A forwarded move changes nothing here: neither the driver nor the stored motion state is
    // touched.
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-move"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("driver-uuid"), Utils::uuidToText(driverUuid)},
                                             {QStringLiteral("position"), position},
                                             {QStringLiteral("speed"), speed},
                                             {QStringLiteral("accel"), accel},
                                             {QStringLiteral("decel"), decel}});
        return;
    }
    // Asked before any state changes, so a refused move leaves the current driver, a waiting move
    // and a universal motion as they were.
    if (m_motionGate && !m_motionGate->admit(m_name, QStringLiteral("device-move")))
        return;

    MotionEvents events;
    bool delayArmed = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // Driver rule: only the driver, or anybody while there is none.
        if (!m_driverUuid.isNull() && driverUuid != m_driverUuid)
            return;
        // On a free device the caller becomes the driver. A null id on a free device is equal to
        // the stored one, so the device stays free and no change is signalled.
        if (driverUuid != m_driverUuid) {
            m_driverUuid = driverUuid;
            events.driverChanged = true;
        }
        m_moveDelay = 0;
        // The position is also kept as the centre of a later universal motion, and the speed and
        // ramps below as its values. setUniversalTimer() supplies only phase, amplitude and
        // period, so a move has to set these first.
        m_targetPosition = m_movePosition = m_universalOffset = position;
        m_moveSpeed = m_universalSpeed = speed;
        m_moveAccel = m_universalAccel = accel;
        m_moveDecel = m_universalDecel = decel;
        // An ordinary move clears the hold; a countdown left from an earlier stream would
        // otherwise quick-stop it on the way.
        m_holdTime = preload ? StreamHold : 0;
        m_silentMove = m_timedMove = preload;
        // A move replaces a running universal motion; if this stayed set, the next universal
        // update would overwrite the new target.
        m_universalActive = false;
        m_universalPhase = m_universalAmplitude = m_universalPeriod = 0;

        if (delaySeconds > 0) {
            // At least 1 ms, so that a very short delay still goes out on the
            // next timer tick instead of never. Rounded: 1.537 s is 1537 ms.
            const double ms = std::round(delaySeconds * 1000);
            // The limit is compared as a double before the cast, because converting an
            // out-of-range double to int is undefined. A delay of 3000000 s is 3000000000 ms and
            // is capped at 2147483647.
            m_moveDelay =
                ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : qMax(1, int(ms));
            // Counting stays off until restartMoveCount() has restarted the timer, which happens
            // after this lock is released and possibly later on another thread.
            m_moveDelayCounting = false;
            delayArmed = true;
            if (!preload)
                events.logs << QStringLiteral("Preload Delayed Move: Position: %1 Speed: %2 Accel: %3 "
                                              "Decel: %4 Delay: %5")
                                   .arg(deviceMotionNum(position), deviceMotionNum(speed),
                                        deviceMotionNum(accel), deviceMotionNum(decel),
                                        deviceMotionNum(delaySeconds));
        } else {
            triggerMoveLocked(events);
        }
    }
    if (delayArmed)
        restartMoveCount();
    emitMotionEvents(events);
}

// A QTimer may only be started from its own thread, so a call from another thread is queued to the
// device's thread. Starting an active timer begins a full new period, which makes the first
// subtracted 50 ms real.
void Device::restartMoveCount()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &Device::restartMoveCount, Qt::QueuedConnection);
        return;
    }
    // Stopped by releaseDrivers: stays stopped.
    if (m_moveTimer && m_moveTimer->isActive())
        m_moveTimer->start();
    PriorityMutexLocker locker(&m_motionMutex);
    // Set only after the timer restarted, so checkMoveTimers() ignores a tick that falls between
    // arming and restart.
    m_moveDelayCounting = true;
}

// Sends whatever the m_move fields hold at this moment, which after a universal update is its last
// set point. It checks the gate but not the driver, and does not cancel a waiting move.
void Device::triggerMoveCommand()
{
    if (m_motionGate && !m_motionGate->admit(m_name, QStringLiteral("device-move")))
        return;
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        triggerMoveLocked(events);
    }
    emitMotionEvents(events);
}

// The caller holds m_motionMutex and has dealt with the gate. The stored move goes either to the
// simulator, with its values as they are, or to the link as truncated 32-bit operands; without a
// target object nothing is sent or logged.
void Device::triggerMoveLocked(MotionEvents &events)
{
    // Built only for a line: silent moves come every tick.
    const auto values = [this] {
        return QStringLiteral("Position: %1 Speed: %2 Accel: %3 Decel: %4")
            .arg(deviceMotionNum(m_movePosition), deviceMotionNum(m_moveSpeed), deviceMotionNum(m_moveAccel),
                 deviceMotionNum(m_moveDecel));
    };
    if (m_appliedSimulation) {
        if (!m_simulator)
            return;
        m_simulator->move(m_movePosition, m_moveSpeed, m_moveAccel, m_moveDecel);
        if (!m_silentMove)
            events.logs << QStringLiteral("Simulate Move: ") + values();
        return;
    }
    if (!m_link)
        return;
    // updateUniversalTime() sets only m_silentMove, so whether its set points are sent as timed
    // moves depends on the m_timedMove that the last move() left behind.
    if (m_silentMove && m_timedMove) {
        // A streamed set point keeps its signed speed; a drive at rest starts
        // a new time base.
        m_link->requestTimedMove(operand(m_movePosition), operand(m_moveSpeed),
                                 operand(Utils::absolute(m_moveAccel)), operand(Utils::absolute(m_moveDecel)),
                                 m_enginePeriod, m_status != Utils::StatusActive);
        return;
    }
    // An ordinary move carries its direction in the position, so speed and ramps go out as
    // magnitudes: a speed of -500.7 is sent as 500.
    m_link->requestMove(operand(m_movePosition), operand(Utils::absolute(m_moveSpeed)),
                        operand(Utils::absolute(m_moveAccel)), operand(Utils::absolute(m_moveDecel)));
    if (!m_silentMove)
        events.logs << QStringLiteral("Send Move: ") + values();
}

// Runs the two countdowns, the delayed move and the stream hold, independently of each other; both
// can expire in the same tick, the move first.
void Device::checkMoveTimers()
{
    MotionEvents events;
    bool delayedMoveDropped = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // A tick before the period restarted would count time from before
        // the arming.
        if (m_moveDelay > 0 && m_moveDelayCounting) {
            // A delay expires on the first tick that reaches or passes zero: 1537 ms is down to 37
            // after 30 ticks and fires on the 31st, about 1550 ms after the restart.
            m_moveDelay -= MoveTimerPeriod;
            if (m_moveDelay <= 0) {
                m_moveDelay = 0;
                // The engine stopped while the move waited: it is dropped.
                if (m_motionGate && !m_motionGate->isOpen())
                    delayedMoveDropped = true;
                else
                    triggerMoveLocked(events);
            }
        }
        if (m_holdTime > 0) {
            m_holdTime -= MoveTimerPeriod;
            if (m_holdTime <= 0) {
                // The stream of set points broke off: stop where it is.
                m_holdTime = 0;
                // Only the motion is stopped. The driver keeps the device, no stopped signal is
                // raised and waiters stay connected, so the next set point can carry on the
                // stream.
                if (m_appliedSimulation) {
                    if (m_simulator)
                        m_simulator->quickStop();
                } else if (m_link) {
                    m_link->requestQuickStop();
                }
                events.logs << QStringLiteral("Trapped Excaped Waypoint");
            }
        }
    }
    // The refusal is told outside the motion lock.
    if (delayedMoveDropped)
        m_motionGate->admit(m_name, QStringLiteral("delayed device-move"));
    emitMotionEvents(events);
}

// --- universal time ------------------------------------------------------------

void Device::setUniversalTimer(double phase, double amplitude, double period, bool remote)
{
    // The phase needs only to be finite because it enters nothing but the sine. The period is a
    // divisor in updateUniversalTime() and must be above 0.
    if (!std::isfinite(phase) || !fitsDrive(amplitude) || !std::isfinite(period) || period <= 0) {
        qCWarning(lcMotion) << DeviceMotionPrefix << m_name << "refuses a universal timer with phase" << phase
                            << "amplitude" << amplitude << "period" << period
                            << "(finite values and a period above 0 ms needed)";
        return;
    }
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-universaltime"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("phase"), phase},
                                             {QStringLiteral("amplitude"), amplitude},
                                             {QStringLiteral("period"), period}});
        return;
    }
    if (m_motionGate && !m_motionGate->admit(m_name, QStringLiteral("device-universaltime")))
        return;
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // Every set point of the motion must fit the drive.
        if (!fitsDrive(Utils::absolute(m_universalOffset) + Utils::absolute(amplitude))) {
            locker.unlock();
            qCWarning(lcMotion) << DeviceMotionPrefix << m_name << "refuses a universal timer with amplitude"
                                << amplitude << "around" << m_universalOffset << ": beyond the drive's range";
            return;
        }
        // A move still waiting would otherwise fire later, in the middle of the universal motion.
        // Nothing is sent from here; the first set point follows with the next
        // updateUniversalTime().
        m_moveDelay = 0;
        m_universalActive = true;
        m_universalPhase = phase;
        m_universalAmplitude = amplitude;
        m_universalPeriod = period;
        events.logs << QStringLiteral("Set Universal Timer: Phase: %1 Amplitude: %2 Period: %3")
                           .arg(deviceMotionNum(phase), deviceMotionNum(amplitude), deviceMotionNum(period));
    }
    emitMotionEvents(events);
}

void Device::updateUniversalTime(qint64 universalMs)
{
    MotionEvents events;
    PriorityMutexLocker locker(&m_motionMutex);
    // Written as a negated comparison so that NaN is rejected as well as zero and negative
    // periods, before the division.
    if (!m_universalActive || !(m_universalPeriod > 0))
        return;
    const double x = double(universalMs) / m_universalPeriod;
    // Only the fraction of a period counts; removing the whole periods keeps the angle small and
    // the sine accurate for large clock values. The phase is in turns. At 12500 ms with period
    // 10000 and phase 0, x is 1.25, the fraction 0.25 and the sine 1, so offset 500 with amplitude
    // 100 gives 600.
    const double angle = 2 * DeviceMotionPi * ((x - std::round(x)) + m_universalPhase);
    // m_targetPosition is left alone here, so checkOnTarget() does not follow the moving set
    // point.
    m_movePosition = m_universalOffset + m_universalAmplitude * std::sin(angle);
    m_moveSpeed = m_universalSpeed;
    m_moveAccel = m_universalAccel;
    m_moveDecel = m_universalDecel;
    m_silentMove = true;
    triggerMoveLocked(events); // silent: nothing to emit
}

// Timed moves pass this period along with each set point, and the link is told when it changes. An
// unchanged value does nothing.
void Device::setEnginePeriod(int ms)
{
    PriorityMutexLocker locker(&m_motionMutex);
    if (ms == m_enginePeriod)
        return;
    m_enginePeriod = ms;
    if (m_link)
        m_link->setPeriod(ms);
}

// Steps the simulator whenever there is one, even if the device is not currently simulated.
void Device::stepSimulation(int ms)
{
    PriorityMutexLocker locker(&m_motionMutex);
    if (m_simulator)
        m_simulator->step(ms);
}

void Device::stepSimulationDeferred(int ms)
{
    PriorityMutexLocker locker(&m_motionMutex);
    if (!m_simulator)
        return;
    // Deferred mode is on for this one step only. It is switched on and off under the motion lock,
    // so a stepSimulation() on another thread cannot run with it by accident.
    m_simulatorMailbox.setDeferred(true);
    m_simulator->step(ms);
    m_simulatorMailbox.setDeferred(false);
}

// --- stops, reference, reset -----------------------------------------------------

void Device::quickStopLocked(bool quiet, MotionEvents &events)
{
    // Without this the next universal update or an expiring delay would set the device moving
    // again right after the stop.
    endMotionLocked();
    if (m_appliedSimulation) {
        if (m_simulator) {
            m_simulator->quickStop();
            // Quiet mutes only the simulator's line; a quick stop sent to a real drive is always
            // logged.
            if (!quiet)
                events.logs << QStringLiteral("Simulate Quick Stop Command");
        }
    } else if (m_link) {
        m_link->requestQuickStop();
        events.logs << QStringLiteral("Send Quick Stop Command");
    }
    events.releaseWaiters = true;
}

// The motion gate is not asked here or in controlledStop(), so a device can be stopped even when
// the gate would refuse a move.
void Device::stop(const QUuid &requester, bool remote, bool quiet, const QString &why)
{
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-stop"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // A stop without a requester is the operator's ("device-stop",
        // "items-stop-all"): it always acts and releases the driver. A driver
        // may stop only its own device (or one that nobody drives).
        const bool operatorStop = requester.isNull();
        // If A drives the device, a stop from B returns without effect. A stop from A acts, and A
        // remains the driver.
        if (!operatorStop && !m_driverUuid.isNull() && requester != m_driverUuid)
            return;
        quickStopLocked(quiet, events);
        if (operatorStop && !m_driverUuid.isNull()) {
            m_driverUuid = QUuid();
            events.driverChanged = true;
        }
        // The text must not be empty, because emitMotionEvents() raises the stopped signal only
        // for a non-empty one.
        events.stopped = why.isEmpty() ? m_name + QStringLiteral(" stopped") : why;
    }
    emitMotionEvents(events);
}

// Has no requester, so it acts whoever drives the device and leaves the driver as it is. An
// unusable deceleration is still forwarded; the check happens only where the stop is carried out.
void Device::controlledStop(double decel, bool remote)
{
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-controlledstop"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("decel"), decel}});
        return;
    }
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        if (!fitsDrive(decel)) {
            // A stop must act: without a usable deceleration it is a quick stop.
            qCWarning(lcMotion) << DeviceMotionPrefix << m_name
                                << "controlled stop with an unusable deceleration" << decel
                                << "- quick stop instead";
            quickStopLocked(false, events);
        } else {
            endMotionLocked();
            if (m_appliedSimulation) {
                if (m_simulator) {
                    m_simulator->controlledStop(decel);
                    events.logs << QStringLiteral("Simulated Controlled Stop Command. Decel: %1")
                                       .arg(deviceMotionNum(decel));
                }
            } else if (m_link) {
                // The drive gets a truncated magnitude, so -300.6 becomes 300, while the simulator
                // above gets the value as given.
                m_link->requestControlledStop(operand(Utils::absolute(decel)));
                events.logs
                    << QStringLiteral("Send Controlled Stop Command. Decel: %1").arg(deviceMotionNum(decel));
            }
            events.releaseWaiters = true;
        }
        events.stopped = m_name + QStringLiteral(" stopped");
    }
    emitMotionEvents(events);
}

void Device::reference(double position, bool remote)
{
    if (!fitsDrive(position)) {
        qCWarning(lcMotion) << DeviceMotionPrefix << m_name << "refuses the reference position" << position;
        return;
    }
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-reference"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("position"), position}});
        return;
    }
    PriorityMutexLocker locker(&m_motionMutex);
    // A waiting move, a universal motion or a running hold could otherwise send its own command
    // after the reference. The driver stays, and cues waiting on this device are not released.
    endMotionLocked();
    if (m_appliedSimulation) {
        if (m_simulator)
            m_simulator->reference(position);
    } else if (m_link) {
        m_link->requestReference(operand(position)); // dropped while a move waits
    }
}

// Works in two stages. With a driver set, the first call clears it and signals the change without
// sending a reset; the next call finds the device free and passes the reset to the link. Either
// way the pending motion state is cleared.
void Device::reset(bool remote)
{
    if (remote || m_clientMode) {
        emit clientRemoteCommand(QStringLiteral("device-reset"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        endMotionLocked();
        if (!m_driverUuid.isNull()) {
            // The first reset only releases the device.
            m_driverUuid = QUuid();
            events.driverChanged = true;
        } else if (m_link) {
            // Also while simulated: a simulated link keeps it until it is real.
            m_link->requestReset(); // dropped while a move waits
        }
    }
    emitMotionEvents(events);
}

// --- drive data ------------------------------------------------------------------

void Device::receiveSettings(bool remote)
{
    // In this and the following requests only the remote flag decides about forwarding; client
    // mode is not consulted. They change no motion state and neither take the motion lock nor ask
    // the gate.
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-receive-settings-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    if (!m_link)
        return;
    m_link->receiveSettings();
    emit log(deviceName(), DeviceMotionKxNet, QStringLiteral("Receive Settings"));
}

void Device::receiveApc(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-receive-apc-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    if (!m_link)
        return;
    m_link->receiveAPC();
    // One call makes two requests to the link, but only a single log line is written for both.
    m_link->receiveInternalDiagnostics();
    emit log(deviceName(), DeviceMotionKxNet, QStringLiteral("Receive APC"));
}

void Device::receiveParameter(int parameter, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-receive-parameter-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("parameter"), parameter}});
        return;
    }
    if (!m_link)
        return;
    m_link->receiveParameter(parameter);
    emit log(deviceName(), DeviceMotionKxNet, QStringLiteral("Receive Parameter: #%1").arg(parameter));
}

void Device::sendParameter(int parameter, int value, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-send-parameter-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("parameter"), parameter},
                                             {QStringLiteral("value"), value}});
        return;
    }
    if (!m_link)
        return;
    m_link->sendParameter(parameter, value);
    emit log(deviceName(), DeviceMotionKxNet,
             QStringLiteral("Send Parameter: #%1 Value: %2").arg(parameter).arg(value));
}

void Device::enableSoftLimits(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-enable-soft-limits-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    // The line is logged only if the link reports that it took the request; with no link or a
    // false result nothing is logged.
    if (m_link && m_link->requestEnableSoftLimits())
        emit log(deviceName(), DeviceMotionKxNet, QStringLiteral("Enable Soft Limits"));
}

void Device::bypassSoftLimits(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("device-bypass-soft-limits-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    if (m_link && m_link->requestBypassSoftLimits())
        emit log(deviceName(), DeviceMotionKxNet, QStringLiteral("Mute Soft Limits"));
}
