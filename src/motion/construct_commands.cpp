/*
 * Edits a construct's links and settings and passes the matching commands on. An edit called with
 * remote set only emits clientRemoteCommand with the JSON and leaves the local state alone;
 * without it, the edit changes the construct and emits serverRemoteCommand.
 * processMessageFromRemote takes such a command apart, checks the types of its values and calls
 * the same edits with remote false. Links enter and leave m_links through changeLinks, so that an
 * owning Items can wrap the change and the links are told the moving state afresh.
 */
#include "motion/construct.h"

#include "core/utils.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>
#include <memory>

// --- links --------------------------------------------------------------------

void Construct::changeLinks(const std::function<void()> &change)
{
    // An Items parent runs the change through changeMemberList; without one it runs directly. The
    // callers pass lambdas that capture locals by reference, so the change has to be finished when
    // this method returns.
    if (auto *items = qobject_cast<Items *>(QObject::parent()))
        items->changeMemberList(change);
    else
        change();
    // updateStatusText compares this with 0 or 1, so -1 matches neither and forces one pass over
    // the links even if the movement did not change.
    m_linksToldMoving = -1; // the next status computation tells every link
}

// Builds the link from JSON and takes it into m_links; null comes back if the JSON gives no link
// or its uuid is already in the list. The returned pointer stays with the construct, which lets go
// of it in removeLink.
Link *Construct::appendLinkFromJson(const QJsonObject &linkJson)
{
    Link *link = Link::fromJson(linkJson, m_devices, m_clientMode, this, m_uuid);
    if (!link)
        return nullptr;
    if (findLink(link->uuid())) {
        qCWarning(lcMotion) << "@Construct" << m_name << "already has link"
                            << Utils::uuidToText(link->uuid());
        // Neither listed nor connected yet, so it can be deleted at once, without the deleteLater
        // that removeLink uses.
        delete link;
        return nullptr;
    }
    changeLinks([&] { m_links.append(link); });
    // A new link has missed the earlier pose and movement updates, so it gets its anchor, end
    // point and moving state here instead of waiting for the construct's next change. In client
    // mode its flags and log are not wired up.
    if (!m_clientMode) {
        connect(link, &Link::linkFlagsChanged, this, &Construct::linkFlagsChanged);
        connect(link, &Link::log, this, qOverload<QString, QString, QString>(&Construct::processLog));
        updateLinkAnchor(link);
        updateLinkEndPoint(link);
        link->setConstructMoving(isMoving());
    }
    return link;
}

// Uses the template only as a source of JSON and lists a separate link built from it, so the
// template stays the caller's. With remote set, true means that the command was emitted, not that
// a link exists.
bool Construct::addLink(Link *templateLink, bool remote)
{
    if (!templateLink)
        return false;
    const QJsonObject linkJson = templateLink->toJson(false);
    const QJsonObject data{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                           {QStringLiteral("link"), linkJson}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-add-link"), data);
        return true;
    }
    Link *link = appendLinkFromJson(linkJson);
    if (!link)
        return false;
    emit newLink(this, link);
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("construct-add-link"), data);
    return true;
}

bool Construct::addNewLink(bool remote)
{
    if (remote) {
        // Without a "link" object in the command, the receiver takes its addNewLink branch and
        // creates the fresh link there.
        emit clientRemoteCommand(QStringLiteral("construct-add-link"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return true;
    }
    Link fresh(nullptr, m_uuid, true, QString(), nullptr, 0, 0, 0, 0, 0, 0, 0, Link::WireLink);
    return addLink(&fresh, false);
}

bool Construct::copyLink(Link *source, bool remote)
{
    if (!source)
        return false;
    // With the source's uuid in it, appendLinkFromJson would refuse the copy as a duplicate.
    const QJsonObject withoutIds = source->toJson(true);
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-add-link"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("link"), withoutIds}});
        return true;
    }
    // The copy's own uuid goes out, so every mirror builds it under the same.
    std::unique_ptr<Link> copy(Link::fromJson(withoutIds, m_devices, true, nullptr, m_uuid));
    return copy && addLink(copy.get(), false);
}

// The link must still be a live object, since its uuid is read before the list is checked.
// Locally, a link that is not in m_links gives false and stays untouched.
bool Construct::removeLink(Link *link, bool remote)
{
    if (!link)
        return false;
    const QJsonObject data{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                           {QStringLiteral("link-uuid"), Utils::uuidToText(link->uuid())}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-remove-link"), data);
        return true;
    }
    if (!m_links.contains(link))
        return false;
    const QUuid linkUuid = link->uuid();
    changeLinks([&] { m_links.removeAll(link); });
    // The link lives on until its deferred deletion; from here on it can no longer reach
    // linkFlagsChanged or processLog of this construct.
    disconnect(link, nullptr, this, nullptr);
    link->setMotionDevice(nullptr);
    link->deleteLater(); // out of the engine's reach since the list changed
    emit linkRemoved(this, linkUuid);
    emit serverRemoteCommand(QStringLiteral("construct-remove-link"), data);
    // The flags of the remaining links are joined again: with 0x1 on the removed link and 0x10000
    // on another, m_linkFlags goes from 0x10001 to 0x10000. The flag that is left stops the tree
    // once more.
    if (!m_clientMode)
        linkFlagsChanged(); // the removed link's flags no longer count
    return true;
}

// A null link gives an empty link-uuid, which lets the setters build their command before they
// check the link.
QJsonObject Construct::linkCommand(Link *link) const
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("link-uuid"), link ? Utils::uuidToText(link->uuid()) : QString()}};
}

