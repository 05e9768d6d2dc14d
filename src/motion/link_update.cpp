/*
 * Binds a link to its device and, tick by tick, makes that device follow the position the link's
 * geometry asks for. Binding copies the device's settings and status into the link under m_mutex,
 * and later device signals refresh those copies. The tick compares the required position with the
 * device's position, averages the difference, and then stops, streams to or leaves the device
 * according to the tracking latch and the flags left by the tick before. Results go through the
 * locked setters, which collect events that are emitted once the mutex is free.
 */
#include "motion/device.h"
#include "motion/link.h"
#include "motion/pid.h"

#include "core/utils.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// Text that is no number, infinity and NaN all become 0, so the PID and the limits get finite
// values only.
double settingOf(Device *device, int index)
{
    bool ok = false;
    const double value = device->getSetting(index).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

double Link::creepSpeed(double difference, double maxSpeed)
{
    // In the dead band the PID asks for almost nothing, yet the device must
    // still close the last gap: one unit/s per unit of difference (so the
    // gap closes in about a second), at least 1 unit/s so a small gap does
    // not stall, and never faster than the device may run.
    double c = qMax(1.0, std::fabs(difference));
    // A maximum of 0, which settingOf also gives for an unreadable setting, means no cap. A
    // difference of -40 gives 40 without a maximum and 30 with a maximum of 30.
    if (maxSpeed > 0)
        c = qMin(c, maxSpeed);
    return c;
}

void Link::setMotionDevice(Device *device)
{
    {
        QMutexLocker lock(&m_mutex); // waits for a running update
        m_device = device;
        // A (re)bound device starts afresh: nothing measured against the
        // previous device counts.
        m_primed = false;
        m_trackingLatched = false;
        m_hasDriven = false;
        m_waitingForRest = false;
        m_samples.clear();
        m_difference = 0;
        m_percentDifference = 0;
    }
    // The pointer has to be swapped before this point, because motionSettingsChanged ignores a
    // device that is not m_device. With null the two calls below load the default PID values and
    // clear the device bits.
    if (!m_clientMode) {
        disconnect(m_statusConnection);
        disconnect(m_settingsConnection);
        if (device) {
            m_statusConnection = connect(device, &Device::statusUpdate, this, &Link::statusUpdate);
            m_settingsConnection =
                connect(device, &Device::settingsChanged, this, &Link::motionSettingsChanged);
        }
        motionSettingsChanged(device);
        statusUpdate(device);
    }
    disconnect(m_driverConnection);
    if (device)
        m_driverConnection = connect(device, &Device::driverUuidChanged, this, &Link::driverUuidChanged);
}

void Link::motionSettingsChanged(Device *device)
{
    QMutexLocker lock(&m_mutex);
    if (device && device != m_device)
        return; // a device the link no longer follows
    if (!device) {
        m_pid->setParameters(2, 0, 1, 0.35);
        m_pid->setLimit(100000);
        m_deviceSettings = DeviceSettings();
        return;
    }
    m_pid->setParameters(settingOf(device, 27), settingOf(device, 29), settingOf(device, 28),
                         settingOf(device, 30));
    // Setting 5 is used twice: as the PID's limit here and as maxSpeed, the cap on the creep
    // speed.
    m_pid->setLimit(settingOf(device, 5));
    DeviceSettings s;
    s.maxPosition = settingOf(device, 4);
    s.maxSpeed = settingOf(device, 5);
    s.maxAccel = settingOf(device, 6);
    s.minPosition = settingOf(device, 8);
    s.deadmanDecel = settingOf(device, 14);
    s.simulated = device->getSetting(23).toBool();
    s.staticWindow = settingOf(device, 25);
    s.dynamicWindow = settingOf(device, 26);
    m_deviceSettings = s;
}

void Link::statusUpdate(Device *device)
{
    Events events;
    {
        QMutexLocker lock(&m_mutex);
        int bits = 0;
        // The argument only tells whether there is a device; the status is read from the bound
        // one, so a signal from another device still yields the right bits.
        if (device && m_device) {
            switch (m_device->status()) {
            case Utils::StatusError:
            case Utils::StatusOffline:
                bits = DeviceError;
                break;
            case Utils::StatusWarning:
                bits = DeviceWarning;
                break;
            case Utils::StatusActive:
                bits = DeviceActive;
                break;
            case Utils::StatusInfo:
                bits = DeviceMsg;
                break;
            default:
                break;
            }
        }
        // Device bits are replaced while limit bits stay: 0x1000001 (active, max difference)
        // becomes 0x11 when the device goes to error.
        setFlagsLocked((m_flags & ~DeviceBits) | bits, events);
    }
    emitEvents(events);
}

void Link::driverUuidChanged(Device *device)
{
    Q_UNUSED(device)
    emit statusChanged(this);
}

// Clearing this does not end tracking by itself. The latch in update holds until the device has
// slowed down, and the final move is sent then.
void Link::setConstructMoving(bool moving)
{
    QMutexLocker lock(&m_mutex);
    m_constructMoving = moving;
}

// The caller holds m_mutex and emits the events after releasing it. An unchanged word raises no
// event and no change marker.
void Link::setFlagsLocked(int flags, Events &events)
{
    if (flags == m_flags)
        return;
    m_flags = flags;
    events.flagsChanged = true;
    if (!m_clientMode)
        m_flagsChanged = true;
}

void Link::setStatusValues(double length, double linkSpeed, double linkAccel, double difference,
                           double percentDifference)
{
    Events events;
    {
        QMutexLocker lock(&m_mutex);
        setStatusValuesLocked(length, linkSpeed, linkAccel, difference, percentDifference, events);
    }
    emitEvents(events);
}

void Link::setStatusValuesLocked(double length, double linkSpeed, double linkAccel, double difference,
                                 double percentDifference, Events &events)
{
    const double values[5] = {length, linkSpeed, linkAccel, difference, percentDifference};
    double *const targets[5] = {&m_length, &m_linkSpeed, &m_linkAccel, &m_difference, &m_percentDifference};
    for (int i = 0; i < 5; ++i) {
        // Zeroing NaN also keeps the comparison below useful: NaN differs even from itself and
        // would count as a change on every call.
        const double value = std::isfinite(values[i]) ? values[i] : 0.0; // nothing non-finite goes out
        if (*targets[i] != value) {
            *targets[i] = value;
            events.statusChanged = true;
        }
    }
    if (events.statusChanged && !m_clientMode)
        m_valuesChanged = true;
}

void Link::resetDevice()
{
    Events events;
    Device *resetTarget = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        setFlagsLocked(m_flags & ~LimitBits, events);
        m_maxDiffStopLogged = false;
        // The window starts afresh: the samples that raised the limit are gone.
        m_primed = false;
        m_samples.clear();
        // Emptying the samples is not enough: update tests the stored mean before it writes a new
        // one, so an old value would raise MaxDiffReached again on the next tick.
        m_difference = 0;
        m_percentDifference = 0;
        if (m_device && (m_device->status() == Utils::StatusError || !m_device->driverUuid().isNull()))
            resetTarget = m_device;
    }
    emitEvents(events);
    if (resetTarget)
        resetTarget->reset(false);
}

