#include "motion/motioncontrol.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QMutex>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

bool motionControlAllFinite(std::initializer_list<double> values)
{
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

QSettings *openStore(QObject *parent)
{
    return new QSettings(QStringLiteral("Ostrik"), QStringLiteral("Tar-Vel"), parent);
}

// The stored value under key, from one reader shared by all simulators:
// opening the store checks its file again, which a show with hundreds of
// axes would otherwise do for each of them. Any thread (under the mutex).
// The reader never writes, so it holds nothing unsaved and is never
// deleted; the writers' unsaved values are in the cache it shares with them.
QVariant storedValue(const QString &key)
{
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    static QSettings *const reader = openStore(nullptr);
    return reader->value(key);
}

} // namespace

MotionControl::MotionControl(const QUuid &uuid, QObject *parent) : QObject(parent), m_uuid(uuid)
{
    initialise();
}

MotionControl::MotionControl(const QUuid &uuid, const QString &suffix, QObject *parent)
    : QObject(parent), m_suffix(suffix), m_uuid(uuid)
{
    initialise();
}

MotionControl::~MotionControl()
{
    // A resting position published on the engine thread whose queued store
    // has not run yet is not lost.
    if (m_restingStorePending)
        storeRestingPosition();
}

void MotionControl::initialise()
{
    // Registered once for the process (a look-up in the type registry for
    // every simulator otherwise).
    static const int currentType = qRegisterMetaType<MotionControl::Current>("MotionControl::Current");
    Q_UNUSED(currentType)
    const QVariant stored = storedValue(settingsKey());
    if (!stored.isValid()) {
        m_positionUnset = true;
        return;
    }
    double position = stored.toDouble();
    if (!std::isfinite(position)) {
        qCWarning(lcMotion) << "@MotionControl stored position" << stored << "under" << settingsKey()
                            << "is not a number; using 0";
        position = 0;
    }
    m_position = m_lastPosition = position;
    publishStatus();
}

QString MotionControl::settingsKey() const
{
    // Built in one piece: every simulator looks its key up when it starts.
    const QLatin1String group("motioncontrol/");
    const QLatin1String position("/position");
    const QString uuid = m_uuid.toString();
    QString key;
    key.reserve(group.size() + uuid.size() + position.size() +
                (m_suffix.isEmpty() ? 0 : 1 + m_suffix.size()));
    key.append(group).append(uuid).append(position);
    if (!m_suffix.isEmpty())
        key.append(QLatin1Char('_')).append(m_suffix);
    return key;
}

void MotionControl::setPeriod(double ms)
{
    if (!(ms > 0) || !std::isfinite(ms)) {
        qCWarning(lcMotion) << "@MotionControl step period" << ms << "ms refused";
        return;
    }
    m_stepLength = ms / 1000.0;
}

void MotionControl::setMoveDelays(double preMove, double postMove)
{
    if (!motionControlAllFinite({preMove, postMove})) {
        qCWarning(lcMotion) << "@MotionControl move delays" << preMove << postMove << "refused";
        return;
    }
    m_preMoveDelay = preMove;
    m_postMoveDelay = postMove;
}

void MotionControl::setLimits(double minPosition, double maxPosition, double minSpeed, double maxSpeed,
                              double minAccel, double maxAccel, double quickStopDecel, double estopDecel)
{
    if (!motionControlAllFinite(
            {minPosition, maxPosition, minSpeed, maxSpeed, minAccel, maxAccel, quickStopDecel, estopDecel})) {
        qCWarning(lcMotion) << "@MotionControl limits with a value that is not a number refused";
        return;
    }
    if (maxAccel <= 0 || quickStopDecel <= 0)
        qCWarning(lcMotion) << "@MotionControl max accel" << maxAccel << "or quick-stop decel"
                            << quickStopDecel << "is not positive: a stop with it halts at once";
    m_minPosition = minPosition;
    m_maxPosition = maxPosition;
    m_minSpeed = minSpeed;
    m_maxSpeed = maxSpeed;
    m_minAccel = minAccel;
    m_maxAccel = maxAccel;
    m_quickStopDecel = quickStopDecel;
    m_estopDecel = estopDecel;

    if (m_positionUnset) {
        m_positionUnset = false;
        if (!m_moveActive && !m_brakeReleased) {
            m_position = m_lastPosition = (m_minPosition + m_maxPosition) * 0.5;
            publishStatus();
        }
    }
}

