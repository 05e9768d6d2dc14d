/*
 * Describes what a cue does to one object: a device, one axis of a construct, or one output of an
 * IO. The constructor sets the object pointer and the type together, and the type decides what the
 * pointer is cast to, so the accessor of another kind returns null. The numbers sit in one array
 * indexed by parameter, and parameterNames() gives the JSON key for each index. fromJson() finds
 * the object by uuid and goes through the same constructors, so their defaults apply to loaded
 * targets too.
 */
#include "cues/target.h"

#include "core/utils.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QStringList>

#include <algorithm>

namespace {

double settingOf(const Device *device, int index)
{
    // A null device gives 0, so the constructor can ask without a check; a negative speed then
    // ends up as 0.
    return device ? device->getSetting(index).toDouble() : 0.0;
}

double settingOf(const Axis *axis, int index)
{
    return axis ? axis->getSetting(index).toDouble() : 0.0;
}

const QStringList &parameterNames()
{
    // The order has to match the parameter indexes, because a name is found by index and an index
    // by name. A new parameter needs its name at the same place.
    static const QStringList names{
        QStringLiteral("position"),  QStringLiteral("speed"),  QStringLiteral("accel"),
        QStringLiteral("decel"),     QStringLiteral("delay"),  QStringLiteral("phase"),
        QStringLiteral("amplitude"), QStringLiteral("period"), QStringLiteral("pulse-timer")};
    return names;
}

} // namespace

Target::Target(QObject *parent, Device *device, double position, double speed, double accel, double decel,
               double delay, double phase, double amplitude, double period)
    : QObject(parent), m_object(device), m_type(DeviceTarget)
{
    // The position is stored as given, since a negative one is meaningful; setMotion() treats
    // negative values of the others as not set.
    m_values[Position] = position;
    setMotion(speed, accel, decel, delay, phase, amplitude, period, settingOf(device, Device::ManualSpeed),
              settingOf(device, Device::ManualAccel), settingOf(device, Device::ManualDecel));
}

Target::Target(QObject *parent, Construct *construct, int axisType, double position, double speed,
               double accel, double decel, double delay, double phase, double amplitude, double period)
    : QObject(parent), m_object(construct), m_axis(axisType), m_type(ConstructTarget)
{
    // Fetched here only for its manual settings. A missing axis gives 0 for them.
    const Axis *axis = construct ? construct->getAxis(axisType) : nullptr;
    m_values[Position] = position;
    setMotion(speed, accel, decel, delay, phase, amplitude, period, settingOf(axis, Axis::ManualSpeed),
              settingOf(axis, Axis::ManualAccel), settingOf(axis, Axis::ManualDecel));
}

Target::Target(QObject *parent, IO *io, const QUuid &output, int triggerMode, double pulseTimer, double delay)
    : QObject(parent), m_triggerMode(triggerMode), m_object(io), m_type(IoTarget), m_output(output)
{
    m_values[PulseTimer] = pulseTimer;
    m_values[Delay] = delay;
}

void Target::setMotion(double speed, double accel, double decel, double delay, double phase, double amplitude,
                       double period, double manualSpeed, double manualAccel, double manualDecel)
{
    // A negative value means "use the manual setting": speed -1 with a manual speed of 0.5 gives
    // 0.5, while speed 0 stays 0. Delay, phase, amplitude and period have no such setting, and for
    // them a negative value becomes 0.
    m_values[Speed] = speed < 0 ? manualSpeed : speed;
    m_values[Accel] = accel < 0 ? manualAccel : accel;
    m_values[Decel] = decel < 0 ? manualDecel : decel;
    m_values[Delay] = std::max(0.0, delay);
    m_values[Phase] = std::max(0.0, phase);
    m_values[Amplitude] = std::max(0.0, amplitude);
    m_values[Period] = std::max(0.0, period);
}

double Target::parameter(int index) const
{
    // An index out of range reads as 0, and setParameter() ignores it.
    return index >= 0 && index < ParameterCount ? m_values[index] : 0.0;
}

void Target::setParameter(int index, double value)
{
    if (index >= 0 && index < ParameterCount)
        m_values[index] = value;
}

Device *Target::device() const
{
    // The cast is unchecked, so it relies on the type set together with the pointer by the
    // constructor.
    return m_type == DeviceTarget ? static_cast<Device *>(m_object) : nullptr;
}

Construct *Target::construct() const
{
    return m_type == ConstructTarget ? static_cast<Construct *>(m_object) : nullptr;
}

IO *Target::io() const
{
    return m_type == IoTarget ? static_cast<IO *>(m_object) : nullptr;
}

Axis *Target::axisObject() const
{
    Construct *c = construct();
    // Looked up on each call rather than stored, so the target holds no axis pointer of its own.
    return c ? c->getAxis(m_axis) : nullptr;
}