void Link::update(qint64 period)
{
    if (m_clientMode)
        return;
    Events events;
    {
        QMutexLocker lock(&m_mutex);
        // Decisions below use the flags as the last tick left them; bits raised now go into
        // newFlags and act from the next tick on.
        const int previousFlags = m_flags;
        int newFlags = previousFlags;
        const double required = requiredLocked();
        double linkSpeed = 0;
        double linkAccel = 0;
        double difference = 0;
        double percent = 0;
        Device *device = m_device;
        if (device) {
            const DeviceSettings &s = m_deviceSettings;
            // A period of zero or less counts as 20 ms, which keeps the divisions by dt valid.
            const double dt = double(period > 0 ? period : 20) / 1000.0;
            const double actual = device->position();
            // The first update after creation or (re)binding has no previous
            // length: it takes the required position, so a link added to a
            // standing construct starts without a difference.
            const bool first = !m_primed;
            if (first) {
                m_primed = true;
                m_length = required;
                m_linkSpeed = 0;
                m_pid->setPreviousSetpoint(required);
            }
            const double out = m_pid->compute(required, actual, dt);
            if (!first) {
                // Trims to 25 so that the append makes 26; at 20 ms per tick the mean covers about
                // half a second.
                while (m_samples.size() > SampleWindow - 1)
                    m_samples.removeFirst();
                // m_length still holds the position required one tick ago, so the device is
                // measured against what it was last asked for. With 100 required before, 102 now
                // and the device at 99.5, the sample is 0.5, and over 20 ms the link speed is 100
                // units/s.
                m_samples.append(m_length - actual);
                linkSpeed = std::fabs(required - m_length) / dt;
                // Link speed is a magnitude, so this is negative whenever the link slows,
                // whichever way it runs.
                linkAccel = (linkSpeed - m_linkSpeed) / dt;
            }
            double sum = 0;
            for (double sample : qAsConst(m_samples))
                sum += sample;
            // The samples are signed, so errors to both sides cancel: +3 and -3 average to 0.
            difference = m_samples.isEmpty() ? 0.0 : sum / m_samples.size();

            // A driver other than the construct (an operator, cue or group
            // stop, a reset, another driver) ends the streaming at once: a
            // further set point would take the device back.
            const QUuid driver = device->driverUuid();
            bool released = false;
            // m_hasDriven keeps a freshly latched link from being released before its first
            // command has made the construct the driver.
            if (m_trackingLatched && m_hasDriven && driver != m_constructUuid) {
                m_trackingLatched = false;
                m_hasDriven = false;
                m_waitingForRest = true;
                m_pid->reset();
                released = true;
                events.logLine =
                    QStringLiteral("Tracking ended: device %1 is no longer driven by construct %2")
                        .arg(Utils::uuidToText(device->uuid()), Utils::uuidToText(m_constructUuid));
            }
            // Cleared on a later tick than the release, and only with the construct at rest, so a
            // movement still under way does not take the device back.
            if (m_waitingForRest && !m_constructMoving && !released)
                m_waitingForRest = false;
            if (m_constructMoving && !m_waitingForRest)
                m_trackingLatched = true;

            // This is the mean stored by the previous tick. A mean beyond the window at tick n
            // raises the flag at n+1 and stops a tracking device at n+2.
            const double d = std::fabs(m_difference);
            const double window = m_trackingLatched ? s.dynamicWindow : s.staticWindow;
            if (d > window)
                newFlags |= MaxDiffReached;
            // A fraction from 0 to 1 despite the name: 3 in a window of 12 gives 0.25. With no
            // window, any difference counts as full.
            percent = window > 0 ? qMin(1.0, d / window) : (d > 0 ? 1.0 : 0.0);

            const double accel = previousFlags == 0 ? s.maxAccel : s.deadmanDecel;
            const double decel = s.deadmanDecel;
            if (released) {
                // Nothing is sent: the device belongs to someone else now.
            } else if (m_trackingLatched && (previousFlags & MaxDiffReached)) {
                // While the construct keeps moving, the latch is set again on the next tick and
                // the stop repeated, until resetDevice clears the flag.
                device->stop(m_constructUuid, false, true);
                m_pid->reset();
                m_trackingLatched = false;
                m_hasDriven = false;
                if (!m_maxDiffStopLogged) { // once per raised flag, not once per tick
                    m_maxDiffStopLogged = true;
                    events.logLine =
                        QStringLiteral(
                            "MAX DIFF REACHED stop: construct %1 device %2 difference %3 window %4")
                            .arg(Utils::uuidToText(m_constructUuid), Utils::uuidToText(device->uuid()))
                            .arg(d)
                            .arg(window);
                }
            } else if (m_trackingLatched && !m_constructMoving && std::fabs(device->speed()) < 1) {
                // The construct rests and the device is nearly still, so one last move goes to the
                // required position. Dropping the latch keeps it from being sent again every tick.
                device->move(m_constructUuid, required, std::fabs(out), accel, decel, 0, false, false);
                m_pid->reset();
                m_trackingLatched = false;
                m_hasDriven = false;
            } else if (m_trackingLatched) {
                if (out > 0.5 || out < -0.5) {
                    const bool up = out > 0;
                    // A simulated device is steered by speed: the sign of the output picks the end
                    // of travel to head for. An output of -12 runs toward minPosition at 12
                    // units/s.
                    if (s.simulated)
                        device->move(m_constructUuid, up ? s.maxPosition : s.minPosition, std::fabs(out),
                                     accel, decel, 0, false, true);
                    else // a real drive runs to the set point; its speed only from 3 units/s on
                        device->move(m_constructUuid, required, std::fabs(out) >= 3 ? std::fabs(out) : 0.0,
                                     accel, decel, 0, false, true);
                } else {
                    // Uses the gap of this moment, not the mean. A gap of 4 with a maximum of 10
                    // creeps at 4 units/s and gets there with an acceleration of 8, in half a
                    // second.
                    const double c = creepSpeed(required - actual, s.maxSpeed);
                    if (s.simulated)
                        device->move(m_constructUuid, required, c, 2 * c, 2 * c, 0, false, false);
                    else
                        device->move(m_constructUuid, required, 0, 2 * c, 2 * c, 0, false, true);
                }
                // Asks the device who drives it instead of assuming the move was accepted; only a
                // construct that really was the driver can later be seen as replaced.
                m_hasDriven = device->driverUuid() == m_constructUuid;
            } else if (driver == m_constructUuid && device->status() == Utils::StatusActive) {
                device->stop(m_constructUuid, false, false);
            }
        }
        setFlagsLocked(newFlags, events);
        // Has to come last, since the sample, speed, acceleration and window test above all read
        // the previous tick's values. Without a device the length is still kept current and the
        // other values go to 0.
        setStatusValuesLocked(required, linkSpeed, linkAccel, difference, percent, events);
    }
    emitEvents(events);
}
