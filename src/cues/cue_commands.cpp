// The cue's own commands: the operations behind them and the router that
// applies the incoming ones.
#include "cues/cue.h"

#include "core/utils.h"
#include "cues/target.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHash>
#include <QVector>

namespace {

// The setters write these keys and processCommand() reads them back. A peer that used another text
// would have its command ignored, because a missing key fails the type checks there.
const QString kCueCommandsUuid = QStringLiteral("uuid");
const QString kType = QStringLiteral("type");
const QString kMotionUuid = QStringLiteral("motion-uuid");
const QString kMotionAxis = QStringLiteral("motion-axis");
const QString kMotionOutput = QStringLiteral("motion-output");
const QString kParameter = QStringLiteral("parameter");
const QString kValue = QStringLiteral("value");

// Parameters a device or axis target takes by command: position ... period.
constexpr int kMotionParameters = Target::Period + 1;

// The tag selects an unchecked static_cast, so type and object have to belong together. A null
// object or a type outside the three gives a null uuid.
QUuid uuidOf(int type, QObject *object)
{
    if (!object)
        return QUuid();
    switch (type) {
    case Target::DeviceTarget:
        return static_cast<Device *>(object)->uuid();
    case Target::ConstructTarget:
        return static_cast<Construct *>(object)->uuid();
    case Target::IoTarget:
        return static_cast<IO *>(object)->getUuid();
    default:
        return QUuid();
    }
}

Device *deviceIn(const QList<Device *> *devices, const QUuid &uuid)
{
    if (devices) {
        for (Device *device : *devices) {
            if (device->uuid() == uuid)
                return device;
        }
    }
    return nullptr;
}

} // namespace

// The uuid tells the receiver which cue is meant. processCommand() does not compare it with its
// own, so its caller has to have picked the right cue.
QJsonObject Cue::payload() const
{
    return QJsonObject{{kCueCommandsUuid, m_uuidText}};
}

// Returns the flag so that a setter can leave at once: with remote set the change is merely
// requested, and the stored value stays until the setter is called with remote false.
bool Cue::sendIfRemote(const QString &suffix, const QJsonObject &payload, bool remote)
{
    if (remote)
        emit clientRemoteCommand(kindText() + suffix, payload);
    return remote;
}

void Cue::echo(const QString &suffix, const QJsonObject &payload)
{
    // The command texts of the three kinds, made once and only read after
    // (the show documents of both roles use them from their own threads).
    static const QVector<QHash<QString, QString>> commands = [] {
        const QStringList suffixes{"-set-name",    "-set-time",   "-set-checkpoint",
                                   "-move",        "-set-heldby", "-set-loop",
                                   "-set-autorun", "-set-target", "-clear-target"};
        QVector<QHash<QString, QString>> table;
        // The lookup below uses m_kind as the row number, which is right as long as SimpleCueKind
        // is 0 and the kinds follow one another without gaps.
        for (int kind = SimpleCueKind; kind <= TimeLineKind; ++kind) {
            QHash<QString, QString> texts;
            for (const QString &verb : suffixes)
                texts.insert(verb, kindText(kind) + verb);
            table.append(texts);
        }
        return table;
    }();
    const QHash<QString, QString> *texts =
        m_kind >= 0 && m_kind < commands.size() ? &commands.at(m_kind) : nullptr;
    // Without a row, texts is null and a default iterator stands in; the emit tests texts first,
    // so that iterator is not compared or read. A suffix that is not in the table still goes out,
    // joined on the spot.
    const auto found = texts ? texts->constFind(suffix) : QHash<QString, QString>::const_iterator();
    emit serverRemoteCommand(texts && found != texts->constEnd() ? found.value() : kindText() + suffix,
                             payload);
}

// The simple setters share this order: build the payload, leave if remote, store, emit
// cueModified, echo. Listeners to cueModified therefore read the new name.
void Cue::setName(const QString &name, bool remote)
{
    QJsonObject data = payload();
    data.insert(QStringLiteral("name"), name);
    if (sendIfRemote(QStringLiteral("-set-name"), data, remote))
        return;
    m_name = name;
    emit cueModified(this);
    echo(QStringLiteral("-set-name"), data);
}

void Cue::setTime(const QString &text, bool remote)
{
    QJsonObject data = payload();
    data.insert(QStringLiteral("time"), text);
    if (sendIfRemote(QStringLiteral("-set-time"), data, remote))
        return;
    timeFromText(text, m_time);
    emit cueModified(this);
    echo(QStringLiteral("-set-time"), data);
}