bool MotionControl::applyLimits()
{
    bool refused = false;
    if (m_commandedAccel < m_minAccel)
        m_commandedAccel = m_minAccel;
    if (m_commandedDecel < m_minAccel)
        m_commandedDecel = m_minAccel;
    if (m_commandedSpeed < m_minSpeed)
        m_commandedSpeed = m_minSpeed;

    if (m_target < m_minPosition) {
        if (m_position > m_minPosition)
            m_target = m_minPosition;
        else
            refused = m_target < m_position; // further down from at or below the lower limit
    }

    if (m_commandedAccel > m_maxAccel)
        m_commandedAccel = m_maxAccel;
    if (m_commandedDecel > m_maxAccel)
        m_commandedDecel = m_maxAccel;
    if (m_commandedSpeed > m_maxSpeed)
        m_commandedSpeed = m_maxSpeed;

    if (m_target > m_maxPosition) {
        if (m_maxPosition > m_position)
            m_target = m_maxPosition;
        else
            refused = refused || m_target > m_position;
    }
    return refused;
}

bool MotionControl::move(double target, double speed, double accel, double decel)
{
    if (!motionControlAllFinite({target, speed, accel, decel})) {
        qCWarning(lcMotion) << "@MotionControl move with a value that is not a number refused";
        return true;
    }
    // The profile divides by the deceleration and needs a positive
    // acceleration to start; a move that would run with 0 or less is refused
    // before it touches the running motion.
    const double limitedAccel = qMin(qMax(accel, m_minAccel), m_maxAccel);
    const double limitedDecel = qMin(qMax(decel, m_minAccel), m_maxAccel);
    if (!(limitedAccel > 0) || !(limitedDecel > 0)) {
        qCWarning(lcMotion) << "@MotionControl move refused: acceleration" << limitedAccel
                            << "and deceleration" << limitedDecel << "must be above 0";
        return true;
    }

    m_target = target;
    m_commandedSpeed = speed;
    m_commandedAccel = accel;
    m_commandedDecel = decel;
    const bool refused = applyLimits();
    if (!refused)
        m_movePending = true;
    return refused;
}

// A stop also drops a move accepted since the last step: otherwise the step
// would end the running move and start the waiting one, and the stop would
// not act. A move accepted after the stop starts as usual.
void MotionControl::controlledStop(double decel)
{
    Q_UNUSED(decel)
    m_stopRequested = true;
    m_movePending = false;
}

void MotionControl::quickStop()
{
    m_stopRequested = true;
    m_quickStop = true;
    m_movePending = false;
}

void MotionControl::reference(double position)
{
    if (!std::isfinite(position)) {
        qCWarning(lcMotion) << "@MotionControl reference position that is not a number refused";
        return;
    }
    if (m_moveActive || m_brakeReleased)
        return;
    m_position = m_lastPosition = position;
    publishStatus();
}

void MotionControl::preMoveSlot()
{
    m_brakeReleased = true;
}

void MotionControl::postMoveSlot()
{
    m_brakeReleased = false;
    emit movementCompleted();
}

void MotionControl::startMove(int ms)
{
    m_moveActive = true;
    m_postMoveCounter = 0;
    m_preMoveCounter = ms; // the brake-release delay starts
}

void MotionControl::step(int ms)
{
    if (ms <= 0) {
        qCWarning(lcMotion) << "@MotionControl step of" << ms << "ms ignored";
        return;
    }
    m_stepLength = ms / 1000.0;

    if (m_preMoveCounter != 0) {
        if (m_preMoveCounter > m_preMoveDelay) {
            m_preMoveCounter = 0;
            preMoveSlot();
        } else {
            m_preMoveCounter += ms;
        }
    }
    if (m_postMoveCounter != 0) {
        if (m_postMoveCounter > m_postMoveDelay) {
            m_postMoveCounter = 0;
            postMoveSlot();
        } else {
            m_postMoveCounter += ms;
        }
    }

    const bool arrived = std::abs(m_current.position - m_target) < 0.1;
    if (m_stopRequested || arrived) {
        m_stopRequested = false;
        if (m_moveActive) {
            m_moveActive = false;
            m_preMoveCounter = 0;
            m_postMoveCounter = ms; // the brake-apply delay starts
        }
        if (m_movePending) {
            m_movePending = false;
            startMove(ms);
        }
    } else if (m_movePending) {
        m_movePending = false;
        if (!m_moveActive)
            startMove(ms); // otherwise the running move goes on toward the new target
    }

    integrate(m_moveActive && m_brakeReleased, m_quickStop, m_quickStopDecel, m_maxAccel);
    if (!m_brakeReleased)
        m_quickStop = false;
    publishStatus();
}

