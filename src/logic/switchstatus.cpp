/*
 * Holds the on/off state of a switched object next to a prepared JSON object with the same values.
 * recordSwitch and fromJson change the fields first and then call rebuild, so toJson hands out the
 * stored object without assembling it. The changed flag runs apart from this: neither of them
 * raises it, the owner does so through raiseChanged.
 */
#include "logic/switchstatus.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>

namespace {
const QString TimeFormat = QStringLiteral("HH:mm:ss");
} // namespace

SwitchStatus::SwitchStatus(const QString &uuidText) : m_uuidText(uuidText)
{
    // Gives a status with the uuid and the default fields even before the first switch.
    rebuild();
}

// Switching to the state already held still stamps a new time; the flag and time of the opposite
// switch stay as they were.
void SwitchStatus::recordSwitch(bool active)
{
    if (active) {
        m_activeTriggered = true;
        m_activeTime = QTime::currentTime();
    } else {
        m_deactiveTriggered = true;
        m_deactiveTime = QTime::currentTime();
    }
    m_isActive = active;
    rebuild();
}

QJsonObject SwitchStatus::toJson(bool full)
{
    if (!full) {
        if (!m_changed)
            return QJsonObject();
        m_changed = false;
    }
    return m_object;
}

bool SwitchStatus::fromJson(const QJsonObject &status, const char *prefix, const QString &owner)
{
    bool changed = false;
    const QJsonValue active = status.value(QStringLiteral("is-active"));
    // A missing key gives an undefined value, which fails the type test, so a partial status
    // leaves this field alone.
    if (active.isBool())
        Utils::setIfChanged(active.toBool(), m_isActive, changed);

    const auto takePair = [&](const char *flagKey, const char *timeKey, bool &flag, QTime &time) {
        const QJsonValue f = status.value(QLatin1String(flagKey));
        const QJsonValue t = status.value(QLatin1String(timeKey));
        if (!f.isBool() || !t.isString())
            return;
        QTime read;
        // Parsed into a local first: a text such as "25:00:00" must leave the flag untouched as
        // well as the time.
        if (!timeFromText(t.toString(), &read)) {
            qCWarning(lcLogic) << prefix << owner << "ignores" << timeKey << t.toString()
                               << "(not a time of day)";
            return;
        }
        Utils::setIfChanged(f.toBool(), flag, changed);
        if (read != time) {
            time = read;
            changed = true;
        }
    };
    takePair("active-triggered", "active-time", m_activeTriggered, m_activeTime);
    takePair("deactive-triggered", "deactive-time", m_deactiveTriggered, m_deactiveTime);
    if (changed)
        rebuild();
    return changed;
}

QString SwitchStatus::timeToText(const QTime &time)
{
    // Milliseconds are dropped here: 10:15:30.250 becomes "10:15:30".
    return time.isNull() ? QString() : time.toString(TimeFormat);
}

bool SwitchStatus::timeFromText(const QString &text, QTime *time)
{
    if (text.isEmpty()) {
        *time = QTime();
        // Counterpart of timeToText for a null time, so a switch that never happened survives the
        // round trip.
        return true;
    }
    const QTime read = QTime::fromString(text, TimeFormat);
    if (!read.isValid())
        return false;
    *time = read;
    return true;
}

// Has to run after a change to any field it writes, or toJson would go on returning the old
// values.
void SwitchStatus::rebuild()
{
    m_object = QJsonObject{{QStringLiteral("uuid"), m_uuidText},
                           {QStringLiteral("is-active"), m_isActive},
                           {QStringLiteral("active-triggered"), m_activeTriggered},
                           {QStringLiteral("active-time"), timeToText(m_activeTime)},
                           {QStringLiteral("deactive-triggered"), m_deactiveTriggered},
                           {QStringLiteral("deactive-time"), timeToText(m_deactiveTime)}};
}