void Cue::setCheckpoint(bool checkpoint, bool remote)
{
    QJsonObject data = payload();
    data.insert(QStringLiteral("checkpoint"), checkpoint);
    if (sendIfRemote(QStringLiteral("-set-checkpoint"), data, remote))
        return;
    m_checkpoint = checkpoint;
    // A checkpoint moves nothing and holds no children; clearing the flag
    // leaves the tree as it is.
    if (checkpoint) {
        // move() takes the child out of m_children, so the loop walks a copy. With children A and
        // B, index -1 appends them to their owner list in that order, and their move echoes go out
        // before the checkpoint echo.
        const QList<Cue *> children = m_children;
        for (Cue *child : children)
            child->move(nullptr, -1, false);
    }
    emit cueModified(this);
    emit cueStatusChanged(this);
    echo(QStringLiteral("-set-checkpoint"), data);
}

void Cue::move(Cue *newParent, int index, bool remote)
{
    // The payload is kept between moves: a sort moves every cue of a list,
    // and rebuilding the object each time would dominate its cost.
    static const QString kParentUuid = QStringLiteral("parent_uuid");
    static const QString kIndex = QStringLiteral("index");
    const QString parentText = newParent ? newParent->m_uuidText : QString();
    // A new parent rebuilds the payload, while a new index alone replaces one key: going from
    // index 3 to 4 at the top level rewrites just "index". The two remembered values must change
    // together with m_moveEcho, or a later move would send stale data.
    if (m_moveEcho.isEmpty() || m_moveEchoParent != parentText) {
        m_moveEcho = QJsonObject{{kCueCommandsUuid, m_uuidText}, {kParentUuid, parentText}, {kIndex, index}};
        m_moveEchoParent = parentText;
        m_moveEchoIndex = index;
    } else if (m_moveEchoIndex != index) {
        m_moveEcho.insert(kIndex, index);
        m_moveEchoIndex = index;
    }
    static const QString kMove = QStringLiteral("-move");
    if (sendIfRemote(kMove, m_moveEcho, remote))
        return;
    // Accepting this would close a ring of parents and cut the branch off from the tree. The
    // refusal comes before anything is detached, so neither cueModified nor an echo follows. A
    // remote request has already left and is judged where it is applied.
    if (newParent == this || (newParent && isAncestorOf(newParent))) {
        qCWarning(lcCues) << "@Cue move of" << m_name << "under itself or one of its descendants refused";
        return;
    }
    // A cue sits either among its parent's children or in the owner list, so it is taken out of
    // one of them. m_ownerList stays set under a parent, which lets a later move to no parent find
    // the top-level list again.
    if (m_parent) {
        m_parent->m_children.removeOne(this);
    } else if (m_ownerList) {
        // A cue already at its place (a sort walking its list) stays put
        // without a scan of the list.
        if (!newParent && index >= 0 && index < m_ownerList->size() && m_ownerList->at(index) == this) {
            emit cueModified(this);
            echo(kMove, m_moveEcho);
            return;
        }
        m_ownerList->removeOne(this);
    }
    m_parent = newParent;
    if (newParent) {
        newParent->insertChild(this, index);
    } else if (m_ownerList) {
        // The index counts in the list after this cue was taken out. Moving A in [A, B, C] to
        // index 1 gives [B, A, C]; index 2 equals the remaining size and appends, giving [B, C,
        // A]. A negative index appends too.
        if (index < 0 || index >= m_ownerList->size())
            m_ownerList->append(this);
        else
            m_ownerList->insert(index, this);
    }
    emit cueModified(this);
    echo(kMove, m_moveEcho);
}

// The condition is stored with its device pointer, so the device has to outlive it or be dropped
// through clearTargetsOn(). No device travels as an empty uuid text.
void Cue::setHeldBy(const HoldCondition &condition, bool remote)
{
    QJsonObject data = payload();
    data.insert(QStringLiteral("heldby_uuid"),
                condition.device ? Utils::uuidToText(condition.device->uuid()) : QString());
    data.insert(QStringLiteral("heldby_activewhen"), activeWhenToText(condition.activeWhen));
    data.insert(QStringLiteral("heldby_value"), condition.value);
    if (sendIfRemote(QStringLiteral("-set-heldby"), data, remote))
        return;
    m_heldBy = condition;
    emit cueModified(this);
    echo(QStringLiteral("-set-heldby"), data);
}

