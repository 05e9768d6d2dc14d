// Motion half of an axis: moves (delayed and universal-time), stops,
// reference, the simulator's status and the direct drive.
//
// Locking: see the class comment in axis.h. Every function here that touches
// the motion state takes m_motionMutex, collects its log lines and follow-ups
// in a MotionEvents and acts on them after releasing the lock; calls into a
// bound device are made after the lock is released too.
//
// Nothing that is not a finite number reaches the simulator: moves,
// references and universal motions with such values (or a period of 0 ms or
// less) are refused where they arrive.

#include "motion/axis.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/motiongate.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

const char *const AxisMotionPrefix = "Axis:";
const QString AxisMotionKxNet = QStringLiteral("KX-NET");
constexpr double AxisMotionPi = 3.141592653589793;

// Numbers in log lines: fixed point, no decimals.
QString axisMotionNum(double value)
{
    // Whole numbers (every Art-Net value, most cue values) take the integer
    // formatter, which gives the same text without the floating-point one.
    const bool negativeZero = value == 0 && std::signbit(value);
    // The 1e15 bound keeps the cast to qint64 in range and sends infinities to the other
    // formatter; a NaN fails the comparison with its own truncation. Negative zero is kept out
    // because the cast would lose its sign. So 250.0 takes the integer path and 12.7 is printed as
    // "13" by the line below.
    if (!negativeZero && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 0);
}

bool axisMotionAllFinite(std::initializer_list<double> values)
{
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// A missing key yields an undefined value and a quoted number a string, and both fail isDouble(),
// so a command is taken only when each listed key holds a real JSON number.
bool numbers(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (!json.value(QLatin1String(key)).isDouble())
            return false;
    }
    return true;
}

// Gives 0 for a missing or non-numeric value, so callers check the keys with numbers() first;
// otherwise a malformed command would look like a request for position 0.
double number(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key)).toDouble();
}

} // namespace

// --- motion state accessors ---------------------------------------------------------

bool Axis::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

double Axis::targetPosition() const
{
    // Relaxed order is enough because no other data is published through this value. A reader may
    // therefore see a new target before the rest of that move has been stored.
    return m_target.load(std::memory_order_relaxed);
}

Device *Axis::directDrive() const
{
    // The lock covers only the copy of the pointer. Callers use the device after the release, as
    // the lock must not be held during a device call. On the axis's thread, where the binding is
    // written, the answer cannot change between two calls.
    PriorityMutexLocker locker(&m_motionMutex);
    return m_directDrive;
}

bool Axis::isUniversalActive() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_universal.running;
}

Axis::MoveCommand Axis::pendingMove() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    return m_pendingMove;
}

int Axis::delayedMoveMs() const
{
    PriorityMutexLocker locker(&m_motionMutex);
    // The generation decides, not the interval: cancelling a delay clears only the generation and
    // leaves the old interval in m_armedDelayMs.
    return m_armedGeneration != 0 ? m_armedDelayMs : 0;
}

bool Axis::checkOnTarget()
{
    const int window = m_showSettings ? m_showSettings->cueCompleteWindow() : 0;
    // The offset is taken off first because the target is in own coordinates. With position 1250,
    // offset 200, target 1048 and a window of 5, the distance is |1250 - 200 - 1048| = 2, so the
    // axis is on target. Without show settings the window is 0 and only an exact match counts.
    m_onTarget = std::abs(m_position - m_offset - targetPosition()) <= double(window);
    return m_onTarget;
}

bool Axis::isOnTarget()
{
    return !isUniversalActive() && checkOnTarget();
}

// --- locked steps and their follow-ups -----------------------------------------------

void Axis::cancelDelayLocked(MotionEvents &events)
{
    if (m_armedGeneration != 0) {
        // Clearing the generation is what cancels the move. Stopping the timer comes later and
        // perhaps through a queued call; if it fires before that, runDelayedMove finds 0 here and
        // returns.
        m_armedGeneration = 0;
        events.cancelDelayTimer = true;
    }
}

