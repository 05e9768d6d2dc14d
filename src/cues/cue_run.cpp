/*
 * Runs a cue from its trigger to its end: the targets are checked first, then started, then
 * followed through their signals until they arrive, fail or are stopped. trigger() leads to
 * execute(), whose connections in m_watches call back into checkCueDone(), errorInCue() and
 * targetStopped(). m_running tells whether such a callback still concerns a run, so it is set
 * after the targets are started and cleared before they are stopped or released. Construct axes of
 * a timeline point take another path: streamStep() sends them one short move per call, and
 * trigger() completes the point once its time has passed.
 */
#include "cues/cue.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/target.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/motiongate.h"
#include "motion/segment.h"

#include <cmath>

namespace {

// A timeline point's last segment lasts this long (ms).
constexpr qint64 kLastSegmentMs = 1000;
// Largest distance (mm or cdeg) between a streamed axis and its curve.
constexpr double kMaxCurveDistance = 50.0;
// The streaming step commands a speed that covers the distance in one tick.
constexpr double kTickSeconds = 0.02;

// A warning blocks a cue just as an error does.
bool inTrouble(int level)
{
    return level == Utils::StatusError || level == Utils::StatusWarning;
}

// The ok flag tells a missing target apart from a real position of 0.
double firstTargetPosition(const Cue *point, bool *ok)
{
    const Target *target = point ? point->targetAt(0) : nullptr;
    *ok = target != nullptr;
    return target ? target->parameter(Target::Position) : 0.0;
}

// The points of a timeline store in time order, equal times in list order.
// The store sorts itself only when a point is inserted: a point whose time is
// edited afterwards leaves the list out of order, and its neighbours by list
// position are not the points before and after it in time.
QList<Cue *> pointsInTimeOrder(const QList<Cue *> *ownerList)
{
    // The sort works on a copy, so the owner list keeps its order. A null list gives no points.
    QList<Cue *> points = ownerList ? *ownerList : QList<Cue *>();
    Cue::sortByTime(points, false);
    return points;
}

} // namespace

void Cue::trigger(qint64 now)
{
    if (m_kind == TimeLineKind) {
        const QList<Cue *> points = pointsInTimeOrder(m_ownerList);
        const int i = points.indexOf(this);
        const int n = points.size();
        if (i < 0 || n < 2) {
            setInterrupted();
            return;
        }
        // A point owns the time up to its successor: with points at 1000 and 3000 ms, the first
        // has passed from 3000 on. A last point at 5000 has passed from 6000 on. A passed point
        // completes without moving anything.
        const bool passed =
            i == n - 1 ? now > timeMs() + kLastSegmentMs - 1 : now >= points.at(i + 1)->timeMs();
        if (passed) {
            setCompleted();
            return;
        }
    }
    setStatus(Triggered);
    execute(now);
}

