/*
 * Creates a construct with its axes and mesh cluster, holds its settings, places it in the tree
 * and converts it to and from JSON. A settings change lands in the members at once, but goes out
 * only when a shared single-shot timer expires, through either the local or the remote sender.
 * Both senders emit settingsChanged before their command, and on the back end that signal also
 * refreshes the simulators and offsets. A move in the tree comes back through treeMoved, which
 * rewires the status signals between parent and child. Loading writes the members directly, so it
 * bypasses the timer and sends no settings command.
 */
#include "motion/construct.h"

#include "core/jsonshape.h"
#include "core/measurementlog.h"
#include "core/utils.h"
#include "motion/axis.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "motion/motioncontrol.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QTimer>

#include <cmath>

namespace {

// Indexed by Construct::Setting, so the order must match that enum. The same strings serve as JSON
// keys when saving and loading.
const char *const SettingKeys[Construct::SettingCount] = {
    "name",      "premove",   "postmove",  "mediaoutput", "plumb",     "positionx",
    "positiony", "positionz", "rotationx", "rotationy",   "rotationz", "type"};

bool isTextSetting(int index)
{
    return index == Construct::Name || index == Construct::Type;
}

bool isBoolSetting(int index)
{
    return index == Construct::MediaOutput || index == Construct::Plumb;
}

} // namespace

// The uuid must be set before the axis loop, because each axis receives it. The axes also receive
// m_statusLevel, which has to outlive them. An empty uuidText gives a fresh uuid, otherwise the
// text is converted.
Construct::Construct(QObject *parent, const QString &name, bool clientMode, ShowSettings *showSettings,
                     QList<Device *> *devices, QList<Construct *> *roots, const QString &uuidText)
    : QObject(parent), TreeNode<Construct>(roots), m_clientMode(clientMode), m_showSettings(showSettings),
      m_devices(devices), m_name(name)
{
    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);
    // The handle is kept because setSetting swaps this slot for the remote sender and back.
    m_settingsConnection = connect(m_settingsTimer, &QTimer::timeout, this, &Construct::sendLocalSettings);
    m_meshCluster = new MeshCluster(this, clientMode, QStringLiteral("construct"));
    connect(m_meshCluster, &MeshCluster::clientRemoteCommand, this, &Construct::receiveCommandForClient);
    connect(m_meshCluster, &MeshCluster::serverRemoteCommand, this, &Construct::receiveCommandForServer);
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_uuidText = Utils::uuidToText(m_uuid);
    // A construct of an items container shares the container's motion gate.
    const Items *items = qobject_cast<Items *>(parent);
    MotionGate *gate = items ? items->motionGate() : nullptr;
    // Axes are appended in type order, so an axis's position in m_axes equals its type.
    // getAxis(int) relies on this.
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        auto *axis = new Axis(clientMode, type, m_statusLevel, showSettings, m_uuid, devices, this);
        axis->setMotionGate(gate);
        connect(axis, &Axis::clientRemoteCommand, this, &Construct::receiveCommandForClient);
        connect(axis, &Axis::serverRemoteCommand, this, &Construct::receiveCommandForServer);
        connect(axis, qOverload<QString, QString, QString>(&Axis::log), this,
                qOverload<QString, QString, QString>(&Construct::processLog));
        // The direct connection runs processLog inside the emit, on the emitting thread, instead
        // of queueing the raw pointer for later.
        connect(axis, qOverload<MeasurementLog *>(&Axis::log), this,
                qOverload<MeasurementLog *>(&Construct::processLog), Qt::DirectConnection);
        connect(axis, &Axis::settingsChanged, this, &Construct::receiveAxissettingsChanged);
        // Only the back end reacts to axis status and upstream motion; a mirror leaves these
        // signals unconnected.
        if (!clientMode) {
            connect(axis, &Axis::statusUpdate, this, &Construct::receiveAxisStatusChanged);
            connect(axis, &Axis::positionRereferenced, this, &Construct::newPositionFromAxis);
            connect(axis, &Axis::moveCommandUpstream, this, &Construct::receiveMoveCommandUpstream);
            connect(axis, &Axis::newPositionUpstream, this, &Construct::receiveNewPositionUpstream);
            connect(axis, &Axis::stopCommandUpstream, this, &Construct::receiveStopCommandUpstream);
            connect(axis, &Axis::controlledStopCommandUpstream, this,
                    &Construct::receiveControlledStopCommandUpstream);
        }
        axis->setPublishedMask(&m_axesPublished);
        m_axes.append(axis);
    }
    if (!clientMode) {
        connect(this, &Construct::settingsChanged, this, &Construct::sendSimulatorSettings);
        connect(this, &Construct::settingsChanged, this, &Construct::setOffsets);
        // With this as the context object, the reset is dropped if the construct is destroyed
        // before the delay ends.
        QTimer::singleShot(FirstResetDelay, this, &Construct::sendLocalReset);
        connect(this, &Construct::statusChanged, this, [this] { m_statusChanged = true; });
    }
    attachToRoots(); // last: only a fully built construct is listed
}

