/*
 * Keeps a condition made of a source (type and id), one of its variables, a comparison and a
 * value, and turns a current number into toggle and newValue signals. Loading, copying and
 * incoming set commands end in the same setters with remote false, which store the value and
 * announce it through send(). The fields form a chain: a new type clears id, variable and value, a
 * new id clears variable and value, a new variable clears the value. Whoever sets several of them
 * must therefore go from type down to value.
 */
#include "logic/input.h"

#include "core/utils.h"

#include <QDebug>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {
// The position of a text in these tables is the number of its constant, so the order must stay in
// step with the enums. The texts go into the JSON and the commands; a renamed one would no longer
// match data written before.
const char *const InputTypeKeys[] = {"digital-input", "device", "construct",
                                     "playback",      "timer",  "timestore"};
const char *const VariableKeys[] = {"position",
                                    "status",
                                    "speed",
                                    "weight",
                                    "parameter",
                                    "diagnostics-runtime",
                                    "diagnostics-brake-1-cycle",
                                    "diagnostics-brake-2-cycle",
                                    "diagnostics-ptc-resistor",
                                    "diagnostics-watchdog",
                                    "diagnostics-load-ua",
                                    "state"};
const char *const ActiveWhenKeys[] = {"equal", "greater", "lower", "different"};
const char *const StateKeys[] = {"off",    "on",       "ok",      "active", "warning", "error",   "offline",
                                 "loaded", "released", "playing", "paused", "stopped", "at-start"};

} // namespace

Input::Input(Logic::Models models, const QUuid &ownerUuid, QObject *parent)
    : QObject(parent), m_logic(new Logic(models)), m_ownerUuid(ownerUuid)
{
}

Input::~Input()
{
    // Cuts the source's connections first, so that no handler can run once m_logic is gone. The
    // constructor made m_logic, and it is deleted by hand here.
    disconnectSource();
    delete m_logic;
}

QString Input::typeToString(int type)
{
    return Logic::tableText(InputTypeKeys, type, "not-set");
}
int Input::typeFromString(const QString &text)
{
    // "not-set" stands in no table, so it ends at the fallback TypeNotSet, and an unset type
    // survives toJson and fromJson. The other pairs below work the same way.
    return Logic::tableIndex(InputTypeKeys, text, TypeNotSet);
}
QString Input::variableToString(int variable)
{
    return Logic::tableText(VariableKeys, variable, "not-set");
}
int Input::variableFromString(const QString &text)
{
    return Logic::tableIndex(VariableKeys, text, VariableNotSet);
}
QString Input::activeWhenToString(int activeWhen)
{
    return Logic::tableText(ActiveWhenKeys, activeWhen, "not-set");
}
int Input::activeWhenFromString(const QString &text)
{
    return Logic::tableIndex(ActiveWhenKeys, text, ActiveWhenNotSet);
}
QString Input::stateToString(int state)
{
    return Logic::tableText(StateKeys, state, "not-set");
}
int Input::stateFromString(const QString &text)
{
    return Logic::tableIndex(StateKeys, text, StateNotSet);
}

// With remote false the setter must have stored the value before it calls this, because the
// receivers of settingsChanged get the input itself and read the new state from it. The payload
// carries the owner's uuid, as the input has none of its own to be addressed by.
void Input::send(bool remote, const QString &command, const QString &key, const QJsonValue &value)
{
    const QJsonObject payload = Logic::commandData(m_ownerUuid, key, value);
    if (remote) {
        emit clientRemoteCommand(command, payload);
        return;
    }
    emit settingsChanged(this);
    emit serverRemoteCommand(command, payload);
}

void Input::setActiveWhen(int activeWhen, bool remote)
{
    if (!remote)
        m_activeWhen = activeWhen;
    send(remote, QStringLiteral("input-set-active-when"), QStringLiteral("active-when"),
         activeWhenToString(activeWhen));
}

void Input::setType(int type, bool remote)
{
    if (!remote) {
        // The resets are not sent as commands of their own: a receiver that held the same settings
        // gets them by running this setter with the new type. Setting the same type again keeps
        // id, variable and value.
        if (type != m_type) {
            m_id = Logic::TargetId();
            m_variable = VariableNotSet;
            m_value = -1;
        }
        m_type = type;
    }
    send(remote, QStringLiteral("input-set-type"), QStringLiteral("type"), typeToString(type));
}

void Input::setId(const Logic::TargetId &id, bool remote)
{
    if (!remote) {
        if (id != m_id) {
            m_variable = VariableNotSet;
            m_value = -1;
        }
        m_id = id;
    }
    send(remote, QStringLiteral("input-set-id"), QStringLiteral("id"), Logic::targetIdToJson(id));
}

void Input::setVariable(int variable, bool remote)
{
    if (!remote) {
        // A value belongs to its variable: after speed with 40, a change to status leaves -1 until
        // setValue runs, while speed set again keeps 40.
        if (variable != m_variable)
            m_value = -1;
        m_variable = variable;
    }
    send(remote, QStringLiteral("input-set-variable"), QStringLiteral("variable"),
         variableToString(variable));
}