QUuid Target::objectUuid() const
{
    // Checked before the switch, whose cases use the object without testing it.
    if (!m_object)
        return QUuid();
    switch (m_type) {
    case DeviceTarget:
        return device()->uuid();
    case ConstructTarget:
        return construct()->uuid();
    case IoTarget:
        return io()->getUuid();
    default:
        return QUuid();
    }
}

QString Target::typeToText(int type)
{
    switch (type) {
    case DeviceTarget:
        return QStringLiteral("device");
    case ConstructTarget:
        return QStringLiteral("construct");
    case IoTarget:
        return QStringLiteral("io");
    default:
        return QStringLiteral("notset");
    }
}

int Target::typeFromText(const QString &text)
{
    // Counts through the types, so they must stay consecutive from DeviceTarget to IoTarget. Any
    // other text, "notset" included, gives NotSet.
    for (int type = DeviceTarget; type <= IoTarget; ++type) {
        if (text == typeToText(type))
            return type;
    }
    return NotSet;
}

QString Target::parameterName(int index)
{
    return index >= 0 && index < ParameterCount ? parameterNames().at(index) : QString();
}

int Target::parameterFromName(const QString &name, int count)
{
    const int index = parameterNames().indexOf(name);
    // Only the first count names are accepted: with a count of 5, "delay" (index 4) is found,
    // while "phase" (index 5) gives -1. An unknown name is -1 already and passes through.
    return index < count ? index : -1;
}

QJsonObject Target::toJson() const
{
    // Every key is written for every type, empty where it does not apply, because fromJson()
    // requires most of them whatever the type is.
    QJsonObject json{
        {QStringLiteral("type"), typeToText(m_type)},
        {QStringLiteral("motion-uuid"), m_type == NotSet ? QString() : Utils::uuidToText(objectUuid())},
        {QStringLiteral("motion-axis"), m_type == ConstructTarget ? Axis::typeToText(m_axis) : QString()},
        {QStringLiteral("motion-output"), m_type == IoTarget ? Utils::uuidToText(m_output) : QString()},
        {QStringLiteral("trigger"), IO::digitalOutputModeToString(m_triggerMode)},
    };
    for (int i = 0; i < ParameterCount; ++i)
        json.insert(parameterNames().at(i), m_values[i]);
    return json;
}

Target *Target::fromJson(const QJsonObject &json, Items *items, QObject *parent)
{
    const auto isString = [&json](const char *key) { return json.value(QLatin1String(key)).isString(); };
    const auto isNumber = [&json](const char *key) { return json.value(QLatin1String(key)).isDouble(); };
    const auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toDouble(); };
    // One missing or mistyped field refuses the whole target. Phase, amplitude and period are not
    // asked for, as they are optional, and motion-output is checked only for an IO.
    if (!items || !isString("motion-uuid") || !isString("motion-axis") || !isNumber("pulse-timer") ||
        !isString("trigger") || !isString("type") || !isNumber("position") || !isNumber("speed") ||
        !isNumber("accel") || !isNumber("decel") || !isNumber("delay"))
        return nullptr;
    const QUuid uuid = Utils::textToUuid(json.value(QStringLiteral("motion-uuid")));
    Target *target = nullptr;
    // Each case returns before creating anything if its object is not found, so a refusal leaves
    // no half-made target behind.
    switch (typeFromText(json.value(QStringLiteral("type")).toString())) {
    case ConstructTarget: {
        Construct *construct = items->findConstruct(uuid);
        const int axis = Axis::typeFromText(json.value(QStringLiteral("motion-axis")).toString());
        // A negative axis means that the text names no known axis.
        if (!construct || axis < 0)
            return nullptr;
        // The three -1 values become 0 in setMotion() and stand until the loop below finds numbers
        // for them.
        target = new Target(parent, construct, axis, number("position"), number("speed"), number("accel"),
                            number("decel"), number("delay"), -1, -1, -1);
        break;
    }
    case IoTarget: {
        IO *io = items->findIo(uuid);
        if (!io || !isString("motion-output"))
            return nullptr;
        target = new Target(parent, io, Utils::textToUuid(json.value(QStringLiteral("motion-output"))),
                            IO::digitalOutputModeFromString(json.value(QStringLiteral("trigger")).toString()),
                            number("pulse-timer"), number("delay"));
        break;
    }
    case DeviceTarget: {
        Device *device = items->findDevice(uuid);
        if (!device)
            return nullptr;
        target = new Target(parent, device, number("position"), number("speed"), number("accel"),
                            number("decel"), number("delay"), -1, -1, -1);
        break;
    }
    default:
        return nullptr;
    }
    // A number in the JSON replaces what the constructor left; an absent one leaves it, so targets
    // saved without these keys still load.
    for (int index : {Phase, Amplitude, Period}) {
        const QJsonValue value = json.value(parameterNames().at(index));
        if (value.isDouble())
            target->m_values[index] = value.toDouble();
    }
    // Owned by the given parent through Qt; without a parent the caller has to delete it.
    return target;
}