void Axis::endMotionLocked(MotionEvents &events)
{
    cancelDelayLocked(events);
    // Only the running flag is dropped. Centre, speed, accel and decel of the last simulator move
    // stay, and a later setUniversalTimer swings with them.
    m_universal.running = false;
}

void Axis::triggerMoveLocked(MotionEvents &events)
{
    if (m_directDrive || !m_simulator)
        return;
    events.refreshStatus = true;
    // The record is copied here because motionUpdated can run only after the release: it emits
    // signals and takes the same mutex through directDrive(). The copy is made before the move is
    // handed over, so it shows the state the move starts from.
    events.record = m_simulator->current();
    m_simulator->move(m_pendingMove.position, m_pendingMove.speed, m_pendingMove.accel, m_pendingMove.decel);
    events.logs << QStringLiteral("Send Move: Position: %1 Speed: %2 Accel: %3 Decel: %4")
                       .arg(axisMotionNum(m_pendingMove.position), axisMotionNum(m_pendingMove.speed),
                            axisMotionNum(m_pendingMove.accel), axisMotionNum(m_pendingMove.decel));
    // During a universal motion the position keeps swinging around the centre, so no target check
    // is requested, in line with isOnTarget.
    if (!m_universal.running)
        events.checkTarget = true;
}

// Must be called with m_motionMutex released: the steps below emit signals, and several of them
// take the mutex again.
void Axis::emitMotionEvents(const MotionEvents &events)
{
    const bool own = onOwnThread();
    // The delay timer belongs to the axis's thread: other threads reach it
    // through queued calls, which the generation count keeps from acting on
    // a later arming.
    if (events.cancelDelayTimer) {
        if (own)
            stopStaleDelayTimer();
        else
            QMetaObject::invokeMethod(this, &Axis::stopStaleDelayTimer, Qt::QueuedConnection);
    }
    if (events.armDelayMs > 0) {
        // The values are copied because events is a local of the caller and is gone by the time
        // the queued lambda runs.
        const quint64 generation = events.armGeneration;
        const int ms = events.armDelayMs;
        if (own)
            armDelayTimer(generation, ms);
        else
            QMetaObject::invokeMethod(
                this, [this, generation, ms] { armDelayTimer(generation, ms); }, Qt::QueuedConnection);
    }
    // Off the axis's thread the simulator's record arrives with the engine's
    // next delivery instead.
    if (events.refreshStatus && own)
        motionUpdated(events.record);
    for (const QString &line : events.logs)
        emit log(logSource(), AxisMotionKxNet, line);
    if (events.checkTarget) {
        if (own)
            checkOnTarget();
        else
            QMetaObject::invokeMethod(
                this, [this] { checkOnTarget(); }, Qt::QueuedConnection);
    }
    // This cuts every receiver of the two signals, whoever connected it, so a listener that must
    // outlast a stop has to connect again. stop and controlledStop emit stopped before they get
    // here, while the receivers are still connected.
    if (events.releaseWaiters) {
        // The cues that watched the axis stop watching it.
        disconnect(this, &Axis::onTarget, nullptr, nullptr);
        disconnect(this, &Axis::error, nullptr, nullptr);
    }
}

void Axis::armDelayTimer(quint64 generation, int ms)
{
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // If a move arms generation 5 and a second one generation 6 before the queued calls run,
        // the call for 5 ends here and only the call for 6 starts the timer.
        if (m_armedGeneration != generation)
            return; // cancelled or replaced before it reached this thread
        // Records which arming the running timer stands for. runDelayedMove and
        // stopStaleDelayTimer compare it with the armed generation to tell a current timer from an
        // outdated one.
        m_timerGeneration = generation;
    }
    if (m_delayTimer)
        m_delayTimer->start(ms);
}

void Axis::stopStaleDelayTimer()
{
    bool stale = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // A queued cancel can arrive after a newer delay has already started the timer. Then both
        // generations are equal, for example 6 and 6, and the timer is left running; only a timer
        // with no delay behind it, or with an older one, is stopped.
        stale = m_armedGeneration == 0 || m_armedGeneration != m_timerGeneration;
    }
    if (stale && m_delayTimer)
        m_delayTimer->stop();
}