// Compares only the entries of the list itself and does not descend into children. Null entries
// are skipped, and the first match wins.
Construct *Construct::findByUuid(const QUuid &uuid, QList<Construct *> *list)
{
    if (!list)
        return nullptr;
    for (Construct *construct : qAsConst(*list)) {
        if (construct && construct->uuid() == uuid)
            return construct;
    }
    return nullptr;
}

Axis *Construct::getAxis(Construct *construct, int type)
{
    return construct ? construct->getAxis(type) : nullptr;
}

Axis *Construct::getAxis(int type) const
{
    return type >= 0 && type < m_axes.size() ? m_axes.at(type) : nullptr;
}

// --- settings ---------------------------------------------------------------

QString Construct::settingKey(int index)
{
    return index >= 0 && index < SettingCount ? QLatin1String(SettingKeys[index]) : QString();
}

QVariant Construct::getSetting(int index) const
{
    switch (index) {
    case Name:
        return m_name;
    case Premove:
        return m_premove;
    case Postmove:
        return m_postmove;
    case MediaOutput:
        return m_mediaOutput;
    case Plumb:
        return m_plumb;
    case PositionX:
    case PositionY:
    case PositionZ:
        // Array slots follow from the enum order: PositionZ is 7 and PositionX is 5, so it reads
        // slot 2.
        return m_position[index - PositionX];
    case RotationX:
    case RotationY:
    case RotationZ:
        return m_rotation[index - RotationX];
    case Type:
        return m_type;
    default:
        return 0;
    }
}

// The member changes immediately even for a remote edit; only the sending waits. An unchanged
// value returns early, so it neither restarts the timer nor triggers a send.
void Construct::setSetting(int index, const QVariant &value, bool remote)
{
    if (index < 0 || index >= SettingCount)
        return;
    if (!remote && m_pendingEdits.holds(index))
        return; // the user's edit goes out with the pending send
    bool changed = false;
    if (isTextSetting(index)) {
        Utils::setIfChanged(value.toString(), index == Name ? m_name : m_type, changed);
    } else if (isBoolSetting(index)) {
        Utils::setIfChanged(value.toBool(), index == MediaOutput ? m_mediaOutput : m_plumb, changed);
    } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            qCWarning(lcMotion) << "@Construct" << m_name << "refuses a" << SettingKeys[index]
                                << "that is not a finite number";
            return;
        }
        // Text and bool settings are handled above, so only 1, 2 and 5 to 10 arrive here, and the
        // order of the tests matters. Index 6 passes the <= PositionZ test and gives
        // m_position[1]; index 9 falls through to m_rotation[1].
        double *target = index == Premove     ? &m_premove
                         : index == Postmove  ? &m_postmove
                         : index <= PositionZ ? &m_position[index - PositionX]
                                              : &m_rotation[index - RotationX];
        Utils::setIfChanged(number, *target, changed);
    }
    if (!changed)
        return;
    // Noted only in a mirror, so on the back end the set of pending edits stays empty and blocks
    // nothing.
    if (remote && m_clientMode)
        m_pendingEdits.note(index);
    m_settingsTimer->stop();
    m_settingsTimer->setSingleShot(true);
    // Without this disconnect both senders could end up on the timer, and one timeout would send
    // twice.
    disconnect(m_settingsConnection);
    // A pending user edit keeps the remote sender even if the latest change is local. For example,
    // a user edits premove and 100 ms later a local change alters positionx: the timer restarts,
    // and 350 ms after the edit one client command carries both.
    m_settingsConnection = connect(m_settingsTimer, &QTimer::timeout, this,
                                   remote || m_pendingEdits.any() ? &Construct::sendRemoteSettings
                                                                  : &Construct::sendLocalSettings);
    m_settingsTimer->start(SettingsDelay);
}

void Construct::sendLocalSettings()
{
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("construct-set-settings"), toJson());
}

void Construct::sendRemoteSettings()
{
    // Cleared before the signals, so a change made by a listener is no longer held back by edits
    // that are already on their way out.
    m_pendingEdits.clear();
    emit settingsChanged(this);
    emit clientRemoteCommand(QStringLiteral("construct-set-settings"), toJson());
}