void Cue::execute(qint64 now)
{
    if (m_checkpoint)
        return;
    m_errorReason.clear();
    // Connections of an earlier run would otherwise stay, and one signal would call the same slot
    // twice.
    disconnectWatches();
    for (const Target *target : qAsConst(m_targets)) {
        const Device *device = target->isDevice() ? target->device() : nullptr;
        const Axis *axis = target->isConstruct() ? target->axisObject() : nullptr;
        if ((device && inTrouble(device->status())) || (axis && inTrouble(axis->statusLevel()))) {
            // stop() also halts motion these targets were already in, since it goes through the
            // whole target list.
            stop();
            emit cueError(this);
            return;
        }
        // No target moves unless all may: a cue refused by the motion gate
        // ends like one with a target in trouble, and nothing waits for later.
        MotionGate *gate = device ? device->motionGate() : axis ? axis->motionGate() : nullptr;
        // The item as an operator knows it: the device, or the construct and
        // its axis ("Truss axis z").
        const QString item = device ? device->getSetting(Device::Name).toString()
                             : axis ? target->construct()->getSetting(Construct::Name).toString() +
                                          QStringLiteral(" axis ") + axis->typeText()
                                    : QString();
        if (gate && !gate->admit(item, QStringLiteral("cue ") + m_name)) {
            // The reason is set before cueError goes out, so that a listener can read it.
            m_errorReason = MotionGate::RefusalText;
            stop();
            emit cueError(this);
            return;
        }
    }
    for (const Target *target : qAsConst(m_targets)) {
        const double position = target->parameter(Target::Position);
        const double speed = target->parameter(Target::Speed);
        const double accel = target->parameter(Target::Accel);
        const double decel = target->parameter(Target::Decel);
        const double delay = target->parameter(Target::Delay);
        const double phase = target->parameter(Target::Phase);
        const double amplitude = target->parameter(Target::Amplitude);
        const double period = target->parameter(Target::Period);
        // All three values are needed: phase 0, amplitude 10 and period 4 start the timer, while a
        // phase of -1 leaves it off.
        const bool universal = phase >= 0 && amplitude > 0 && period > 0;
        if (target->isDevice()) {
            Device *device = target->device();
            if (!device)
                continue;
            // The connections are made before the move, so a signal sent during the call is not
            // lost.
            m_watches << connect(device, &Device::onTarget, this, &Cue::checkCueDone);
            m_watches << connect(device, &Device::error, this, &Cue::errorInCue);
            m_watches << connect(device, &Device::stopped, this,
                                 [this](Device *, const QString &why) { targetStopped(why); });
            device->move(QUuid(), position, speed, accel, decel, delay, false, false);
            if (universal)
                device->setUniversalTimer(phase / 100.0, amplitude, period, false);
        } else if (target->isConstruct()) {
            Axis *axis = target->axisObject();
            if (!axis)
                continue;
            if (m_kind == TimeLineKind) {
                // False means that streamStep() has stopped the cue; returning here keeps
                // m_running from being set again.
                if (!streamStep(axis, now))
                    return;
                continue;
            }
            m_watches << connect(axis, &Axis::onTarget, this, &Cue::checkCueDone);
            m_watches << connect(axis, &Axis::error, this, &Cue::errorInCue);
            m_watches << connect(axis, &Axis::stopped, this,
                                 [this](Axis *, const QString &why) { targetStopped(why); });
            axis->move(position, speed, accel, decel, delay, false, false);
            if (universal)
                axis->setUniversalTimer(phase / 100.0, amplitude, period, false);
        } else if (target->isIo()) {
            IO *io = target->io();
            if (!io)
                continue;
            m_watches << connect(io, &IO::onTarget, this, &Cue::checkCueDone);
            m_watches << connect(io, &IO::error, this, &Cue::errorInCue);
            io->setDigitalOutput(target->output(), target->triggerMode(),
                                 target->parameter(Target::PulseTimer), delay, false);
        }
    }
    // A target may already be in place and send no further signal, so completion is checked once
    // directly. A timeline point is left to trigger().
    m_running = true;
    if (m_kind != TimeLineKind)
        checkCueDone();
}

// Returns true after a move and also when the step is left out, and false once the cue has been
// stopped with an error.
bool Cue::streamStep(Axis *axis, qint64 now)
{
    const QList<Cue *> points = pointsInTimeOrder(m_ownerList);
    const int i = points.indexOf(this);
    if (i < 0)
        return true;
    const int n = points.size();
    // A neighbouring point without a target leaves this step out.
    bool ok1 = true, ok0 = true, ok2 = true, ok3 = true;
    const double p1 = firstTargetPosition(this, &ok1);
    // At the ends of the timeline the nearest point is repeated: the first point uses p1 as p0,
    // and the last but one uses p2 as p3.
    const double p0 = i > 0 ? firstTargetPosition(points.at(i - 1), &ok0) : p1;
    const double p2 = i + 1 < n ? firstTargetPosition(points.at(i + 1), &ok2) : p1;
    const double p3 = i + 2 < n ? firstTargetPosition(points.at(i + 2), &ok3) : p2;
    if (!(ok0 && ok1 && ok2 && ok3))
        return true;
    const bool last = i + 1 >= n;
    const qint64 duration = last ? kLastSegmentMs : points.at(i + 1)->timeMs() - timeMs();
    // With points at 1000 and 3000 ms, now 1500 gives u = 0.25. Two points at the same time give
    // duration 0 and u = -1, which ends the cue below.
    const double u = duration > 0 ? double(now - timeMs()) / double(duration) : -1.0;
    if (duration <= 0 || u < 0.0 || u > 1.0) {
        stop();
        emit cueError(this);
        return false;
    }
    const double actual = axis->positionWithoutOffset();
    double d = 0;
    double commanded = p1;
    if (last) {
        d = p1 - actual;
    } else {
        const double q = Segment::interpolate(p0, p1, p2, p3, u, 0, 0);
        d = q - actual;
        // The axis is sent towards its limit on the side of the curve, and the speed sets how far
        // it gets. With d = 2 it heads for MaxPosition at 2 / 0.02 = 100 per second.
        commanded = axis->getSetting(d > 0 ? Axis::MaxPosition : Axis::MinPosition).toDouble();
    }
    // The finite test is needed because a NaN distance would pass the comparison.
    if (!std::isfinite(d) || std::fabs(d) > kMaxCurveDistance) {
        stop();
        emit cueError(this);
        return false;
    }
    m_watches << connect(axis, &Axis::error, this, &Cue::errorInCue);
    axis->move(commanded, std::fabs(d) / kTickSeconds, axis->getSetting(Axis::MaxAccel).toDouble(),
               axis->getSetting(Axis::DeadmanDecel).toDouble(), 0, false, true);
    return true;
}