void Axis::runDelayedMove()
{
    MotionEvents events;
    bool dropped = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // A timeout can still arrive after its delay was cancelled or replaced. Both cases show in
        // the generations, checked under the same lock that move and stop change them under.
        if (m_armedGeneration == 0 || m_armedGeneration != m_timerGeneration)
            return;
        // Cleared before the move is handed over, so one arming runs at most once, even when this
        // is called by hand and the timer fires as well.
        m_armedGeneration = 0;
        // The engine stopped while the move waited: it is dropped.
        dropped = m_motionGate && !m_motionGate->isOpen();
        if (!dropped)
            triggerMoveLocked(events);
    }
    if (m_delayTimer)
        m_delayTimer->stop();
    // The refusal is reported only now because the gate's admit() must not be called with the
    // motion lock held; under the lock only isOpen() was read.
    if (dropped)
        admitted(QStringLiteral("delayed construct-axis-move")); // tells the refusal
    emitMotionEvents(events);
}

// A closed gate is not yet a refusal: admit() gives the final answer and receives the source and
// the name of the operation. Without a gate everything passes.
bool Axis::admitted(const QString &operation)
{
    // The name is built only for a refusal: moves come from the engine thread too.
    return !m_motionGate || m_motionGate->isOpen() || m_motionGate->admit(logSource(), operation);
}

// Leaves an armed delay alone: the waiting move still runs when its timer fires, with whatever
// m_pendingMove holds by then.
void Axis::triggerMoveCommand()
{
    if (!admitted(QStringLiteral("construct-axis-move")))
        return;
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        triggerMoveLocked(events);
    }
    emitMotionEvents(events);
}

void Axis::sendRemoteCommand(const QString &command, QJsonObject payload)
{
    // The payload was passed by value, so adding the type leaves the caller's object unchanged.
    // Operations that build their payload without a type rely on this line.
    payload.insert(QStringLiteral("type"), typeText());
    emit clientRemoteCommand(command, payload);
}

// --- operations ------------------------------------------------------------------------

template <typename Payload>
bool Axis::entersLocally(bool needsActive, bool valid, const QString &command, Payload payload, bool remote)
{
    // The order of the checks matters: an inactive axis ends silently, without a warning or a
    // command, and bad values are refused before they could be sent to the other side.
    if (needsActive && !m_active)
        return false;
    if (!valid) {
        qCWarning(lcMotion) << AxisMotionPrefix << typeText() << "refuses" << command << "with" << payload()
                            << "(finite numbers needed, a universal period above 0 ms)";
        return false;
    }
    // A mirror sends the command even when remote is false, so no caller can start a motion
    // locally on it.
    if (remote || m_clientMode) {
        sendRemoteCommand(command, payload());
        return false;
    }
    return true;
}

bool Axis::entersLocally(bool needsActive, bool valid, const QString &command, const QJsonObject &payload,
                         bool remote)
{
    // Calls that pass a ready QJsonObject choose this overload over the template. The lambda has a
    // type of its own, so the inner call reaches the template and does not recurse.
    return entersLocally(
        needsActive, valid, command, [&payload] { return payload; }, remote);
}

// underLock runs with the mutex held: it may call the simulator, but must not emit, call a device
// or use an accessor that locks. The device is read under the same lock, so the caller addresses
// the drive that was bound when the motion ended.
template <typename UnderLock> Device *Axis::endMotion(MotionEvents &events, UnderLock underLock)
{
    PriorityMutexLocker locker(&m_motionMutex);
    endMotionLocked(events);
    underLock();
    return m_directDrive;
}