void Construct::setLinkParameter(Link *link, int index, double value, bool remote)
{
    QJsonObject data = linkCommand(link);
    const QString name = Link::parameterName(index);
    // An index without a name leaves the key out, and processMessageFromRemote then skips the
    // command because it wants a text parameter.
    if (!name.isEmpty())
        data.insert(QStringLiteral("parameter"), name);
    data.insert(QStringLiteral("value"), value);
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-set-link"), data);
        return;
    }
    if (hasLink(link)) {
        link->setParameter(index, value);
        emit linkModified(link);
    }
    emit serverRemoteCommand(QStringLiteral("construct-set-link"), data);
}

void Construct::setLinkType(Link *link, int type, bool remote)
{
    QJsonObject data = linkCommand(link);
    data.insert(QStringLiteral("parameter"), QStringLiteral("linktype"));
    data.insert(QStringLiteral("value"), Link::typeToText(type));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-set-link"), data);
        return;
    }
    if (!hasLink(link))
        return;
    link->setLinkType(type);
    emit linkModified(link);
    emit serverRemoteCommand(QStringLiteral("construct-set-link"), data);
}

void Construct::setLinkMotion(Link *link, Device *device, bool remote)
{
    QJsonObject data = linkCommand(link);
    data.insert(QStringLiteral("parameter"), QStringLiteral("motion"));
    data.insert(QStringLiteral("value"), device ? Utils::uuidToText(device->uuid()) : QString());
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-set-link"), data);
        return;
    }
    if (!hasLink(link))
        return;
    link->setMotionDevice(device);
    emit linkModified(link);
    emit serverRemoteCommand(QStringLiteral("construct-set-link"), data);
}

// Several links may share one device, so the walk goes on after a hit. Unlike setLinkMotion, this
// emits neither a command nor linkModified.
void Construct::unbindDevice(Device *device)
{
    if (!device)
        return;
    for (Link *link : qAsConst(m_links)) {
        if (link->motionDevice() == device)
            link->setMotionDevice(nullptr);
    }
}

Link *Construct::findLink(const QUuid &uuid) const
{
    for (Link *link : m_links) {
        if (link->uuid() == uuid)
            return link;
    }
    return nullptr;
}

int Construct::linkIndex(const QUuid &uuid) const
{
    for (int i = 0; i < m_links.size(); ++i) {
        if (m_links.at(i)->uuid() == uuid)
            return i;
    }
    return -1;
}

// --- commands -----------------------------------------------------------------

