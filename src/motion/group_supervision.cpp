// The group's supervision of its members (back end): mean position and
// spread, summed load, aggregate level and info text, and the quick stops of
// an active group.
//
// Rounding here is to the nearest integer with halves away from zero (2.5
// gives 3, -2.5 gives -3). A stop acts only when a value takes a new value
// beyond its limit; every such event stops all members in member order
// (Device::stop with the null requester, so it acts whoever drives the
// device) and writes one log line with the cause and the value.

#include "motion/group.h"

#include "core/utils.h"
#include "motion/device.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Inline and without a library call: the supervision rounds every member's
// position on every report. Outside the int range the nearest limit, NaN 0.
inline int roundToInt(double x)
{
    if (!(x > -2147483648.5))
        return x < 0 ? std::numeric_limits<int>::min() : 0;
    if (!(x < 2147483647.5))
        return std::numeric_limits<int>::max();
    const qint64 whole = qint64(x);            // toward zero
    const double fraction = x - double(whole); // exact in this range
    if (fraction >= 0.5)
        return int(whole + 1);
    if (fraction <= -0.5)
        return int(whole - 1);
    return int(whole);
}

const QString GroupSupervisionKxNet = QStringLiteral("KX-NET");
const QString Separator = QStringLiteral(" | ");

} // namespace

void Group::positionChanged(Device *device)
{
    if (!device)
        return;
    // One pass: the sum of all rounded positions; the extremes start at the
    // reporter's unrounded position, the others are compared unrounded and
    // stored rounded, in member order.
    qint64 sum = 0;
    double high = device->position();
    double low = high;
    bool isMember = false;
    for (Device *member : qAsConst(m_members)) {
        const double position = member->position();
        const int rounded = roundToInt(position);
        sum += rounded;
        if (member == device) {
            isMember = true;
            continue;
        }
        if (high < position)
            high = rounded;
        if (position < low)
            low = rounded;
    }
    // A report of a device that is no longer a member says nothing about
    // the group.
    if (!isMember)
        return;
    const int newPosition = roundToInt(double(sum) / double(m_members.size()));
    const int newDelta = roundToInt(high - low);
    if (newPosition == m_position && newDelta == m_delta)
        return;
    m_position = newPosition;
    if (newDelta == m_delta) {
        emit statusChanged(this);
        return;
    }
    m_delta = newDelta;
    if (newDelta > m_tolerance && supervises())
        stopMembers(QStringLiteral("spread %1 over tolerance %2").arg(newDelta).arg(m_tolerance));
    emit statusChanged(this);
}

void Group::loadChanged(Device *device)
{
    Q_UNUSED(device)
    // Summed as doubles and rounded once: truncating after each addition
    // would under-report n members by up to n kg.
    double sum = 0;
    for (Device *member : qAsConst(m_members))
        sum += member->weight();
    const int newLoad = roundToInt(sum);
    if (newLoad == m_load)
        return;
    m_load = newLoad;
    emit statusChanged(this);
    if (m_load > m_overload && supervises())
        stopMembers(QStringLiteral("load %1 over overload %2").arg(m_load).arg(m_overload));
    if (m_load < m_underload && supervises())
        stopMembers(QStringLiteral("load %1 under underload %2").arg(m_load).arg(m_underload));
}

void Group::statusAlarmsChanged(Device *device)
{
    Q_UNUSED(device)
    bool offline = false, error = false, warning = false, active = false;
    QStringList pieces;
    for (Device *member : qAsConst(m_members)) {
        switch (member->status()) {
        case Utils::StatusOffline:
            offline = true;
            break;
        case Utils::StatusError:
            error = true;
            break;
        case Utils::StatusWarning:
            warning = true;
            break;
        case Utils::StatusActive:
            active = true;
            break;
        default:
            break;
        }
        const QStringList own = member->info().split(Separator);
        for (const QString &piece : own) {
            if (!piece.isEmpty() && !pieces.contains(piece))
                pieces.append(piece);
        }
    }
    QString info = pieces.join(Separator);
    if (info.isEmpty())
        info = QStringLiteral("OK");
    const int level = offline   ? Utils::StatusOffline
                      : error   ? Utils::StatusError
                      : warning ? Utils::StatusWarning
                      : active  ? Utils::StatusActive
                                : Utils::StatusOK;
    if (level == m_statusLevel && info == m_info)
        return;
    m_statusLevel = level;
    m_info = info;
    emit statusChanged(this);
}

void Group::refreshData(Group *group)
{
    Q_UNUSED(group)
    const QList<Device *> members = m_members;
    for (Device *member : members) {
        positionChanged(member);
        loadChanged(member);
        statusAlarmsChanged(member);
    }
}

void Group::stopMembers(const QString &cause)
{
    // The stops come first; the line records them.
    const QList<Device *> members = m_members;
    const QString why = QStringLiteral("Supervision Stop of ") + m_name + QStringLiteral(": ") + cause;
    for (Device *member : members)
        member->stop(QUuid(), false, false, why);
    emit log(QStringLiteral("Group: ") + m_name, GroupSupervisionKxNet,
             QStringLiteral("Supervision Stop: ") + cause);
}