void Axis::move(double position, double speed, double accel, double decel, double delay, bool remote,
                bool preload)
{
    if (!entersLocally(
            true, axisMotionAllFinite({position, speed, accel, decel, delay}),
            QStringLiteral("construct-axis-move"),
            [&] {
                // The command carries neither delay nor preload; applyMotionCommand runs a
                // received move with a delay of 0.
                return QJsonObject{{QStringLiteral("position"), position},
                                   {QStringLiteral("speed"), speed},
                                   {QStringLiteral("accel"), accel},
                                   {QStringLiteral("decel"), decel}};
            },
            remote))
        return;
    if (!admitted(QStringLiteral("construct-axis-move")))
        return;

    MotionEvents events;
    Device *device = nullptr;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // The waiting delay is dropped and the target stored before the construct's level is
        // looked at, so even a refused move cancels an earlier delayed one and changes what
        // checkOnTarget compares with.
        cancelDelayLocked(events);
        m_target = position;
        // Read once, so the three comparisons judge the same value although another thread may
        // change the level meanwhile.
        const int level = m_constructLevel;
        const bool refused =
            level == Utils::StatusError || level == Utils::StatusWarning || level == Utils::StatusOffline;
        // A refused move leaves device null and skips the simulator branch, so nothing moves, but
        // the follow-ups still run and stop the timer of the cancelled delay.
        device = refused ? nullptr : m_directDrive;
        if (!refused && !device) {
            m_pendingMove = MoveCommand{position, speed, accel, decel, preload};
            // Ends a running universal motion and clears its phase, amplitude and period. The new
            // position and rates are kept as the centre and limits of the next universal motion,
            // since setUniversalTimer receives none of them.
            m_universal = UniversalMotion();
            m_universal.centre = position;
            m_universal.speed = speed;
            m_universal.accel = accel;
            m_universal.decel = decel;
            if (delay > 0) {
                // At least 1 ms, so that a very short delay still runs.
                // Rounded: 1.537 s is 1537 ms.
                const double ms = std::round(delay * 1000);
                // The limit is tested on the double, because converting a value beyond the int
                // range is undefined. A delay of 0.0002 s rounds to 0 and becomes 1 ms.
                m_armedDelayMs = ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                       : qMax(1, int(ms));
                // Incremented before use, so the first arming is 1 and 0 remains free to mean that
                // no delay is armed.
                m_armedGeneration = ++m_delayGeneration;
                events.armGeneration = m_armedGeneration;
                events.armDelayMs = m_armedDelayMs;
                events.logs << QStringLiteral("Preload Delayed Move: Position: %1 Speed: %2 Accel: %3 Decel: "
                                              "%4 Delay: %5")
                                   .arg(axisMotionNum(position), axisMotionNum(speed), axisMotionNum(accel),
                                        axisMotionNum(decel), axisMotionNum(delay));
            } else {
                triggerMoveLocked(events);
            }
        }
    }
    // The device runs its own delay.
    if (device)
        device->move(m_uuid, position, speed, accel, decel, delay, false, false);
    emitMotionEvents(events);
}

QString Axis::stopText() const
{
    const auto *construct = qobject_cast<const Construct *>(parent());
    return (construct ? construct->getSetting(Construct::Name).toString() : typeText()) +
           QStringLiteral(" stopped");
}

void Axis::stop(bool remote, const QString &why)
{
    if (!entersLocally(true, true, QStringLiteral("construct-axis-stop"), QJsonObject(), remote))
        return;
    MotionEvents events;
    Device *device = endMotion(events, [this] {
        // The simulator is stopped whether or not a drive is bound; the bound device gets its own
        // stop after the lock is released.
        if (m_simulator)
            m_simulator->quickStop();
    });
    // Before the direct drive's stop, whose own report names the device.
    emit stopped(this, why.isEmpty() ? stopText() : why);
    events.logs << QStringLiteral("Send Quick Stop Command");
    if (device) {
        device->stop(m_uuid, false);
        events.logs << QStringLiteral("Send Quick Stop Command to Direct Drive");
    }
    events.releaseWaiters = true;
    emitMotionEvents(events);
}