void Construct::processMessageFromRemote(const QString &command, const QJsonObject &json,
                                         QList<Construct *> *constructs)
{
    if (command == QLatin1String("construct-set-settings")) {
        // The fixed order makes the result independent of the key order in the JSON object. A
        // setting missing from the message reads as undefined, fails the type test below and keeps
        // its value, so a message may carry just one setting.
        static const int Order[] = {Name,      Type,      Premove,   Postmove,  MediaOutput, Plumb,
                                    PositionX, PositionY, PositionZ, RotationX, RotationY,   RotationZ};
        for (int index : Order) {
            const QJsonValue value = json.value(settingKey(index));
            // Name and Type need text, MediaOutput and Plumb a bool, the others a number; a Plumb
            // sent as the text "true" is skipped.
            const bool typed = index == Name || index == Type           ? value.isString()
                               : index == MediaOutput || index == Plumb ? value.isBool()
                                                                        : value.isDouble();
            if (typed)
                setSetting(index, value.toVariant(), false);
        }
    } else if (command == QLatin1String("construct-reset")) {
        sendReset(false);
    } else if (command == QLatin1String("construct-add-link")) {
        const QJsonValue linkValue = json.value(QStringLiteral("link"));
        if (linkValue.isObject()) {
            std::unique_ptr<Link> temporary(
                Link::fromJson(linkValue.toObject(), m_devices, true, nullptr, m_uuid));
            if (temporary)
                addLink(temporary.get(), false);
        } else {
            addNewLink(false);
        }
    } else if (command == QLatin1String("construct-remove-link")) {
        const QJsonValue linkUuid = json.value(QStringLiteral("link-uuid"));
        if (linkUuid.isString()) {
            if (Link *link = findLink(Utils::textToUuid(linkUuid.toString())))
                removeLink(link, false);
        }
    } else if (command == QLatin1String("construct-set-link")) {
        const QJsonValue linkUuid = json.value(QStringLiteral("link-uuid"));
        const QJsonValue parameter = json.value(QStringLiteral("parameter"));
        const QJsonValue value = json.value(QStringLiteral("value"));
        Link *link = linkUuid.isString() ? findLink(Utils::textToUuid(linkUuid.toString())) : nullptr;
        if (link && parameter.isString() && (value.isDouble() || value.isString())) {
            const QString name = parameter.toString();
            int index = -1;
            for (int i = 0; i < Link::ParameterCount; ++i) {
                if (name == Link::parameterName(i))
                    index = i;
            }
            if (index >= 0)
                setLinkParameter(link, index, value.isDouble() ? value.toDouble() : 0.0, false);
            else if (name == QLatin1String("linktype"))
                setLinkType(link, Link::typeFromText(value.toString()), false);
            else if (name == QLatin1String("motion")) {
                const QUuid deviceUuid = Utils::textToUuid(value.toString());
                Device *device = nullptr;
                // Without a device list, with a null uuid or without a match, device stays null
                // and setLinkMotion clears the binding. Null entries in the list are passed over.
                for (int i = 0; m_devices && !deviceUuid.isNull() && i < m_devices->size(); ++i) {
                    if (m_devices->at(i) && m_devices->at(i)->uuid() == deviceUuid)
                        device = m_devices->at(i);
                }
                setLinkMotion(link, device, false);
            }
        }
    } else if (command == QLatin1String("construct-moveindex")) {
        const QJsonValue parentUuid = json.value(QStringLiteral("parent_uuid"));
        const QJsonValue index = json.value(QStringLiteral("index"));
        if (parentUuid.isString() && index.isDouble()) {
            Construct *parent = parentUuid.toString().isEmpty()
                                    ? nullptr
                                    : findByUuid(Utils::textToUuid(parentUuid.toString()), constructs);
            setParent(parent, Utils::truncateToInt(index.toDouble()), false);
        }
    } else if (command == QLatin1String("construct-bypass-collision-command")) {
        const QJsonValue active = json.value(QStringLiteral("active"));
        if (active.isBool())
            bypassCollision(active.toBool(), false);
    }
    // Runs for every command, also for those handled above or not known here, so the mesh cluster
    // has to pick out by name what concerns it.
    m_meshCluster->applyCommand(command, json);
}

// --- relays -------------------------------------------------------------------

void Construct::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // insert replaces an existing value, so the command leaves with this construct's uuid even if
    // the sender had put in another.
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit clientRemoteCommand(command, jsonObject);
}

void Construct::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit serverRemoteCommand(command, jsonObject);
}

void Construct::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

void Construct::processLog(MeasurementLog *measurement)
{
    emit log(measurement);
}

// --- upstream -----------------------------------------------------------------

void Construct::receiveMoveCommandUpstream(Axis::AxisType type, double position, double speed, double accel,
                                           double decel, double delay)
{
    // A request from below acts on the parent's axis of the same type, not on this construct's
    // own. If getAxis finds none, the request is dropped; the three receivers that follow work the
    // same way.
    if (Axis *axis = getAxis(parentConstruct(), type))
        axis->move(position, speed, accel, decel, delay, false, false);
}

void Construct::receiveNewPositionUpstream(Axis::AxisType type, double position)
{
    if (Axis *axis = getAxis(parentConstruct(), type))
        axis->reference(position, false);
}

void Construct::receiveStopCommandUpstream(Axis::AxisType type)
{
    if (Axis *axis = getAxis(parentConstruct(), type))
        axis->stop(false);
}

void Construct::receiveControlledStopCommandUpstream(Axis::AxisType type, double decel)
{
    if (Axis *axis = getAxis(parentConstruct(), type))
        axis->controlledStop(decel, false);
}