void Cue::checkCueDone()
{
    if (!m_running)
        return;
    const double window = m_settings ? m_settings->cueCompleteWindow() : 0;
    bool allReached = true;
    bool takenOver = false;
    for (const Target *target : qAsConst(m_targets)) {
        const double wanted = target->parameter(Target::Position);
        if (target->isDevice()) {
            const Device *device = target->device();
            if (!device)
                continue;
            // An exact match means the device is still bound for this cue's position; another
            // destination counts as taken over. With a window of 2 and 100 wanted, 98.5 has
            // arrived and 97 has not. A taken-over target does not delay the end, but the others
            // must still arrive.
            if (wanted == device->targetPosition()) {
                if (std::fabs(wanted - device->position()) > window)
                    allReached = false;
            } else {
                takenOver = true;
            }
        } else if (target->isConstruct()) {
            const Axis *axis = target->axisObject();
            if (!axis)
                continue;
            if (wanted == axis->targetPosition()) {
                if (std::fabs(wanted - axis->positionWithoutOffset()) > window)
                    allReached = false;
            } else {
                takenOver = true;
            }
        } else if (target->isIo()) {
            const IO *io = target->io();
            if (io && !io->getDigitalOutputActive(target->output()))
                allReached = false;
        }
    }
    if (!allReached)
        return;
    m_running = false;
    disconnectWatches();
    // Axes that were given another destination are not released, as they no longer move for this
    // cue.
    releaseDrives(false);
    if (takenOver) {
        emit cueNotCompleted(this);
        setInterrupted();
    } else {
        emit cueIsDone(this);
        setCompleted();
    }
}

void Cue::errorInCue()
{
    stop();
    emit cueError(this);
}

// stopTargets() clears m_running first, so stops caused by the cue itself end at this test and are
// not reported as interruptions.
void Cue::targetStopped(const QString &why)
{
    if (!m_running)
        return;
    stop();
    emit cueInterrupted(this, why);
}

void Cue::releaseDrives(bool all)
{
    // A construct axis drives its direct drive from its first move on; the
    // device stays taken (a jog of it refused) until it is given back.
    for (const Target *target : qAsConst(m_targets)) {
        if (!target->isConstruct())
            continue;
        Axis *axis = target->axisObject();
        if (axis && (all || axis->targetPosition() == target->parameter(Target::Position)))
            axis->releaseDirectDrive();
    }
}

// Differs from stop() in the status alone: the watches are dropped here too, so the cue does not
// go on by itself.
void Cue::pause()
{
    setHolding();
    stopTargets();
}

void Cue::stop()
{
    setInterrupted();
    stopTargets();
}

// Devices and axes are halted, while IO outputs stay as they are. The drives are given back after
// the stops.
void Cue::stopTargets()
{
    // The cue's own stops below interrupt nothing of it.
    m_running = false;
    for (const Target *target : qAsConst(m_targets)) {
        if (target->isDevice()) {
            if (Device *device = target->device())
                device->stop(QUuid(), false);
        } else if (target->isConstruct()) {
            if (Axis *axis = target->axisObject())
                axis->stop(false);
        }
    }
    disconnectWatches();
    releaseDrives(true);
}

void Cue::disconnectWatches()
{
    while (!m_watches.isEmpty())
        disconnect(m_watches.takeLast());
}

// Compares actual positions without looking at m_running or at who commanded them. Targets whose
// item is gone are passed over, and a cue without targets gives true.
bool Cue::isAtTargets() const
{
    const double window = m_settings ? m_settings->cueCompleteWindow() : 0;
    for (const Target *target : qAsConst(m_targets)) {
        const double wanted = target->parameter(Target::Position);
        if (target->isDevice()) {
            const Device *device = target->device();
            if (device && std::fabs(wanted - device->position()) > window)
                return false;
        } else if (target->isConstruct()) {
            const Axis *axis = target->axisObject();
            if (axis && std::fabs(wanted - axis->positionWithoutOffset()) > window)
                return false;
        } else if (target->isIo()) {
            const IO *io = target->io();
            if (io && !io->getDigitalOutputActive(target->output()))
                return false;
        }
    }
    return true;
}