void Axis::controlledStop(double decel, bool remote)
{
    // Tested ahead of entersLocally, which would refuse the value and so lose the stop. An
    // inactive axis skips this branch and ends silently below. The remote flag is passed on, so a
    // mirror sends a plain stop command instead.
    if (m_active && !std::isfinite(decel)) {
        // A stop must act: without a usable deceleration it is a quick stop.
        qCWarning(lcMotion) << AxisMotionPrefix << typeText()
                            << "controlled stop with a deceleration that is not a number"
                            << "- quick stop instead";
        stop(remote);
        return;
    }
    if (!entersLocally(true, true, QStringLiteral("construct-axis-controlledstop"),
                       QJsonObject{{QStringLiteral("decel"), decel}}, remote))
        return;
    MotionEvents events;
    Device *device = endMotion(events, [this, decel] {
        if (m_simulator)
            m_simulator->controlledStop(decel);
    });
    emit stopped(this, stopText());
    if (device)
        device->controlledStop(decel, false);
    events.releaseWaiters = true;
    emitMotionEvents(events);
}

void Axis::releaseDirectDrive()
{
    if (Device *device = directDrive())
        device->releaseDriver(m_uuid);
}

void Axis::deviceStopped(Device *device, const QString &why)
{
    // Only the drive bound now is relayed, so a late report from a former one is not taken for a
    // stop of this axis.
    if (device && device == directDrive())
        emit stopped(this, why);
}

void Axis::reference(double position, bool remote)
{
    if (!entersLocally(true, std::isfinite(position), QStringLiteral("construct-axis-reference"),
                       QJsonObject{{QStringLiteral("position"), position}}, remote))
        return;
    MotionEvents events;
    Device *device = endMotion(events, [this, position] {
        // Reads the member directly because the lock is already held; directDrive() would lock it
        // again. With a drive bound, the device takes the new position after the release and the
        // simulator is left as it is.
        if (!m_directDrive && m_simulator)
            m_simulator->reference(position);
    });
    emitMotionEvents(events);
    if (device)
        device->reference(position, false);
    else
        emit positionRereferenced();
}

void Axis::setUniversalTimer(double phase, double amplitude, double period, bool remote)
{
    // Unlike the other operations this one does not need an active axis. The period must be above
    // 0 because updateUniversalTime divides by it.
    if (!entersLocally(false, axisMotionAllFinite({phase, amplitude, period}) && period > 0,
                       QStringLiteral("construct-axis-universaltime"),
                       QJsonObject{{QStringLiteral("phase"), phase},
                                   {QStringLiteral("amplitude"), amplitude},
                                   {QStringLiteral("period"), period}},
                       remote))
        return;
    if (!admitted(QStringLiteral("construct-axis-universaltime")))
        return;
    MotionEvents events;
    Device *device = nullptr;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        device = m_directDrive;
        if (!device) {
            // Must come before running is set, since it clears that flag. It also cancels a
            // delayed move, which would otherwise fire into the swing and end it.
            endMotionLocked(events);
            m_universal.running = true;
            m_universal.phase = phase;
            m_universal.amplitude = amplitude;
            m_universal.period = period;
            events.logs << QStringLiteral("Set Universal Timer: Phase: %1 Amplitude: %2 Period: %3")
                               .arg(axisMotionNum(phase), axisMotionNum(amplitude), axisMotionNum(period));
        }
    }
    if (device)
        device->setUniversalTimer(phase, amplitude, period, false);
    emitMotionEvents(events);
}

// --- engine entry points ------------------------------------------------------------------

void Axis::stepSimulation(int period)
{
    PriorityMutexLocker locker(&m_motionMutex);
    if (m_directDrive || !m_simulator)
        return;
    // The simulator publishes from inside step(). The flag marks these records as waiting for the
    // engine's delivery once per tick, while records published by other calls, such as a quick
    // stop, can ask for a queued delivery. It is set and cleared under one lock, so no other
    // thread's call sees it.
    m_simulatorMailbox.setDeferred(true);
    m_simulator->step(period);
    m_simulatorMailbox.setDeferred(false);
}

