// Input: labels, words, descriptions and the editors' option lists.
#include "logic/input.h"

#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/timecue.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"

namespace {
// Shared on purpose: getAutomaticName recognises a missing source by comparing the result of
// getSourceName with this text.
const QString NotFound = QStringLiteral("not found");

// The InputType number is the index, so the order must follow the enum. Not Set has its own entry
// at 6, and a construct is shown to the user as "Object".
const char *const InputTextsTypeLabels[] = {"IO",    "Device",         "Object", "Playback",
                                            "Timer", "Time Cue Store", "Not Set"};
// Type 6 reads "not Set" on purpose: stored descriptions and peers show it so.
const char *const InputTextsTypeWords[] = {"io",    "device",         "construct", "playback",
                                           "timer", "time cue store", "not Set"};
// Twelve entries for Position (0) to State (11). VariableNotSet is 12, one past the end, and
// relies on the fallback text that variableLabel passes along.
const char *const VariableLabels[] = {"Position",
                                      "Status",
                                      "Speed",
                                      "Weight",
                                      "Parameter",
                                      "Diagnostics - Running Time (s)",
                                      "Diagnostics - Primary Brake Cycles",
                                      "Diagnostics - Secondary Brake Cycles",
                                      "Diagnostics - PTC Resistor",
                                      "Diagnostics - Watchdog",
                                      "Diagnostics - Load uA",
                                      "State"};
// Same order as the labels, but worded for use inside a sentence. getAutomaticName strips the word
// "state" by its spelling, so changing the last entry means changing that method too.
const char *const VariableWords[] = {"position",
                                     "status",
                                     "speed",
                                     "weight",
                                     "parameter",
                                     "diagnostics runtime",
                                     "diagnostics primary brake cycle",
                                     "diagnostics secondary brake cycle",
                                     "diagnostics PTC resistor",
                                     "diagnostics watchdog",
                                     "diagnostics load uA",
                                     "state"};
// Runs parallel to the variable tables: Speed is 2 and gives "mm/s". Variables without a fixed
// unit hold an empty text, so the later entries keep their positions.
const char *const VariableUnits[] = {"mm", "", "mm/s", "kg", "", "s", "u", "u", "uV", "ms", "uA", ""};
const char *const ActiveWhenLabels[] = {"Equal to", "Greater than", "Lower than", "Different than"};
const char *const ActiveWhenWords[] = {"equal to", "greater than", "lower than", "different than"};
// Indexed by InputState from Off (0) to AtStart (12). StateNotSet is -1 and has no entry, so it
// takes the fallback text.
const char *const StateLabels[] = {"Off",    "On",       "OK",      "Active", "Warning", "Error",   "Offline",
                                   "Loaded", "Released", "Playing", "Paused", "Stopped", "At start"};
const char *const StateWords[] = {"off",    "on",       "ok",      "active", "warning", "error",   "offline",
                                  "loaded", "released", "playing", "paused", "stopped", "at start"};

// Used for source names and for the target list, so an axis reads the same in both. The
// construct's name comes first, then a colon and the capitalised axis type.
QString axisName(const QString &constructName, int axisType)
{
    return constructName + QLatin1Char(':') + Utils::capitalise(Axis::typeToText(axisType));
}
} // namespace

QString Input::typeLabel(int type)
{
    return Logic::tableText(InputTextsTypeLabels, type, "Not Set");
}
QString Input::variableLabel(int variable)
{
    return Logic::tableText(VariableLabels, variable, "Not Set");
}
QString Input::activeWhenLabel(int activeWhen)
{
    return Logic::tableText(ActiveWhenLabels, activeWhen, "Not Set");
}
QString Input::stateLabel(int state)
{
    return Logic::tableText(StateLabels, state, "Not Set");
}
QString Input::typeText() const
{
    // TypeNotSet finds its own entry in the table; the fallback is for numbers outside 0 to 6.
    return Logic::tableText(InputTextsTypeWords, m_type, "not set");
}
QString Input::variableText() const
{
    return Logic::tableText(VariableWords, m_variable, "not set");
}
QString Input::activeWhenText() const
{
    return Logic::tableText(ActiveWhenWords, m_activeWhen, "not set");
}

// The meaning of m_value depends on the variable: a 3 reads "active" with Status, but "3" with
// Position.
QString Input::valueText() const
{
    // Must be tested before the numeric range below, because Status is 1 and lies inside that
    // range.
    if (m_variable == Status || m_variable == State)
        return Logic::tableText(StateWords, m_value, "not set");
    if (m_variable >= Position && m_variable <= DiagnosticsLoadUa)
        return QString::number(m_value);
    return QStringLiteral("not set");
}