// Every setSetting call restarts the same timer, so the copied settings go out together in one
// send. Copying from itself does nothing.
void Construct::copySettingsFrom(Construct *other)
{
    if (!other || other == this)
        return;
    // Name is left out on purpose of the loop below: the copy keeps its own name, as it keeps its
    // own uuid.
    static const int Order[] = {Premove,   Type,      Postmove,  MediaOutput, Plumb,    PositionX,
                                PositionY, PositionZ, RotationX, RotationY,   RotationZ};
    for (int index : Order)
        setSetting(index, other->getSetting(index), false);
    // A separate list value, so the loop stays valid even if the other construct's list changes
    // meanwhile.
    const QList<Link *> links = other->m_links;
    for (Link *link : links)
        copyLink(link, false);
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        if (Axis *axis = getAxis(type))
            axis->copySettingsFrom(other->getAxis(type));
    }
    m_meshCluster->copyFrom(other->m_meshCluster, false);
}

// Emits at once rather than through the settings timer. On the back end the signal also runs
// sendSimulatorSettings and setOffsets.
void Construct::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

// --- tree ---------------------------------------------------------------------

Construct *Construct::rootConstruct() const
{
    // A construct without a parent is its own root.
    const Construct *node = this;
    int steps = 0; // bounded: a damaged tree cannot loop for ever
    while (node->parentConstruct() && steps++ < 100000)
        node = node->parentConstruct();
    return const_cast<Construct *>(node);
}

void Construct::insertChild(Construct *child, int index)
{
    // The tree keeps its own lists; a child is inserted by moving it.
    if (child && child != this)
        child->setParent(this, index, false);
}

// Accepts direct children only. The child is not deleted: it moves to the end of the top level.
bool Construct::removeChild(Construct *child)
{
    if (!child || child->parentConstruct() != this)
        return false;
    child->setParent(nullptr, -1, false);
    return true;
}

// Appends depth first, each parent before its children. Meeting the excluded construct drops its
// whole branch: with A holding B and D, and B holding C, excluding B yields A, D.
void Construct::collectSubtree(const Construct *excluded, QList<Construct *> &out, Construct *start)
{
    if (!start || start == excluded)
        return;
    out.append(start);
    for (Construct *child : start->treeChildren()) {
        if (!child)
            break;
        collectSubtree(excluded, out, child);
    }
}

// Passing this as the excluded construct leaves out the construct and its descendants, which are
// the parents setParent refuses. The current parent is still listed.
void Construct::possibleParents(QList<Construct *> &out) const
{
    if (!treeRoots())
        return;
    const QList<Construct *> &roots = *treeRoots();
    for (int i = 0; i < roots.size(); ++i)
        collectSubtree(this, out, roots.at(i));
}

void Construct::setParent(Construct *parent, int index, bool remote)
{
    placeInTree(parent, index, remote, QStringLiteral("construct-moveindex"));
}

// The old links are cut first, otherwise the construct would keep following its former parent and
// reporting to it. In a mirror nothing is reconnected, since its status comes from the back end.
void Construct::treeMoved(Construct *oldParent)
{
    disconnect(m_parentStatusConnection);
    disconnect(m_notifyUpConnection);
    Construct *parent = parentConstruct();
    if (!m_clientMode) {
        if (parent) {
            m_parentStatusConnection =
                connect(parent, &Construct::statusChanged, this, &Construct::parentPositionChanged);
            m_notifyUpConnection = connect(this, &Construct::statusChangedNotifyUp, parent,
                                           &Construct::updateConstructInfoUpStream);
        }
        // Also called with null, so a construct moved to the top level recomputes without a
        // parent.
        parentPositionChanged(parent);
        // The former parent no longer hears from this construct, so it has to be told to recompute
        // here.
        if (oldParent)
            oldParent->updateStatusText();
        // Must follow the connect above, because that connection carries the signal to the new
        // parent.
        emit statusChangedNotifyUp();
    }
}

// Leaves the tree before anything is torn down, so nobody finds a half-deleted construct there.
// The object itself survives until the event loop runs again, which lets a slot that is still
// executing finish.
void Construct::deleteConstruct()
{
    leaveTree();
    disconnect(m_parentStatusConnection);
    disconnect(m_notifyUpConnection);
    for (Axis *axis : qAsConst(m_axes))
        axis->deleteAxis();
    deleteLater();
}

// --- JSON ---------------------------------------------------------------------