void Axis::updateUniversalTime(qint64 universalMs)
{
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        // Written as a negated comparison so that a NaN period is rejected too.
        if (m_directDrive || !m_universal.running || !(m_universal.period > 0))
            return;
        const double x = double(universalMs) / m_universal.period;
        // Leaves the fraction of the period, between -0.5 and 0.5, so the sine stays accurate for
        // a large universal time. At 12500 ms with a period of 4000, x is 3.125 and f is 0.125;
        // with phase 0, amplitude 100 and centre 500 the position is 500 + 100 * sin(45°), about
        // 570.7. As it is computed from the clock and not summed up, a missed tick causes no
        // drift.
        const double f = x - std::round(x); // halves away from zero
        m_pendingMove.position =
            m_universal.centre + m_universal.amplitude * std::sin(2 * AxisMotionPi * (f + m_universal.phase));
        m_pendingMove.speed = m_universal.speed;
        m_pendingMove.accel = m_universal.accel;
        m_pendingMove.decel = m_universal.decel;
        m_pendingMove.preload = true;
        triggerMoveLocked(events);
    }
    emitMotionEvents(events);
}

void Axis::simulatorPublished(const MotionControl::Current &record)
{
    // Runs wherever the simulator was called, always under m_motionMutex.
    if (m_simulatorMailbox.put(record))
        QMetaObject::invokeMethod(this, &Axis::deliverSimulatorStatus, Qt::QueuedConnection);
    // Set after the record is in the mailbox, so an owner that sees the bit finds the record
    // unless a delivery has already collected it. The circuit axis, type 6, sets bit value 64.
    if (m_publishedMask)
        m_publishedMask->fetch_or(1u << m_type);
}

void Axis::deliverSimulatorStatus()
{
    MotionControl::Current record;
    // collect() is given the mutex, so this must be called without holding it. motionUpdated then
    // works on the local copy with the lock free.
    if (m_simulatorMailbox.collect(m_motionMutex, record))
        motionUpdated(record);
}

void Axis::sendSimulatorSettings()
{
    PriorityMutexLocker locker(&m_motionMutex);
    if (!m_simulator)
        return;
    // deadmandecel is the simulator's stopping deceleration.
    m_simulator->setLimits(m_settings[MinPosition], m_settings[MaxPosition], m_settings[MinSpeed],
                           m_settings[MaxSpeed], m_settings[MinAccel], m_settings[MaxAccel],
                           m_settings[DeadmanDecel], m_settings[EstopDecel]);
}

// --- status ----------------------------------------------------------------------------------

void Axis::resetStatus()
{
    m_speed = 0;
    m_accel = 0;
    m_weight = 0;
    m_statusText = QStringLiteral("OK");
    ++m_statusTextSerial;
    m_level = Utils::StatusOK;
    // Makes the next simulator record rebuild text and level. Without it, a record with the same
    // flags as the last one would leave the "OK" written here standing. The position is not reset.
    m_refreshPending = true;
    emit statusUpdate(this);
}

