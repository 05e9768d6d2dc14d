#pragma once

#include <QJsonObject>
#include <QString>
#include <QTime>

// The status of a logic object that switches an effect on and off (an
// action, a button): whether the effect is on, whether and at which time of
// day it was last switched on and off, and the back end's changed flag for
// the status delta.
//
// Status object: {"uuid", "is-active", "active-triggered", "active-time",
// "deactive-triggered", "deactive-time"}; times "HH:mm:ss" (whole seconds),
// a null time "". The object is rebuilt at every change of the fields, so a
// delta only shares it.
//
// Thread rules: a value of its owner, used in the owner's thread only.
class SwitchStatus final
{
public:
    // uuidText: the owner's Base64 uuid, written into every status object.
    explicit SwitchStatus(const QString &uuidText);

    bool isActive() const { return m_isActive; }
    bool isActiveTriggered() const { return m_activeTriggered; }
    QTime getActiveTime() const { return m_activeTime; }
    bool isDeactiveTriggered() const { return m_deactiveTriggered; }
    QTime getDeactiveTime() const { return m_deactiveTime; }

    // An executed switch: the effect is now on (active) or off, switched at
    // the current time of day.
    void recordSwitch(bool active);

    // Back end: raised with every status update, lowered by a changed-only
    // toJson.
    void raiseChanged() { m_changed = true; }
    bool changed() const { return m_changed; }
    // Changed-only (full false) gives {} when nothing changed since the last
    // changed-only call and lowers the flag; full leaves the flag alone.
    QJsonObject toJson(bool full);
    // Mirror: takes the fields that are present with the right type; a
    // triggered flag and its time are taken together, and a pair whose time
    // text is not a time of day is refused whole (diagnostic with prefix and
    // owner). True when any field changed.
    bool fromJson(const QJsonObject &status, const char *prefix, const QString &owner);

    // Text form of a time of day; null gives "".
    static QString timeToText(const QTime &time);
    // Inverse; "" gives a null time; false (time untouched) for any other
    // text that is no time of day.
    static bool timeFromText(const QString &text, QTime *time);

private:
    void rebuild();

    QString m_uuidText;
    bool m_isActive = false;
    bool m_activeTriggered = false;
    QTime m_activeTime;
    bool m_deactiveTriggered = false;
    QTime m_deactiveTime;
    QJsonObject m_object; // the fields as toJson writes them
    bool m_changed = false;
};