QJsonObject Construct::toJson(QList<QUuid> *usedLibraries) const
{
    // The type counts as a library only when its text converts to a non-null uuid. The contains
    // test keeps a library used by several constructs from being listed twice.
    if (usedLibraries) {
        const QUuid library = Utils::textToUuid(m_type);
        if (!library.isNull() && !usedLibraries->contains(library))
            usedLibraries->append(library);
    }
    // The mesh objects' key is the mesh cluster's to write.
    static const JsonShape shape([] {
        // This lambda runs once, on the first call; later calls start from the same shape.
        QStringList keys{QStringLiteral("uuid"), QStringLiteral("parent_uuid"), QStringLiteral("index"),
                         QStringLiteral("axis"), QStringLiteral("links")};
        for (int index = Name; index < SettingCount; ++index)
            keys.append(QLatin1String(SettingKeys[index]));
        return keys;
    }());
    QJsonObject json = shape.object();
    JsonShape::setText(json, QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    JsonShape::setText(json, QStringLiteral("parent_uuid"),
                       treeParent() ? Utils::uuidToText(treeParent()->uuid()) : QString());
    json.insert(QStringLiteral("index"), indexInParent());
    for (int index = Name; index < SettingCount; ++index) {
        const QLatin1String key(SettingKeys[index]);
        if (isTextSetting(index))
            JsonShape::setText(json, key, getSetting(index).toString());
        else
            json.insert(key, QJsonValue::fromVariant(getSetting(index)));
    }
    QJsonArray axes;
    for (Axis *axis : m_axes)
        axes.append(axis->toJson());
    json.insert(QStringLiteral("axis"), axes);
    QJsonArray links;
    for (Link *link : m_links)
        links.append(link->toJson(false));
    json.insert(QStringLiteral("links"), links);
    return m_meshCluster->templateJson(json, usedLibraries);
}

// An empty "uuid" string passes the check and makes the constructor create a fresh uuid. Name and
// uuid go through the constructor, the other settings straight into the members.
Construct *Construct::fromJson(const QJsonObject &json, bool clientMode, ShowSettings *showSettings,
                               QList<Device *> *devices, QList<Construct *> *roots, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (!name.isString() || !uuid.isString())
        return nullptr;
    auto *construct =
        new Construct(parent, name.toString(), clientMode, showSettings, devices, roots, uuid.toString());
    const QJsonValue type = json.value(QStringLiteral("type"));
    if (type.isString())
        construct->m_type = type.toString();
    // Premove to RotationZ is 1 to 10, which skips the two text settings at 0 and 11; both are
    // already set.
    for (int index = Premove; index <= RotationZ; ++index) {
        const QJsonValue value = json.value(QLatin1String(SettingKeys[index]));
        if (isBoolSetting(index)) {
            if (value.isBool())
                (index == MediaOutput ? construct->m_mediaOutput : construct->m_plumb) = value.toBool();
        } else if (value.isDouble() && std::isfinite(value.toDouble())) {
            double *target = index == Premove     ? &construct->m_premove
                             : index == Postmove  ? &construct->m_postmove
                             : index <= PositionZ ? &construct->m_position[index - PositionX]
                                                  : &construct->m_rotation[index - RotationX];
            *target = value.toDouble();
        }
    }
    construct->m_meshCluster->fromJson(json, clientMode);
    // The older form is imported only on the back end, and only when the cluster's own load
    // produced no mesh objects, so it cannot add to or replace current ones.
    if (!clientMode && construct->m_meshCluster->meshObjects().isEmpty() &&
        json.value(QStringLiteral("object")).isString())
        construct->m_meshCluster->importLegacyMesh(json);
    const QJsonValue axes = json.value(QStringLiteral("axis"));
    // The axes already exist, so each entry only loads values into the axis its type text names.
    // The order of the array does not matter, and a missing or non-array "axis" gives an empty
    // loop.
    for (const QJsonValue &element : axes.toArray()) {
        const QJsonObject object = element.toObject();
        const QJsonValue axisType = object.value(QStringLiteral("type"));
        if (!axisType.isString())
            continue;
        if (Axis *axis = construct->getAxis(Axis::typeFromText(axisType.toString())))
            axis->fromJson(object);
    }
    // Not listed in the items yet: the engine cannot reach the links.
    const QJsonValue links = json.value(QStringLiteral("links"));
    for (const QJsonValue &element : links.toArray())
        construct->appendLinkFromJson(element.toObject());
    // The direct writes above emitted no settingsChanged, so the two slots that normally follow it
    // on the back end are called here by hand.
    construct->setOffsets();
    construct->sendSimulatorSettings();
    return construct;
}