void Axis::motionUpdated(const MotionControl::Current &record)
{
    if (directDrive())
        return; // a record from before the binding
    if (!m_active) {
        resetStatus();
        return;
    }
    bool changed = false;
    const double position = record.position + m_offset;
    if (position != m_position) {
        m_position = position;
        changed = true;
        // Tested after m_position is stored, because checkOnTarget reads it. The signal comes with
        // each position change inside the window: with target 1000 and window 5, 994 raises
        // nothing, while 996 and then 999 both raise it. Receivers still see the previous speed,
        // acceleration and text.
        if (!isUniversalActive() && checkOnTarget())
            emit onTarget(this);
    }
    if (record.speed != m_speed) {
        m_speed = record.speed;
        changed = true;
    }
    if (record.accel != m_accel) {
        m_accel = record.accel;
        changed = true;
    }
    // The text is rebuilt only when the flags change or a refresh is pending, so a steady motion
    // that changes only numbers leaves the text serial alone.
    if (!m_refreshPending && record.status == m_lastFlags) {
        if (changed)
            emit statusUpdate(this);
        return;
    }
    m_refreshPending = false;
    m_lastFlags = record.status;

    static const struct
    {
        int flag;
        const char *word;
    } Words[] = {{MotionControl::MovingUp, "MOVING UP | "}, {MotionControl::MovingDown, "MOVING DOWN | "},
                 {MotionControl::Accelerating, "ACCEL | "}, {MotionControl::Cruising, "CRUISING | "},
                 {MotionControl::Decelerating, "DECEL | "}, {MotionControl::Braking, "BRAKING | "}};
    const int flags = record.status;
    QString text;
    for (const auto &word : Words) {
        if (flags & word.flag)
            text += QLatin1String(word.word);
    }
    const QString upper = typeText().toUpper();
    if (flags & MotionControl::SoftUp)
        text += QLatin1Char(' ') + upper + QStringLiteral(" SOFT UP | ");
    if (flags & MotionControl::SoftDown)
        text += QLatin1Char(' ') + upper + QStringLiteral(" SOFT DOWN | ");
    // Each part ends in a three-character separator, and the last one is cut off: "MOVING UP |
    // CRUISING | " becomes "MOVING UP | CRUISING". The size test leaves an empty text alone, which
    // then reads "OK".
    if (text.size() > 3)
        text.chop(3);
    m_statusText = text.isEmpty() ? QStringLiteral("OK") : text;
    ++m_statusTextSerial;
    // A bit in the second byte makes the level active, whatever the low bits say; other flags
    // alone give info, and none gives OK. For example 0x0101 is active and 0x0001 is info.
    m_level = (flags & 0xFF00) ? Utils::StatusActive : (flags ? Utils::StatusInfo : Utils::StatusOK);
    emit statusUpdate(this);
}

// --- direct drive ----------------------------------------------------------------------------------

void Axis::setDirectDrive(Device *device, bool remote)
{
    Device *old = directDrive();
    if (device == old)
        return;
    const QJsonObject payload{
        {QStringLiteral("type"), typeText()},
        {QStringLiteral("directdrive-uuid"), device ? Utils::uuidToText(device->uuid()) : QString()}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-axis-directdrive"), payload);
        return;
    }
    // Removes the former drive's connections before the pointer changes, so its later signals no
    // longer reach this axis.
    if (old)
        disconnect(old, nullptr, this, nullptr);
    MotionEvents events;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        m_directDrive = device;
        // A waiting move or a universal motion belonged to the former side;
        // a simulator handed over to a drive stops.
        endMotionLocked(events);
        if (device && m_simulator)
            m_simulator->quickStop();
        // Comes after the quick stop, which may itself publish a record. A record left over from
        // before the change would otherwise be delivered under the new binding.
        m_simulatorMailbox.drop();
    }
    m_lastDeviceText.clear();
    emitMotionEvents(events);
    // A mirror stops here: it does not listen to the device, because its status comes from the
    // back end's records, and it does not broadcast the change.
    if (m_clientMode) {
        emit settingsChanged(this);
        return;
    }
    if (device) {
        connect(device, &Device::settingsChanged, this, &Axis::deviceSettingsChanged);
        connect(device, &Device::statusUpdate, this, &Axis::deviceStatusUpdate);
        connect(device, &Device::stopped, this, &Axis::deviceStopped);
        // Pulled once by hand, as the connections only bring later changes; until then the axis
        // would show the simulator's values and its own old limits.
        deviceStatusUpdate(device);
        deviceSettingsChanged(device);
    } else if (m_simulator) {
        // The simulator's flags may be the same as before the drive was bound, and then
        // motionUpdated would keep the device's text without this mark.
        m_refreshPending = true;
        motionUpdated(m_simulator->current());
    }
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("construct-axis-directdrive"), payload);
}