// Looks the target up in the models through m_id and does not use m_source, so the name is
// available without a call to createConnection, as in a mirror.
QString Input::getSourceName() const
{
    Items *items = m_logic->items;
    switch (m_type) {
    case TypeDigitalInput: {
        IO *io = items ? items->findIo(m_id.uuid) : nullptr;
        // The IO supplies the cell's name as entry 1 of its cell information; getAutomaticUnit
        // takes the unit from entry 2.
        return io ? io->getCellInformationByUuid(1, m_id.subUuid).toString() : NotFound;
    }
    case TypeDevice: {
        ::Device *device = items ? items->findDevice(m_id.uuid) : nullptr;
        return device ? device->getSetting(0).toString() : NotFound;
    }
    case TypeConstruct: {
        ::Construct *construct = items ? items->findConstruct(m_id.uuid) : nullptr;
        if (!construct)
            return NotFound;
        const QString name = construct->getSetting(0).toString();
        // Same fallback as in createConnection: without an axis of that type the name is that of
        // the construct alone.
        return construct->getAxis(m_id.axis) ? axisName(name, m_id.axis) : name;
    }
    case TypePlayback:
        // The number is shown as stored and not looked up, so a playback input does not report
        // "not found".
        return QString::number(m_id.index);
    case TypeTimer:
        // The timer needs no name. The empty text leaves two neighbouring spaces in
        // getDescription, which are merged there.
        return QString();
    case TypeTimeStore: {
        const TimeCue::TimeCueStore *store =
            m_logic->timeCue ? m_logic->timeCue->findStore(m_id.uuid) : nullptr;
        return store ? store->name : NotFound;
    }
    case TypeNotSet:
        return QStringLiteral("not Set");
    default:
        return QStringLiteral("not set");
    }
}