void MotionControl::integrate(bool moving, bool quickStop, double quickRate, double idleRate)
{
    const double p = m_position;
    const double v = m_speed;
    const double target = m_target;
    const double d = target - p;
    const double h = m_stepLength;
    const double s = v * h; // displacement of one step at the present speed

    if (!(moving && std::abs(d) > 0.1) && std::abs(v) <= 0.1)
        return;

    const double rate = quickStop ? quickRate : (moving ? m_commandedDecel : idleRate);
    const double b = rate * h * h;

    bool brake = !moving;
    if (moving) {
        const double stopping = m_commandedDecel > 0
                                    ? std::abs(2 * std::abs(s) + v * v / (2 * m_commandedDecel))
                                    : std::numeric_limits<double>::infinity();
        brake = stopping > std::abs(d);
    }

    double next = p;
    if (!brake) {
        const double a = m_commandedAccel * h * h;
        const double m = m_commandedSpeed * h;
        double sNext = 0;
        if (std::abs(v) > m_commandedSpeed + 0.01) {
            if (s > 0) {
                sNext = qMax(s - a, 0.0);
                if (sNext / h < m_commandedSpeed)
                    sNext = m;
            } else if (s < 0) {
                sNext = qMin(s + a, 0.0);
                if (sNext / h > -m_commandedSpeed)
                    sNext = -m;
            }
        } else if (d > 0) {
            sNext = qMin(m, s + a);
        } else {
            sNext = qMax(-m, s - a);
        }
        next = p + sNext;
    } else {
        double sNext = 0;
        // A rate of 0 or less could never brake; such a stop halts at once.
        if (b > 0) {
            if (s > 0)
                sNext = qMax(s - b, 0.0);
            else if (s < 0)
                sNext = qMin(s + b, 0.0);
        }
        next = p + sNext;
        if (!moving) {
            m_position = next;
            return;
        }
    }

    if ((d > 0 && next > target) || (d <= 0 && next < target))
        next = target;
    m_position = next;
}

void MotionControl::publishStatus()
{
    const double h = m_stepLength;
    m_speed = (m_position - m_lastPosition) / h;
    m_accel = (std::abs(m_speed) - std::abs(m_lastSpeed)) / h;
    m_lastPosition = m_position;
    m_lastSpeed = m_speed;

    qint32 word = 0;
    if (m_position >= m_maxPosition - 0.5)
        word |= SoftUp;
    if (m_position <= m_minPosition + 0.5)
        word |= SoftDown;
    if (m_speed > 0)
        word |= MovingUp;
    if (m_speed < 0)
        word |= MovingDown;
    if (m_speed != 0) {
        if (m_accel > 0.5)
            word |= Accelerating;
        else if (m_accel >= -0.5)
            word |= Cruising;
        else
            word |= Decelerating;
    }
    const bool braking = (m_moveActive && !m_brakeReleased) ||
                         (m_moveActive && m_brakeReleased && m_speed > -0.1 && m_speed < 0.1) ||
                         (!m_moveActive && m_brakeReleased);
    if (braking)
        word |= Braking;
    m_statusWord = word;

    if (m_current.position == m_position && m_current.speed == m_speed && m_current.accel == m_accel &&
        m_current.status == m_statusWord)
        return;
    m_current.position = m_position;
    m_current.speed = m_speed;
    m_current.accel = m_accel;
    m_current.status = m_statusWord;

    // At rest (no motion, no brake phase), also at a soft limit: remember
    // where the machine stands, so that it starts there again. A hoist
    // taken down to its lowest point rests at its soft limit.
    if ((m_statusWord & ~qint32(SoftUp | SoftDown)) == 0) {
        m_restingPosition = m_current.position;
        const bool posted = m_restingStorePending.exchange(true);
        if (QThread::currentThread() == thread())
            storeRestingPosition();
        else if (!posted)
            QMetaObject::invokeMethod(this, &MotionControl::storeRestingPosition, Qt::QueuedConnection);
    }
    if (m_publisher)
        m_publisher(m_current);
    emit statusChanged(m_current);
}

void MotionControl::storeRestingPosition()
{
    if (!m_restingStorePending.exchange(false))
        return;
    if (!m_settings)
        m_settings = openStore(this);
    m_settings->setValue(settingsKey(), m_restingPosition.load());
}