void Axis::deviceStatusUpdate(Device *device)
{
    if (!m_active || !device || device != directDrive()) {
        resetStatus();
        return;
    }
    bool changed = false;
    const double position = device->position() + m_offset;
    if (position != m_position) {
        m_position = position;
        changed = true;
        // Asks the device, because with a drive bound the universal motion runs there and the
        // axis's own running flag stays false.
        if (!device->isUniversalActive() && checkOnTarget())
            emit onTarget(this);
    }
    if (device->speed() != m_speed) {
        m_speed = device->speed();
        changed = true;
    }
    if (device->accel() != m_accel) {
        m_accel = device->accel();
        changed = true;
    }
    const QString text = device->info();
    if (text == m_lastDeviceText) {
        // The level can change while the text stays the same, so it is compared on its own here.
        if (device->status() != m_level) {
            m_level = device->status();
            changed = true;
        }
        if (changed)
            emit statusUpdate(this);
        return;
    }
    // The raw text is kept, not the one shown: with the type inserted, the comparison above would
    // fail at each update and the status would be rewritten every time.
    m_lastDeviceText = text;
    m_refreshPending = true;
    const QString upper = typeText().toUpper();
    QString shown = text;
    // On the z axis "SOFT UP" becomes "Z SOFT UP", matching the wording motionUpdated gives for
    // the simulator.
    shown.replace(QStringLiteral("SOFT UP"), upper + QStringLiteral(" SOFT UP"));
    shown.replace(QStringLiteral("SOFT DOWN"), upper + QStringLiteral(" SOFT DOWN"));
    shown.replace(QStringLiteral("OFFLINE"), upper + QStringLiteral(" OFFLINE"));
    m_statusText = shown;
    ++m_statusTextSerial;
    m_level = device->status();
    emit statusUpdate(this);
}

void Axis::deviceSettingsChanged(Device *device)
{
    if (!device || device != directDrive())
        return;
    // Runs i from 0 to 13 and so copies settings 1 to 14, MaxPosition to ManualDecel; Active and
    // ArtDmxSlot stay the axis's own. Both enums must keep these settings in the same order, since
    // only the distance from MaxPosition links them.
    for (int i = 0; i < ManualDecel; ++i)
        setSetting(MaxPosition + i, device->getSetting(Device::MaxPosition + i), false);
}

// --- motion commands -----------------------------------------------------------------------------

bool Axis::applyMotionCommand(const QString &command, const QJsonObject &json)
{
    if (command == QLatin1String("construct-axis-move")) {
        // An incomplete command is ignored but still counts as handled, so the function returns
        // true for it.
        if (numbers(json, {"position", "speed", "accel", "decel"}))
            move(number(json, "position"), number(json, "speed"), number(json, "accel"),
                 number(json, "decel"), 0, false, false);
    } else if (command == QLatin1String("construct-axis-directdrive")) {
        const QJsonValue uuid = json.value(QStringLiteral("directdrive-uuid"));
        // An empty uuid unbinds the drive, and so does one that findDevice does not know, as both
        // give null. A missing or non-text value leaves the binding unchanged.
        if (uuid.isString())
            setDirectDrive(
                uuid.toString().isEmpty() ? nullptr : findDevice(Utils::textToUuid(uuid.toString())), false);
    } else if (command == QLatin1String("construct-axis-universaltime")) {
        if (numbers(json, {"phase", "amplitude", "period"}))
            setUniversalTimer(number(json, "phase"), number(json, "amplitude"), number(json, "period"),
                              false);
    } else if (command == QLatin1String("construct-axis-reference")) {
        if (numbers(json, {"position"}))
            reference(number(json, "position"), false);
    } else if (command == QLatin1String("construct-axis-stop")) {
        stop(false);
    } else if (command == QLatin1String("construct-axis-controlledstop")) {
        const QJsonValue decel = json.value(QStringLiteral("decel"));
        // A stop must not be lost to a bad field, so a missing or non-numeric deceleration is
        // passed on as 0 instead of dropping the command.
        controlledStop(decel.isDouble() ? decel.toDouble() : 0, false);
    } else {
        // Tells the caller that the command is not a motion command.
        return false;
    }
    return true;
}