// Joins the words into one sentence. A device named Winch with Position, Greater and 100 gives
// "position in device Winch is greater than 100". Without a variable or a type there is nothing to
// describe and the result is empty.
QString Input::getDescription() const
{
    if (m_variable == VariableNotSet || m_type == TypeNotSet)
        return QString();
    QString text = variableText() + QStringLiteral(" in ") + typeText() + QLatin1Char(' ') + getSourceName();
    // An indicator's value source may have no comparator; the text then ends after the source
    // name.
    if (m_activeWhen != ActiveWhenNotSet)
        text += QStringLiteral(" is ") + activeWhenText() + QLatin1Char(' ') + valueText();
    // For a timer the parts join to "status in timer", two spaces and "is equal to playing"; this
    // step merges the two spaces. It works on the whole text, so double spaces in a source name
    // are merged as well.
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// Proposes a name from source and variable, such as "Winch position". An empty result means that
// no name can be proposed.
QString Input::getAutomaticName() const
{
    if (m_variable == VariableNotSet || m_type == TypeNotSet)
        return QString();
    const QString source = getSourceName();
    // Without this test a missing target would give names such as "not found position".
    if (source == NotFound)
        return QString();
    QString name = source + QLatin1Char(' ') + variableText();
    // The word for State adds nothing to a name, so an input on an IO cell is named after the cell
    // alone.
    name.remove(QStringLiteral("state"));
    return name.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// The table covers the variables with a fixed unit, and a variable that is not set gives an empty
// text. State has no unit of its own and takes the one configured for the IO cell, if an IO with
// that uuid exists.
QString Input::getAutomaticUnit() const
{
    if (m_variable != State)
        return Logic::tableText(VariableUnits, m_variable, "");
    IO *io = m_logic->items ? m_logic->items->findIo(m_id.uuid) : nullptr;
    return io ? io->getCellInformationByUuid(2, m_id.subUuid).toString() : QString();
}

void Input::appendActiveWhenOption(Options *options, int activeWhen)
{
    // The label is for display, the key is what commands and JSON carry, so a label can be
    // reworded without touching stored shows.
    options->append({activeWhenLabel(activeWhen), activeWhenToString(activeWhen)});
}
void Input::appendTypeOption(Options *options, int type)
{
    options->append({typeLabel(type), typeToString(type)});
}
void Input::appendVariableOption(Options *options, int variable)
{
    options->append({variableLabel(variable), variableToString(variable)});
}
void Input::appendStateOption(Options *options, int state)
{
    options->append({stateLabel(state), stateToString(state)});
}

Input::Options Input::getActiveWhenOptions() const
{
    Options options;
    // Display order, which differs from the enum: the not-set choice leads, although its number is
    // the highest.
    for (int a : {ActiveWhenNotSet, Equal, Greater, Lower, Different})
        appendActiveWhenOption(&options, a);
    return options;
}

Input::Options Input::getTypeOptions() const
{
    Options options;
    // Also display order, not enum order. A new InputType has to be added here by hand to become
    // selectable.
    for (int t :
         {TypeNotSet, TypeDevice, TypeConstruct, TypeDigitalInput, TypePlayback, TypeTimer, TypeTimeStore})
        appendTypeOption(&options, t);
    return options;
}

// Offers variables according to type and target, so the list has to be fetched again after either
// changes. The not-set entry is present in each case, which keeps the list from being empty.
Input::Options Input::getVariableOptions() const
{
    Options options;
    appendVariableOption(&options, VariableNotSet);
    switch (m_type) {
    case TypeDigitalInput:
        appendVariableOption(&options, State);
        break;
    case TypeDevice:
        // Until a device is chosen the list stays at the not-set entry.
        if (!m_id.uuid.isNull()) {
            for (int v :
                 {Position, Speed, Weight, Parameter, DiagnosticsRuntime, DiagnosticsBrake1Cycle,
                  DiagnosticsBrake2Cycle, DiagnosticsPtcResistor, DiagnosticsWatchdog, DiagnosticsLoadUa})
                appendVariableOption(&options, v);
        }
        break;
    case TypeConstruct:
        if (m_id.uuid.isNull())
            break;
        // Axis -1 is the construct as a whole, which has a status but no motion values; a single
        // axis has motion values but gives no status. The lists match what readCurrent can read
        // from each source.
        if (m_id.axis == -1) {
            appendVariableOption(&options, Status);
        } else {
            for (int v : {Position, Speed, Weight})
                appendVariableOption(&options, v);
        }
        break;
    case TypePlayback:
        appendVariableOption(&options, State);
        appendVariableOption(&options, Status);
        break;
    case TypeTimer:
        appendVariableOption(&options, Status);
        break;
    case TypeTimeStore:
        appendVariableOption(&options, State);
        break;
    default:
        break;
    }
    return options;
}

// Choices exist for Status and State alone. For numeric variables the list holds just the not-set
// entry, as their value is a plain number.
Input::Options Input::getValueOptions() const
{
    Options options;
    appendStateOption(&options, StateNotSet);
    QList<int> states;
    // Which states make sense depends on the type as well: AtStart is offered for the timer but
    // not for a playback.
    if (m_variable == Status) {
        if (m_type == TypeDevice || m_type == TypeConstruct)
            states = {Ok, Active, Warning, Error, Offline};
        else if (m_type == TypePlayback)
            states = {Playing, Paused, Stopped};
        else if (m_type == TypeTimer)
            states = {Playing, Paused, Stopped, AtStart};
    } else if (m_variable == State) {
        // On is listed ahead of Off although its number is higher. These two match the 1 and 0
        // that readCurrent gives for a boolean cell.
        if (m_type == TypeDigitalInput)
            states = {On, Off};
        else if (m_type == TypePlayback || m_type == TypeTimeStore)
            states = {Loaded, Released};
    }
    for (int state : states)
        appendStateOption(&options, state);
    return options;
}

// Builds the target list for the current type. Each entry carries the target's text form as data,
// and a default TargetId stands for no target.
Input::Options Input::getIdOptions() const
{
    const auto target = [](const Logic::TargetId &id) { return Logic::targetIdToText(id); };
    Options options;
    // The single timer engine leaves nothing to choose, so one entry explains that and the not-set
    // entry is left out.
    if (m_type == TypeTimer)
        return {{QStringLiteral("Not Applicable"), target({})}};
    // Reached when no type is set, or for a number outside the enum. The single entry tells the
    // user to select a type first.
    if (m_type != TypeDigitalInput && m_type != TypeDevice && m_type != TypeConstruct &&
        m_type != TypePlayback && m_type != TypeTimeStore)
        return {{QStringLiteral("Input Type not Selected"), target({})}};
    options.append({QStringLiteral("Not Set"), target({})});
    Items *items = m_logic->items;
    switch (m_type) {
    case TypeDigitalInput:
        Logic::appendCellOptions(items, false, &options);
        break;
    case TypeDevice:
        if (!items)
            break;
        for (::Device *device : *items->devices()) {
            // The parts are uuid, axis, cell uuid and playback index. A device uses just the
            // first; the others hold their neutral values -1, null and 0.
            if (device)
                options.append({device->getSetting(0).toString(), target({device->uuid(), -1, QUuid(), 0})});
        }
        break;
    case TypeConstruct:
        if (!items)
            break;
        for (::Construct *construct : *items->constructs()) {
            if (!construct)
                continue;
            const QString name = construct->getSetting(0).toString();
            // The construct itself comes ahead of its axes, with axis -1, which getVariableOptions
            // takes as the sign to offer Status.
            options.append({name, target({construct->uuid(), -1, QUuid(), 0})});
            for (int type = 0; type <= 6; ++type) {
                const Axis *axis = construct->getAxis(type);
                // An axis is listed when it exists and its setting 0 is true, so the axis entries
                // under a construct can have gaps in their type numbers.
                if (axis && axis->getSetting(0).toBool())
                    options.append({axisName(name, type), target({construct->uuid(), type, QUuid(), 0})});
            }
        }
        break;
    case TypePlayback:
        m_logic->appendPlaybackOptions(&options);
        break;
    case TypeTimeStore:
        m_logic->appendStoreOptions(&options);
        break;
    default:
        break;
    }
    return options;
}