void Cue::setLoop(Cue *link, int times, bool remote)
{
    if (remote) {
        QJsonObject data = payload();
        data.insert(QStringLiteral("uuid-link"), link ? link->m_uuidText : QString());
        data.insert(QStringLiteral("times"), times);
        sendIfRemote(QStringLiteral("-set-loop"), data, true);
        return;
    }
    // A link has to be among the ancestors or in the tree under the last one collected. If no
    // ancestor is found, the link is dropped whatever was asked for.
    QList<Cue *> candidates;
    collectAncestors(candidates, this);
    Cue *stored = nullptr;
    int loops = 0;
    if (!candidates.isEmpty()) {
        collectTree(candidates, candidates.last());
        if (link && candidates.contains(link)) {
            // The count is kept only with an accepted link. A foreign link with times 3 ends as no
            // link and 0 loops; a valid link with times -2 stays, with 0 loops. The echo carries
            // these stored values, not the arguments.
            stored = link;
            loops = times > 0 ? times : 0;
        }
    }
    m_link = stored;
    m_loops = loops;
    QJsonObject data = payload();
    data.insert(QStringLiteral("uuid-link"), stored ? stored->m_uuidText : QString());
    data.insert(QStringLiteral("times"), loops);
    emit cueModified(this);
    echo(QStringLiteral("-set-loop"), data);
}

void Cue::setAutorun(bool autorun, bool remote)
{
    QJsonObject data = payload();
    data.insert(QStringLiteral("autorun"), autorun);
    if (sendIfRemote(QStringLiteral("-set-autorun"), data, remote))
        return;
    m_autorun = autorun;
    emit cueModified(this);
    echo(QStringLiteral("-set-autorun"), data);
}

// Changes the target at index found, or appends the one that create() builds with the value
// already in it. A negative parameter means that value is a trigger mode.
template <typename Create> void Cue::applyTargetValue(int found, Create create, int parameter, double value)
{
    Target *target = targetAt(found);
    if (target) {
        if (parameter >= 0)
            target->setParameter(parameter, value);
        else
            target->setTriggerMode(int(value));
    } else {
        target = create();
        m_targets.append(target);
    }
    emit targetModified(target);
}