void Input::setValue(int value, bool remote)
{
    if (!remote)
        m_value = value;
    send(remote, QStringLiteral("input-set-value"), QStringLiteral("value"), value);
}

QJsonObject Input::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("active-when"), activeWhenToString(m_activeWhen));
    json.insert(QStringLiteral("type"), typeToString(m_type));
    json.insert(QStringLiteral("id"), Logic::targetIdToJson(m_id));
    json.insert(QStringLiteral("variable"), variableToString(m_variable));
    json.insert(QStringLiteral("value"), m_value);
    return json;
}

void Input::fromJson(const QJsonObject &json)
{
    // In this order, so that the resets of a later setter cannot undo what
    // was read before it.
    applyField(FieldActiveWhen, json.value(QStringLiteral("active-when")));
    applyField(FieldType, json.value(QStringLiteral("type")));
    applyField(FieldId, json.value(QStringLiteral("id")));
    applyField(FieldVariable, json.value(QStringLiteral("variable")));
    applyField(FieldValue, json.value(QStringLiteral("value")));
}

// A missing key gives an undefined value, which fails the type test, so the field keeps what it
// had and no signal goes out. An unknown text is a string and does pass: it sets the field to its
// not-set constant.
void Input::applyField(Field field, const QJsonValue &v)
{
    int number = 0;
    switch (field) {
    case FieldActiveWhen:
        if (v.isString())
            setActiveWhen(activeWhenFromString(v.toString()), false);
        break;
    case FieldType:
        if (v.isString())
            setType(typeFromString(v.toString()), false);
        break;
    case FieldId:
        if (v.isObject())
            setId(Logic::targetIdFromJson(v.toObject()), false);
        break;
    case FieldVariable:
        if (v.isString())
            setVariable(variableFromString(v.toString()), false);
        break;
    case FieldValue:
        if (v.isDouble() && Logic::numberToInt(v.toDouble(), &number, "Input: set value"))
            setValue(number, false);
        break;
    }
}

// Follows the chain from type to value; a value copied before a differing type would be reset to
// -1. The setters emit their signals for unchanged fields too, and the source connections are not
// copied.
void Input::copySettings(const Input *other)
{
    if (!other || other == this)
        return;
    setActiveWhen(other->m_activeWhen, false);
    setType(other->m_type, false);
    setId(other->m_id, false);
    setVariable(other->m_variable, false);
    setValue(other->m_value, false);
}

// An accepted set command goes through a setter with remote false, so it is sent on as
// serverRemoteCommand. The uuid in dataObject is not compared here: the caller must have found the
// right owner. An unknown command falls through without effect.
void Input::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    if (command == QLatin1String("input-refresh-settings")) {
        emit settingsChanged(this);
        return;
    }
    static const struct
    {
        const char *command;
        const char *key;
        Field field;
    } commands[] = {{"input-set-active-when", "active-when", FieldActiveWhen},
                    {"input-set-type", "type", FieldType},
                    {"input-set-id", "id", FieldId},
                    {"input-set-variable", "variable", FieldVariable},
                    {"input-set-value", "value", FieldValue}};
    for (const auto &entry : commands) {
        if (command == QLatin1String(entry.command)) {
            applyField(entry.field, dataObject.value(QLatin1String(entry.key)));
            return;
        }
    }
}

// Reports on each call, also when the result is the same as before. With Greater and a value of
// 10, a current 10 gives false and 11 gives true. Without a comparison set the result stays false,
// but newValue still passes the number on.
void Input::compare(int current)
{
    bool result = false;
    switch (m_activeWhen) {
    case Equal:
        result = current == m_value;
        break;
    case Greater:
        result = current > m_value;
        break;
    case Lower:
        result = current < m_value;
        break;
    case Different:
        result = current != m_value;
        break;
    default:
        break;
    }
    emit toggle(result);
    emit newValue(current);
}

void Input::refreshSettings()
{
    emit serverRemoteCommand(QStringLiteral("input-refresh-settings"),
                             Logic::commandData(m_ownerUuid, QString(), QJsonValue()));
}

void Input::checkSettingsChanged()
{
    emit settingsChanged(this);
    // The timer is bound to this input, so the pending call is dropped if the input is destroyed
    // within the 50 ms.
    QTimer::singleShot(50, this, &Input::refreshSettings);
}

void Input::checkDeleted(QUuid uuid)
{
    // An unset id has a null uuid, so without the first test a null argument would match it and
    // send out a needless reset. A match clears variable and value as well through setId; the type
    // stays.
    if (!uuid.isNull() && uuid == m_id.uuid)
        setId(Logic::TargetId(), false);
}

void Input::disconnectSource()
{
    // Disconnecting an empty handle does nothing, so this may run without a source or twice in a
    // row. The source is let go, not deleted, and the settings that name it stay.
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_removedConnection);
    QObject::disconnect(m_settingsConnection);
    m_statusConnection = m_removedConnection = m_settingsConnection = QMetaObject::Connection();
    m_source = nullptr;
}
