/*
 * Holds one switchable action as four settings (type, target, action, value) and carries it out
 * when switched on or off. The settings depend on each other in that order: changing one resets
 * those after it, so loading and copying must set them from type to value. JSON and remote
 * commands both pass through applyField() into the same setters, which store and announce when
 * called with remote false and merely ask otherwise. on() and off() share a two-flag latch that
 * lets a repeated switch pass without executing again.
 */
#include "logic/output.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>

namespace {
// The position in each type table is the type's number, so the four tables must keep the same
// order. These keys are also what JSON and commands carry; changing one makes existing data read
// as not set.
const char *const OutputTypeKeys[] = {"timer",          "playback", "treecue",
                                      "digital-output", "timecue",  "timestore"};
const char *const OutputTypeLabels[] = {"Timer", "Playback", "Cue", "IO", "Time cue", "Time store"};
const char *const OutputTypeWords[] = {"timer", "playback", "cue", "io", "time cue", "time cue store"};
// The empty entry belongs to "digital-output", whose automatic name therefore has no type word.
const char *const TypeShortNames[] = {"timer", "playback", "cue", "", "cue", "store"};
// The three action tables run in parallel, indexed by action number: position 2 is "play-only",
// "Play" and "Play when On". Insert or move entries in all of them together.
const char *const ActionKeys[] = {"play-and-pause", "play-and-stop",    "play-only",     "pause-only",
                                  "stop-only",      "reload",           "set-and-clear", "set",
                                  "clear",          "load-and-release", "load",          "release"};
const char *const ActionLabels[] = {"Play and pause", "Play and stop",    "Play",          "Pause",
                                    "Stop",           "Reload",           "Set and clear", "Set",
                                    "Clear",          "Load and release", "Load",          "Release"};
const char *const ActionOnOffLabels[] = {"Play (ON) | Pause (OFF)",
                                         "Play (ON) | Stop (OFF)",
                                         "Play when On",
                                         "Pause when On",
                                         "Stop when On",
                                         "Reload when On",
                                         "Set (ON) | Clear (OFF)",
                                         "Set when On",
                                         "Clear when On",
                                         "Load (ON) | Release (OFF)",
                                         "Load when On",
                                         "Release when On"};

// A switch whose target is gone still latches (its owner's status relies
// on it), but must not pass in silence: a broken rule shows in the log.
void warnMissingTarget(const QUuid &owner, int type, const Logic::TargetId &id, const char *direction)
{
    qCWarning(lcLogic).noquote() << "Output: owner" << Utils::uuidToText(owner) << "switched" << direction
                                 << "but its" << Output::typeToString(type) << "target"
                                 << Logic::targetIdToText(id) << "does not exist";
}

} // namespace

Output::Output(Logic::Models models, const QUuid &ownerUuid, QObject *parent)
    : QObject(parent), m_logic(new Logic(models)), m_ownerUuid(ownerUuid)
{
}

Output::~Output()
{
    // The companion was created without a parent, so nothing else deletes it.
    delete m_logic;
}

QString Output::typeToString(int type)
{
    // A number outside the table gives "not-set". That text is not in the table either, so
    // typeFromString() turns it back into TypeNotSet and the unset state survives a round trip.
    return Logic::tableText(OutputTypeKeys, type, "not-set");
}
int Output::typeFromString(const QString &text)
{
    return Logic::tableIndex(OutputTypeKeys, text, TypeNotSet);
}
QString Output::typeLabel(int type)
{
    return Logic::tableText(OutputTypeLabels, type, "Not Set");
}
QString Output::typeText(int type)
{
    return Logic::tableText(OutputTypeWords, type, "not set");
}
QString Output::typeShortName(int type)
{
    return Logic::tableText(TypeShortNames, type, "not set");
}
QString Output::actionToString(int action)
{
    return Logic::tableText(ActionKeys, action, "not-set");
}
int Output::actionFromString(const QString &text)
{
    return Logic::tableIndex(ActionKeys, text, ActionNotSet);
}
QString Output::actionLabel(int action)
{
    return Logic::tableText(ActionLabels, action, "Not set");
}
QString Output::actionOnOffLabel(int action)
{
    return Logic::tableText(ActionOnOffLabels, action, "Not Set");
}

// Common tail of the setters. With remote true nothing has been stored and only the request goes
// out; otherwise the new value is already in place, so listeners to settingsChanged can read it
// before the command is relayed. The payload names the owner's uuid.
void Output::send(bool remote, const QString &command, const QString &key, const QJsonValue &value)
{
    const QJsonObject payload = Logic::commandData(m_ownerUuid, key, value);
    if (remote) {
        emit clientRemoteCommand(command, payload);
        return;
    }
    emit settingsChanged(this);
    emit serverRemoteCommand(command, payload);
}

void Output::setType(int type, bool remote)
{
    if (!remote) {
        // A target, action and value chosen for one type mean nothing for another, so a real
        // change clears them; setting the same type again keeps them. Only the type is announced,
        // but a copy that applies the command through this setter clears its own fields likewise.
        if (type != m_type) {
            m_id = Logic::TargetId();
            m_variable = ActionNotSet;
            m_value = 0;
        }
        m_type = type;
    }
    send(remote, QStringLiteral("output-set-type"), QStringLiteral("output-type"), typeToString(type));
}

void Output::setId(const Logic::TargetId &id, bool remote)
{
    if (!remote) {
        // A different target drops the action and value but keeps the type.
        if (id != m_id) {
            m_variable = ActionNotSet;
            m_value = 0;
        }
        m_id = id;
    }
    send(remote, QStringLiteral("output-set-id"), QStringLiteral("output-id"), Logic::targetIdToJson(id));
}