void Cue::setDeviceTargetValue(Device *device, int parameter, double value, bool remote)
{
    // This check comes first because the code below reads device->uuid() and uses parameter as an
    // index into v.
    if (!device || parameter < 0 || parameter >= kMotionParameters) {
        qCWarning(lcCues) << "@Cue device target value without a device or with parameter" << parameter
                          << "ignored";
        return;
    }
    QJsonObject data = payload();
    data.insert(kType, Target::typeToText(Target::DeviceTarget));
    data.insert(kMotionUuid, Utils::uuidToText(device->uuid()));
    data.insert(kParameter, Target::parameterName(parameter));
    data.insert(kValue, value);
    if (sendIfRemote(QStringLiteral("-set-target"), data, remote))
        return;
    applyTargetValue(
        deviceTargetIndex(device),
        [&] {
            // Starting values in parameter order, position first. Setting the speed of a device
            // that has no target yet therefore also gives it position 0, while the period stays at
            // -1, with which execute() starts no universal timer.
            double v[kMotionParameters] = {0, -1, -1, -1, 0, -1, -1, -1};
            v[parameter] = value;
            return new Target(this, device, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        },
        parameter, value);
    echo(QStringLiteral("-set-target"), data);
}

void Cue::setAxisTargetValue(Construct *construct, int axisType, int parameter, double value, bool remote)
{
    // Refusing an axis the construct lacks keeps such a target from being stored. Construct and
    // axis together identify a target, so two axes of one construct have separate targets.
    if (!construct || !construct->getAxis(axisType) || parameter < 0 || parameter >= kMotionParameters) {
        qCWarning(lcCues) << "@Cue axis target value without a construct axis or with parameter" << parameter
                          << "ignored";
        return;
    }
    QJsonObject data = payload();
    data.insert(kType, Target::typeToText(Target::ConstructTarget));
    data.insert(kMotionUuid, Utils::uuidToText(construct->uuid()));
    data.insert(kMotionAxis, Axis::typeToText(axisType));
    data.insert(kParameter, Target::parameterName(parameter));
    data.insert(kValue, value);
    if (sendIfRemote(QStringLiteral("-set-target"), data, remote))
        return;
    applyTargetValue(
        constructTargetIndex(construct, axisType),
        [&] {
            double v[kMotionParameters] = {0, -1, -1, -1, 0, -1, -1, -1};
            v[parameter] = value;
            return new Target(this, construct, axisType, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        },
        parameter, value);
    echo(QStringLiteral("-set-target"), data);
}

void Cue::setIoTargetValue(IO *io, const QUuid &output, int parameter, double value, bool remote)
{
    if (!io || (parameter != Target::Delay && parameter != Target::PulseTimer)) {
        qCWarning(lcCues) << "@Cue IO target value without a device or with parameter" << parameter
                          << "ignored";
        return;
    }
    QJsonObject data = payload();
    data.insert(kType, Target::typeToText(Target::IoTarget));
    data.insert(kMotionUuid, Utils::uuidToText(io->getUuid()));
    data.insert(kMotionOutput, Utils::uuidToText(output));
    data.insert(kParameter, Target::parameterName(parameter));
    data.insert(kValue, value);
    if (sendIfRemote(QStringLiteral("-set-target"), data, remote))
        return;
    applyTargetValue(
        ioTargetIndex(io, output),
        [&] {
            // A new output target starts as IO::On, with pulse time before delay in the arguments.
            // The number not being set starts at 0: a delay of 2 gives On, 0, 2.
            return new Target(this, io, output, IO::On, parameter == Target::PulseTimer ? value : 0,
                              parameter == Target::Delay ? value : 0);
        },
        parameter, value);
    echo(QStringLiteral("-set-target"), data);
}

// This shares the -set-target command with the numeric values; the parameter text trigger-mode and
// a string value tell the router which IO setter to call.
void Cue::setIoTriggerMode(IO *io, const QUuid &output, int mode, bool remote)
{
    if (!io) {
        qCWarning(lcCues) << "@Cue IO trigger mode without a device ignored";
        return;
    }
    QJsonObject data = payload();
    data.insert(kType, Target::typeToText(Target::IoTarget));
    data.insert(kMotionUuid, Utils::uuidToText(io->getUuid()));
    data.insert(kMotionOutput, Utils::uuidToText(output));
    data.insert(kParameter, QStringLiteral("trigger-mode"));
    data.insert(kValue, IO::digitalOutputModeToString(mode));
    if (sendIfRemote(QStringLiteral("-set-target"), data, remote))
        return;
    // The -1 makes applyTargetValue() store mode as a trigger mode; it travels as a double and is
    // cast back to int there.
    applyTargetValue(
        ioTargetIndex(io, output), [&] { return new Target(this, io, output, mode, 0, 0); }, -1, mode);
    echo(QStringLiteral("-set-target"), data);
}

// The type decides which arguments count: axisType for a construct, output for an IO. The object
// is cast without a check, so it must be of the class that type names.
void Cue::clearTarget(int type, QObject *object, int axisType, const QUuid &output, bool remote)
{
    QJsonObject data = payload();
    data.insert(kType, Target::typeToText(type));
    if (type >= Target::DeviceTarget && type <= Target::IoTarget)
        data.insert(kMotionUuid, Utils::uuidToText(uuidOf(type, object)));
    data.insert(kMotionAxis, Axis::typeToText(axisType));
    data.insert(kMotionOutput, Utils::uuidToText(output));
    if (sendIfRemote(QStringLiteral("-clear-target"), data, remote))
        return;
    int found = -1;
    switch (type) {
    case Target::DeviceTarget:
        found = deviceTargetIndex(static_cast<Device *>(object));
        break;
    case Target::ConstructTarget:
        found = constructTargetIndex(static_cast<Construct *>(object), axisType);
        break;
    case Target::IoTarget:
        found = ioTargetIndex(static_cast<IO *>(object), output);
        break;
    default:
        break;
    }
    // Clearing a target that is not there skips targetCleared, yet the echo below is sent in both
    // cases.
    if (found >= 0) {
        m_targets.removeAt(found);
        emit targetCleared();
    }
    echo(QStringLiteral("-clear-target"), data);
}

// The loop walks a copy because clearTarget() removes entries from m_targets. Going through
// clearTarget() gives one echo per target, which emptying the list directly would not.
void Cue::clearTargetsOfType(int type)
{
    const QList<Target *> targets = m_targets;
    for (const Target *t : targets) {
        if (t->type() == type)
            clearTarget(type, t->motionObject(), t->axis(), t->output(), false);
    }
}

void Cue::clearDeviceTargets()
{
    clearTargetsOfType(Target::DeviceTarget);
}

void Cue::clearConstructTargets()
{
    clearTargetsOfType(Target::ConstructTarget);
}

void Cue::clearIoTargets()
{
    clearTargetsOfType(Target::IoTarget);
}

void Cue::clearTargetsOn(QObject *object)
{
    // Without this return, a null object would match targets whose motionObject() is null.
    if (!object)
        return;
    const QList<Target *> targets = m_targets;
    for (const Target *t : targets) {
        if (t->motionObject() == object)
            clearTarget(t->type(), t->motionObject(), t->axis(), t->output(), false);
    }
    // The hold loses its device but keeps activeWhen and value.
    if (m_heldBy.device && m_heldBy.device == object) {
        HoldCondition condition = m_heldBy;
        condition.device = nullptr;
        setHeldBy(condition, false);
    }
}

// The values are replayed through the setters, so a target this cue already has on the same item
// is overwritten, not doubled. A device or axis source costs one echo per parameter, and the first
// call creates the target if needed. A source without its item is logged and ignored there.
void Cue::copyTargetFrom(const Target *source)
{
    if (!source)
        return;
    switch (source->type()) {
    case Target::DeviceTarget:
        for (int p = 0; p < kMotionParameters; ++p)
            setDeviceTargetValue(source->device(), p, source->parameter(p), false);
        break;
    case Target::ConstructTarget:
        for (int p = 0; p < kMotionParameters; ++p)
            setAxisTargetValue(source->construct(), source->axis(), p, source->parameter(p), false);
        break;
    case Target::IoTarget:
        // The first call may create the target as IO::On; the trigger mode set last replaces that
        // with the mode of the source.
        setIoTargetValue(source->io(), source->output(), Target::PulseTimer,
                         source->parameter(Target::PulseTimer), false);
        setIoTargetValue(source->io(), source->output(), Target::Delay, source->parameter(Target::Delay),
                         false);
        setIoTriggerMode(source->io(), source->output(), source->triggerMode(), false);
        break;
    default:
        break;
    }
}

void Cue::processCommand(const QString &command, const QJsonObject &data, const QList<Cue *> *cueList,
                         Items *items)
{
    processCommand(
        command, data, [cueList](const QUuid &uuid) { return findCueIn(uuid, cueList); }, items);
}

// Applies a command by calling the matching setter with remote false, so the change is stored and
// echoed, not sent on as a request. A required field that is missing or of the wrong JSON type
// makes the command do nothing.
void Cue::processCommand(const QString &command, const QJsonObject &data,
                         const std::function<Cue *(const QUuid &)> &find, Items *items)
{
    const QString prefix = kindText();
    if (!command.startsWith(prefix))
        return;
    // This is a view into command, not a copy; it stays valid because command outlives the call.
    const QStringRef suffix = command.midRef(prefix.size());
    const auto isString = [&data](const QString &key) { return data.value(key).isString(); };
    const auto text = [&data](const QString &key) { return data.value(key).toString(); };
    // An empty text means no cue, which is how move() and setLoop() write the top level and an
    // absent link. The lookup is not called for it.
    const auto findIn = [&find](const QString &uuidText) {
        return uuidText.isEmpty() ? nullptr : find(Utils::textToUuid(uuidText));
    };

    if (suffix == QLatin1String("-set-name")) {
        if (isString(QStringLiteral("name")))
            setName(text(QStringLiteral("name")), false);
    } else if (suffix == QLatin1String("-set-time")) {
        if (isString(QStringLiteral("time")))
            setTime(text(QStringLiteral("time")), false);
    } else if (suffix == QLatin1String("-set-checkpoint")) {
        const QJsonValue value = data.value(QStringLiteral("checkpoint"));
        if (value.isBool())
            setCheckpoint(value.toBool(), false);
    } else if (suffix == QLatin1String("-move")) {
        const QJsonValue index = data.value(QStringLiteral("index"));
        if (isString(QStringLiteral("parent_uuid")) && index.isDouble())
            move(findIn(text(QStringLiteral("parent_uuid"))), Utils::truncateToInt(index.toDouble()), false);
    } else if (suffix == QLatin1String("-set-heldby")) {
        const QJsonValue value = data.value(QStringLiteral("heldby_value"));
        if (isString(QStringLiteral("heldby_uuid")) && isString(QStringLiteral("heldby_activewhen")) &&
            value.isDouble()) {
            HoldCondition condition;
            // The device comes from m_devices and not from items, so a hold can be set with a null
            // items. Without a match the hold has no device.
            condition.device =
                deviceIn(m_devices, Utils::textToUuid(data.value(QStringLiteral("heldby_uuid"))));
            condition.activeWhen = activeWhenFromText(text(QStringLiteral("heldby_activewhen")));
            condition.value = value.toDouble();
            setHeldBy(condition, false);
        }
    } else if (suffix == QLatin1String("-set-loop")) {
        const QJsonValue times = data.value(QStringLiteral("times"));
        if (isString(QStringLiteral("uuid-link")) && times.isDouble())
            setLoop(findIn(text(QStringLiteral("uuid-link"))), Utils::truncateToInt(times.toDouble()), false);
    } else if (suffix == QLatin1String("-set-autorun")) {
        const QJsonValue value = data.value(QStringLiteral("autorun"));
        if (value.isBool())
            setAutorun(value.toBool(), false);
    } else if (suffix == QLatin1String("-clear-target")) {
        if (!items || !isString(kMotionUuid) || !isString(kType))
            return;
        const QUuid uuid = Utils::textToUuid(data.value(kMotionUuid));
        // Choosing the lookup by type makes the object fit the cast in clearTarget(). A construct
        // also needs its axis text and an IO its output uuid; arguments that do not apply are
        // passed as -1 or a null uuid.
        switch (Target::typeFromText(text(kType))) {
        case Target::ConstructTarget:
            if (Construct *construct = items->findConstruct(uuid)) {
                if (isString(kMotionAxis))
                    clearTarget(Target::ConstructTarget, construct, Axis::typeFromText(text(kMotionAxis)),
                                QUuid(), false);
            }
            break;
        case Target::IoTarget:
            if (IO *io = items->findIo(uuid)) {
                if (isString(kMotionOutput))
                    clearTarget(Target::IoTarget, io, -1, Utils::textToUuid(data.value(kMotionOutput)),
                                false);
            }
            break;
        case Target::DeviceTarget:
            if (Device *device = items->findDevice(uuid))
                clearTarget(Target::DeviceTarget, device, -1, QUuid(), false);
            break;
        default:
            break;
        }
    } else if (suffix == QLatin1String("-set-target")) {
        if (!items || !isString(kMotionUuid) || !isString(kType) || !isString(kParameter))
            return;
        const QUuid uuid = Utils::textToUuid(data.value(kMotionUuid));
        const QString parameterName = text(kParameter);
        const QJsonValue value = data.value(kValue);
        switch (Target::typeFromText(text(kType))) {
        case Target::ConstructTarget: {
            Construct *construct = items->findConstruct(uuid);
            const int parameter = Target::parameterFromName(parameterName, kMotionParameters);
            if (construct && isString(kMotionAxis) && value.isDouble() && parameter >= 0)
                setAxisTargetValue(construct, Axis::typeFromText(text(kMotionAxis)), parameter,
                                   value.toDouble(), false);
            break;
        }
        case Target::IoTarget: {
            IO *io = items->findIo(uuid);
            if (!io || !isString(kMotionOutput))
                break;
            const QUuid output = Utils::textToUuid(data.value(kMotionOutput));
            const int parameter = Target::parameterFromName(parameterName);
            // The JSON type helps to choose the setter: numbers go to delay and pulse time,
            // strings to the trigger mode. A delay sent as the text "2" fits neither branch and
            // changes nothing.
            if (value.isDouble() && (parameter == Target::Delay || parameter == Target::PulseTimer))
                setIoTargetValue(io, output, parameter, value.toDouble(), false);
            else if (value.isString() && parameterName == QLatin1String("trigger-mode"))
                setIoTriggerMode(io, output, IO::digitalOutputModeFromString(value.toString()), false);
            break;
        }
        case Target::DeviceTarget: {
            Device *device = items->findDevice(uuid);
            const int parameter = Target::parameterFromName(parameterName, kMotionParameters);
            if (device && value.isDouble() && parameter >= 0)
                setDeviceTargetValue(device, parameter, value.toDouble(), false);
            break;
        }
        default:
            break;
        }
    }
}