void Output::setVariable(int action, bool remote)
{
    if (!remote) {
        // The value belongs to the action: going from Load with value 3 to Release leaves 0, while
        // setting Load again keeps 3.
        if (action != m_variable)
            m_value = 0;
        m_variable = action;
    }
    send(remote, QStringLiteral("output-set-variable"), QStringLiteral("output-variable"),
         actionToString(action));
}

void Output::setValue(int value, bool remote)
{
    if (!remote)
        m_value = value;
    send(remote, QStringLiteral("output-set-value"), QStringLiteral("output-value"), value);
}

QJsonObject Output::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("type"), typeToString(m_type));
    json.insert(QStringLiteral("id"), Logic::targetIdToJson(m_id));
    json.insert(QStringLiteral("variable"), actionToString(m_variable));
    json.insert(QStringLiteral("value"), m_value);
    return json;
}

void Output::fromJson(const QJsonObject &json)
{
    // The order matters because each setter can reset the later fields: a value of 3 applied
    // before a new action would end as 0. A missing key reads as undefined and leaves its setting
    // as it was, apart from such resets.
    applyField(FieldType, json.value(QStringLiteral("type")));
    applyField(FieldId, json.value(QStringLiteral("id")));
    applyField(FieldVariable, json.value(QStringLiteral("variable")));
    applyField(FieldValue, json.value(QStringLiteral("value")));
}

void Output::applyField(Field field, const QJsonValue &v)
{
    int number = 0;
    switch (field) {
    case FieldType:
        // A value of the wrong JSON type is ignored, whereas an unknown text is applied as
        // TypeNotSet and so can clear the target, action and value.
        if (v.isString())
            setType(typeFromString(v.toString()), false);
        break;
    case FieldId:
        if (v.isObject())
            setId(Logic::targetIdFromJson(v.toObject()), false);
        break;
    case FieldVariable:
        if (v.isString())
            setVariable(actionFromString(v.toString()), false);
        break;
    case FieldValue:
        // Fractions are truncated toward zero, so 2.9 is stored as 2; a number outside the int32
        // range leaves the value unchanged.
        if (v.isDouble() && Logic::numberToInt(v.toDouble(), &number, "Output: set value"))
            setValue(number, false);
        break;
    }
}

// Copies through the setters, in dependency order, so each of the four settings is announced for
// this output's owner. The latch is not copied, and a null source or the output itself changes
// nothing.
void Output::copySettings(const Output *source)
{
    if (!source || source == this)
        return;
    setType(source->m_type, false);
    setId(source->m_id, false);
    setVariable(source->m_variable, false);
    setValue(source->m_value, false);
}

void Output::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    // Ties each command to its data key and field. The change is applied with remote false, so it
    // is stored and announced again through serverRemoteCommand; a command not listed is ignored.
    static const struct
    {
        const char *command;
        const char *key;
        Field field;
    } commands[] = {{"output-set-type", "output-type", FieldType},
                    {"output-set-id", "output-id", FieldId},
                    {"output-set-variable", "output-variable", FieldVariable},
                    {"output-set-value", "output-value", FieldValue}};
    for (const auto &entry : commands) {
        if (command == QLatin1String(entry.command)) {
            applyField(entry.field, dataObject.value(QLatin1String(entry.key)));
            return;
        }
    }
}

// Returns whether the latch moved, not whether the target was found. After a reset both flags are
// false, so the first on() or off() executes; a second on() in a row returns false without
// executing.
bool Output::on()
{
    if (m_onState && !m_offState)
        return false;
    // The latch is set before executing, so it holds even when the target is missing, and a call
    // that leads back to on() during execution stops at the test above.
    m_onState = true;
    m_offState = false;
    if (!execute(true))
        warnMissingTarget(m_ownerUuid, m_type, m_id, "on");
    return true;
}

bool Output::off()
{
    if (!m_onState && m_offState)
        return false;
    m_onState = false;
    m_offState = true;
    if (!execute(false))
        warnMissingTarget(m_ownerUuid, m_type, m_id, "off");
    return true;
}

// Leaves neither state latched, so the next switch in either direction executes. Nothing is sent
// to the target here.
void Output::resetState()
{
    m_onState = false;
    m_offState = false;
}

QString Output::getValueText() const
{
    return m_type == TypeTreeCue ? QStringLiteral("playback #%1").arg(m_value) : QString();
}

bool Output::isCueLoadAction() const
{
    return m_type == TypeTreeCue &&
           (m_variable == LoadAndRelease || m_variable == Load || m_variable == Release);
}

QString Output::getDescription() const
{
    if (m_type == TypeNotSet || m_variable == ActionNotSet)
        return QString();
    // For types other than the cue type the value text is empty and leaves two spaces in a row,
    // which the replacement joins: "Play", "", "timer", "Intro" become "Play timer Intro". A cue
    // reads like "Load playback #2 cue Intro".
    QString text = actionLabel(m_variable) + QLatin1Char(' ') + getValueText() + QLatin1Char(' ') +
                   typeText(m_type) + QLatin1Char(' ') + getTargetName();
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

QString Output::getAutomaticName() const
{
    if (m_type == TypeNotSet || m_variable == ActionNotSet)
        return QString();
    const QString target = getTargetName();
    // An empty name tells the caller that none can be formed, rather than putting "not found" into
    // it.
    if (target == QLatin1String("not found"))
        return QString();
    QString name = Utils::capitalise(typeShortName(m_type)) + QLatin1Char(' ') + target + QLatin1Char(' ') +
                   actionLabel(m_variable);
    // The word is removed before the spaces are joined, because taking it out of the middle leaves
    // two: "Door state Set" becomes "Door  Set" and then "Door Set".
    name.remove(QStringLiteral("state"));
    return name.replace(QStringLiteral("  "), QStringLiteral(" "));
}
