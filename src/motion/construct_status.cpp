/*
 * Works out where a construct stands and what status it has. A pose change enters through
 * setOffsets or parentPositionChanged, which turn the parent's pose into axis offsets and end in
 * receiveAxisStatusChanged; there an active circuit places the other axes and the status is
 * computed. updateStatusText joins axis levels, link flags and collision state with the levels of
 * ancestors and descendants, statusToJson packs the result as a delta or in full, and
 * statusFromJson applies it on the client. While m_composing is set, reports from single axes are
 * ignored. Link flags and collisions stop the whole tree from its root.
 */
#include "motion/construct.h"

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/curve.h"
#include "motion/link.h"
#include "motion/meshcluster.h"
#include "motion/motioncontrol.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

// Own flags of a construct for the two status walks.
struct OwnFlags
{
    // Several can be set at once. ancestorStatusLevel ranks them offline, error, active, warning;
    // combinedStatusLevel leaves active out.
    bool error = false;
    bool warning = false;
    bool offline = false;
    bool active = false;
};

} // namespace

// --- pose ---------------------------------------------------------------------

Link::Pose Construct::basePose() const
{
    return Link::Pose{m_position[0], m_position[1], m_position[2],
                      m_rotation[0], m_rotation[1], m_rotation[2]};
}

Link::Pose Construct::ownPose() const
{
    Link::Pose pose;
    // The table follows the order of the axis types, so values[type] and m_axes.at(type) have to
    // mean the same coordinate.
    double *const values[6] = {&pose.x, &pose.y, &pose.z, &pose.pitch, &pose.tilt, &pose.rotate};
    for (int type = Axis::X; type <= Axis::Rotate; ++type)
        *values[type] = m_axes.at(type)->position();
    return pose;
}

void Construct::setOffsets()
{
    m_composing = true;
    // The seventh base belongs to the circuit, which gets no offset. Under a parent these values
    // last for active X, Y and Z axes, because parentPositionChanged then sets new offsets only on
    // the inactive ones.
    const double bases[7] = {
        m_position[0], m_position[1], m_position[2], m_rotation[0], m_rotation[1], m_rotation[2], 0};
    for (int type = Axis::X; type <= Axis::Circuit; ++type)
        m_axes.at(type)->setOffset(bases[type]);
    m_composing = false;
    parentPositionChanged(parentConstruct());
    // Only now are the axis offsets final, and updateLinkEndPoint reads the positions that include
    // them.
    for (Link *link : qAsConst(m_links)) {
        updateLinkEndPoint(link);
        updateLinkAnchor(link);
    }
}

void Construct::parentPositionChanged(Construct *construct)
{
    // The axes report each change; the construct recomputes once at the end.
    m_composing = true;
    // An inactive axis contributes no travel, so its position comes from its offset alone.
    for (Axis *axis : qAsConst(m_axes)) {
        if (!axis->isActive())
            axis->setPosition(0);
    }
    if (construct) {
        const QList<Axis *> &axes = m_axes;
        Link::Point local;
        local.x = axes[Axis::X]->isActive() ? axes[Axis::X]->positionWithoutOffset() : m_position[0];
        local.y = axes[Axis::Y]->isActive() ? axes[Axis::Y]->positionWithoutOffset() : m_position[1];
        local.z = axes[Axis::Z]->isActive() ? axes[Axis::Z]->positionWithoutOffset() : m_position[2];
        const Link::Pose full = construct->ownPose();
        Link::Pose pose = full;
        // A plumb construct follows its parent's place and turn but not its pitch and tilt, so
        // these are zeroed before the point is transformed. The links still get the full pose
        // further down.
        if (m_plumb)
            pose.pitch = pose.tilt = 0;
        const Link::Point world = Link::transformPoint(pose, local);
        const double worlds[3] = {world.x, world.y, world.z};
        for (int type = Axis::X; type <= Axis::Z; ++type) {
            if (!axes[type]->isActive())
                axes[type]->setOffset(worlds[type]);
        }
        // The angles replace each other and are not added: with a parent pitch of 1500 and
        // m_rotation[0] of 300, an inactive pitch axis gets 1500, an active or plumb one 300.
        // Rotate heeds only the active state.
        axes[Axis::Pitch]->setOffset(m_plumb || axes[Axis::Pitch]->isActive() ? m_rotation[0] : full.pitch);
        axes[Axis::Tilt]->setOffset(m_plumb || axes[Axis::Tilt]->isActive() ? m_rotation[1] : full.tilt);
        axes[Axis::Rotate]->setOffset(axes[Axis::Rotate]->isActive() ? m_rotation[2] : full.rotate);
        for (Link *link : qAsConst(m_links))
            link->setParentPose(full);
    } else {
        const double bases[7] = {
            m_position[0], m_position[1], m_position[2], m_rotation[0], m_rotation[1], m_rotation[2], 0};
        for (int type = Axis::X; type <= Axis::Circuit; ++type)
            m_axes.at(type)->setOffset(bases[type]);
        for (Link *link : qAsConst(m_links))
            link->setParentPose(basePose());
    }
    m_composing = false;
    // Null passes the m_composing test and also makes an active circuit place the axes again.
    receiveAxisStatusChanged(nullptr);
}

void Construct::newPositionFromAxis() {}

void Construct::deliverSimulatorStatus()
{
    // A record published after the exchange sets its bit again and is
    // delivered next time (or by the axis's own queued delivery).
    unsigned mask = m_axesPublished.exchange(0);
    // Bit n stands for the axis of type n. A mask of 5 delivers X, shifts to 2 and skips Y, shifts
    // to 1 and delivers Z, then ends at 0.
    for (int type = Axis::X; mask && type <= Axis::Circuit; ++type, mask >>= 1) {
        if (mask & 1u)
            m_axes.at(type)->deliverSimulatorStatus();
    }
}

void Construct::updateLinkAnchor(Link *link)
{
    if (!link)
        return;
    Construct *parent = parentConstruct();
    link->setParentPose(parent ? parent->ownPose() : basePose());
}

void Construct::updateLinkEndPoint(Link *link)
{
    if (!link)
        return;
    const int type = link->linkType();
    if (type == Link::WireLink)
        link->setChildPose(ownPose());
    else if (type >= Link::DirectX && type <= Link::DirectCircuit)
        link->setDirectValue(m_axes.at(type - 1)->position());
}

void Construct::receiveAxissettingsChanged(Axis *axis)
{
    emit settingsChanged(this);
    // In client mode only the signal goes out. An axis that was just switched off also leaves
    // here, so the deactivations below cannot set each other off in turn.
    if (m_clientMode || !axis || !axis->isActive())
        return;
    // The circuit moves the construct along its path, the others move it
    // freely: never both.
    if (axis->type() == Axis::Circuit) {
        for (int type = Axis::X; type <= Axis::Rotate; ++type) {
            if (m_axes.at(type)->isActive())
                m_axes.at(type)->setSetting(Axis::Active, false, false);
        }
    } else if (m_axes.at(Axis::Circuit)->isActive()) {
        m_axes.at(Axis::Circuit)->setSetting(Axis::Active, false, false);
    }
}

void Construct::sendSimulatorSettings()
{
    for (int type = Axis::X; type <= Axis::Rotate; ++type) {
        if (MotionControl *simulator = m_axes.at(type)->simulator())
            simulator->setMoveDelays(m_premove, m_postmove);
    }
}

// --- status -------------------------------------------------------------------

void Construct::receiveAxisStatusChanged(Axis *axisPtr)
{
    if (m_composing && axisPtr)
        return; // the composition ends with one recomputation
    Axis *circuit = m_axes.at(Axis::Circuit);
    // A path without points places nothing (the construct stays where it is).
    if ((!axisPtr || axisPtr == circuit) && circuit->isActive() && circuit->curve() &&
        !circuit->curve()->points().isEmpty()) {
        // Each setPosition may report back here with its axis; the flag drops those reports, so
        // the status is computed once, after the whole pose is in.
        m_composing = true;
        const Curve::PathPose pose = circuit->curve()->pointAtDistance(circuit->positionWithoutOffset());
        m_axes.at(Axis::X)->setPosition(pose.x);
        m_axes.at(Axis::Y)->setPosition(pose.y);
        m_axes.at(Axis::Z)->setPosition(pose.z);
        // The factor turns radians into hundredths of a degree: pi / 2 becomes 9000.
        m_axes.at(Axis::Pitch)->setPosition(pose.pitch * 18000.0 / M_PI);
        m_axes.at(Axis::Tilt)->setPosition(pose.tilt);
        m_axes.at(Axis::Rotate)->setPosition(pose.rotate * 18000.0 / M_PI);
        m_composing = false;
    }
    updateStatusText();
    emit statusChanged(this);
    // Only a construct without children starts the upward notice here; updateConstructInfoUpStream
    // recomputes the status and emits it again.
    if (childCount() == 0)
        emit statusChangedNotifyUp();
}

void Construct::updateConstructInfoUpStream()
{
    updateStatusText();
    emit statusChangedNotifyUp();
}

static OwnFlags ownFlagsOf(const QList<Axis *> &axes, int linkFlags, int collisionState)
{
    OwnFlags f;
    for (Axis *axis : axes) {
        const int level = axis->statusLevel();
        f.error = f.error || level == Utils::StatusError;
        f.warning = f.warning || level == Utils::StatusWarning;
        f.offline = f.offline || level == Utils::StatusOffline;
        f.active = f.active || level == Utils::StatusActive;
    }
    // The low 16 link bits are errors, the next 8 are warnings: 0x10 sets error, 0x10000 warning,
    // 0x10010 both. A bypassed collision sets neither.
    f.error = f.error || (linkFlags & 0xFFFF) || collisionState == Construct::CollisionError;
    f.warning = f.warning || (linkFlags & 0xFF0000) || collisionState == Construct::CollisionWarning;
    return f;
}

// Climbs to the root by recursion and folds each construct's own flags into the answer from above.
// Without includeSelf the own flags stay clear, so the result speaks of the ancestors alone; a
// root then answers StatusInfo.
int Construct::ancestorStatusLevel(bool includeSelf) const
{
    OwnFlags f;
    if (includeSelf)
        f = ownFlagsOf(m_axes, m_linkFlags, m_collisionState);
    const auto own = [&f] {
        if (f.offline)
            return int(Utils::StatusOffline);
        if (f.error)
            return int(Utils::StatusError);
        if (f.active)
            return int(Utils::StatusActive);
        if (f.warning)
            return int(Utils::StatusWarning);
        return int(Utils::StatusInfo);
    };
    Construct *parent = parentConstruct();
    if (!parent)
        return includeSelf ? own() : int(Utils::StatusInfo);
    // The stronger side wins, in the order offline, error, active, warning: below a moving parent
    // a construct in error answers error, and a parent with a warning does not hide that the
    // construct itself is active.
    switch (parent->ancestorStatusLevel(true)) {
    case Utils::StatusError:
        return f.offline ? Utils::StatusOffline : Utils::StatusError;
    case Utils::StatusOffline:
        return Utils::StatusOffline;
    case Utils::StatusActive:
        return f.offline ? Utils::StatusOffline : f.error ? Utils::StatusError : Utils::StatusActive;
    case Utils::StatusWarning:
        f.warning = true;
        break;
    default:
        break;
    }
    return own();
}

// Folds the whole subtree by recursion. Movement is not passed up: the active flag is not read
// here, so a subtree that only moves answers StatusInfo.
int Construct::combinedStatusLevel(bool includeSelf) const
{
    OwnFlags f;
    if (includeSelf)
        f = ownFlagsOf(m_axes, m_linkFlags, m_collisionState);
    for (Construct *child : treeChildren()) {
        const int level = child->combinedStatusLevel(true);
        f.error = f.error || level == Utils::StatusError;
        f.warning = f.warning || level == Utils::StatusWarning;
        f.offline = f.offline || level == Utils::StatusOffline;
    }
    if (f.offline)
        return Utils::StatusOffline;
    if (f.error)
        return Utils::StatusError;
    if (f.warning)
        return Utils::StatusWarning;
    return Utils::StatusInfo;
}

bool Construct::isMoving() const
{
    int steps = 0;
    // A construct moves along with a moving ancestor, so the walk covers the chain up to the root.
    // The step limit ends it even if the parent chain were to form a loop.
    for (const Construct *c = this; c && steps < 100000; c = c->parentConstruct(), ++steps) {
        for (Axis *axis : c->m_axes) {
            if (axis->statusLevel() == Utils::StatusActive)
                return true;
        }
    }
    return false;
}

bool Construct::StatusInputs::operator==(const StatusInputs &other) const
{
    // Axis texts are compared by their serial, not by content, so an axis has to change the serial
    // whenever its text changes, or the old composition stays.
    if (collisionState != other.collisionState || linkFlags != other.linkFlags ||
        ancestors != other.ancestors || children != other.children)
        return false;
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        if (axisLevels[type] != other.axisLevels[type] ||
            axisTextSerials[type] != other.axisTextSerials[type])
            return false;
    }
    return true;
}

// The result is reused until the inputs differ, so whatever this reads must also be covered by
// StatusInputs; a source added only here would leave the status stale.
void Construct::composeStatus(const StatusInputs &inputs, int &level, QString &text) const
{
    QStringList texts;
    bool error = false, warning = false, info = false, offline = false, active = false;
    // The flag of a level (OK raises none).
    const auto raise = [&](int raised) {
        error = error || raised == Utils::StatusError;
        warning = warning || raised == Utils::StatusWarning;
        info = info || raised == Utils::StatusInfo;
        offline = offline || raised == Utils::StatusOffline;
        active = active || raised == Utils::StatusActive;
    };
    if (inputs.collisionState == CollisionError) {
        texts << QStringLiteral("COLLISION ERROR");
        error = true;
    } else if (inputs.collisionState == CollisionWarning) {
        texts << QStringLiteral("COLLISION WARNING");
        warning = true;
    } else if (inputs.collisionState == CollisionBypassed) {
        texts << QStringLiteral("COLLISION BYPASSED");
        info = true;
    }
    static const struct
    {
        int bit;
        const char *text;
    } LinkTexts[] = {{0x10, "LINK ERROR"},
                     {0x10000, "LINK WARNING"},
                     {0x1, "LINK MAX DIFFERENCE"},
                     {0x2, "LINK MAX SPEED"},
                     {0x4, "LINK MAX ACCEL"}};
    for (const auto &entry : LinkTexts) {
        if (inputs.linkFlags & entry.bit)
            texts << QLatin1String(entry.text);
    }
    // The masks reach further than the table: a flag such as 0x8 has no text above but still makes
    // the level an error.
    error = error || (inputs.linkFlags & 0xFFFF);
    warning = warning || (inputs.linkFlags & 0xFF0000);
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        // An axis text can hold several parts; once split, they are filtered and checked for
        // duplicates one by one. The texts "A | B" and "B" end up as "A | B".
        texts << m_axes.at(type)->statusText().split(QStringLiteral(" | "));
        raise(inputs.axisLevels[type]);
    }
    const int ancestors = inputs.ancestors;
    if (ancestors == Utils::StatusError)
        texts << QStringLiteral("PARENT ERROR");
    else if (ancestors == Utils::StatusWarning)
        texts << QStringLiteral("PARENT WARNING");
    else if (ancestors == Utils::StatusOffline)
        texts << QStringLiteral("PARENT OFFLINE");
    raise(ancestors);
    const int children = inputs.children;
    if (children == Utils::StatusError)
        texts << QStringLiteral("CHILD ERROR");
    else if (children == Utils::StatusWarning)
        texts << QStringLiteral("CHILD WARNING");
    raise(children);
    QStringList shown;
    for (const QString &part : qAsConst(texts)) {
        if (part == QLatin1String("OK") || part == QLatin1String("MOVING UP") ||
            part == QLatin1String("MOVING DOWN") || shown.contains(part))
            continue;
        shown << part;
    }
    // The level follows the strongest flag while the text keeps the weaker parts: a collision
    // warning during movement gives StatusActive with COLLISION WARNING still shown.
    level = offline   ? Utils::StatusOffline
            : error   ? Utils::StatusError
            : active  ? Utils::StatusActive
            : warning ? Utils::StatusWarning
            : info    ? Utils::StatusInfo
                      : Utils::StatusOK;
    text = shown.join(QStringLiteral(" | "));
    // Movement parts are filtered out, so a construct that only moves reads "OK" with the level
    // StatusActive.
    if (text.isEmpty())
        text = QStringLiteral("OK");
}

void Construct::updateStatusText()
{
    // On a client, level and text come from statusFromJson and a local computation would overwrite
    // them.
    if (m_clientMode)
        return;
    StatusInputs inputs;
    inputs.collisionState = m_collisionState;
    inputs.linkFlags = m_linkFlags;
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        const Axis *axis = m_axes.at(type);
        inputs.axisTextSerials[type] = axis->statusTextSerial();
        inputs.axisLevels[type] = axis->statusLevel();
    }
    inputs.ancestors = ancestorStatusLevel(false);
    inputs.children = combinedStatusLevel(false);
    // Equal inputs skip the string work. The two tree walks above still run, as their answers are
    // among the inputs.
    if (!m_statusInputsValid || !(inputs == m_statusInputs)) {
        composeStatus(inputs, m_computedLevel, m_computedText);
        m_statusInputs = inputs;
        m_statusInputsValid = true;
    }
    bool changed = false;
    if (m_computedLevel != m_statusLevel) {
        m_statusLevel = m_computedLevel;
        changed = true;
    }
    Utils::setIfChanged(m_computedText, m_statusText, changed);
    // Only the construct tells its links, so they need telling only when
    // the answer or the link list changed (each call takes the link's lock,
    // which a running tick holds).
    const int moving = isMoving() ? 1 : 0;
    if (moving != m_linksToldMoving) {
        for (Link *link : qAsConst(m_links))
            link->setConstructMoving(moving != 0);
        m_linksToldMoving = moving;
    }
    if (changed)
        emit statusChanged(this);
}

void Construct::linkFlagsChanged()
{
    if (m_clientMode)
        return;
    int flags = 0;
    for (Link *link : qAsConst(m_links))
        flags |= link->flags();
    // Errors and warnings both stop the tree, and do so on each call, while the status is
    // recomputed only if the joined flags differ from the last ones.
    if (flags & 0xFFFFFF) {
        Construct *root = rootConstruct();
        emit log(QStringLiteral("Construct"), Utils::uuidToText(m_uuid),
                 QStringLiteral("Link flags 0x%1 on %2: stopping the tree of %3")
                     .arg(flags, 0, 16)
                     .arg(m_name, root->m_name));
        root->stop(true);
    }
    if (flags != m_linkFlags) {
        m_linkFlags = flags;
        receiveAxisStatusChanged(nullptr);
    }
}

// --- collision, stop, reset ----------------------------------------------------

void Construct::setCollisionState(int state)
{
    // Stored before the stop, so that a status computed while the axes halt already sees the new
    // state.
    m_collisionState = state;
    if (state == CollisionError || state == CollisionWarning)
        rootConstruct()->stop(true);
    receiveAxisStatusChanged(nullptr);
}

void Construct::bypassCollision(bool active, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-bypass-collision-command"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("active"), active}});
        return;
    }
    // False leaves the collision state as it is.
    if (active)
        setCollisionState(CollisionBypassed);
}

// Halts the active axes of this construct and, with recursive, of the subtree below it. Ancestors
// are not touched, which is why callers that mean the whole tree start at rootConstruct().
void Construct::stop(bool recursive, const QString &why)
{
    for (Axis *axis : qAsConst(m_axes)) {
        if (axis->isActive())
            axis->stop(false, why);
    }
    if (!recursive)
        return;
    const QList<Construct *> children = treeChildren();
    for (Construct *child : children)
        child->stop(true, why);
}

void Construct::stopSimulation()
{
    for (Axis *axis : qAsConst(m_axes))
        axis->stopSimulation();
}

void Construct::sendReset(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-reset"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}});
        return;
    }
    // Whichever construct gets the reset, the link devices of its whole tree are reset. Only this
    // construct's status is recomputed right here.
    rootConstruct()->resetLinkDevices();
    updateStatusText();
}

void Construct::sendReset()
{
    sendReset(false);
}

void Construct::sendLocalReset()
{
    sendReset(false);
}

void Construct::resetLinkDevices()
{
    // The loop runs over a copy, so a change to m_links during resetDevice does not disturb it.
    const QList<Link *> links = m_links;
    for (Link *link : links)
        link->resetDevice();
    const QList<Construct *> children = treeChildren();
    for (Construct *child : children)
        child->resetLinkDevices();
}

// --- status JSON ----------------------------------------------------------------

QJsonObject Construct::statusToJson(bool all)
{
    // A full status does not clear m_statusChanged, so the next delta still carries the status
    // text.
    const bool withStatus = m_statusChanged || all;
    if (!all)
        m_statusChanged = false;
    // The kept object lets go of the last delta's arrays first: the axes and
    // links then hold their own kept objects alone and update them in place.
    static const QLatin1String AxisKey("axis"), LinkKey("link"), MeshKey("mesh-end");
    m_statusJson.release(AxisKey);
    m_statusJson.release(LinkKey);
    m_statusJson.release(MeshKey);
    QJsonArray axes;
    for (Axis *axis : qAsConst(m_axes)) {
        const QJsonObject status = axis->statusToJson(all);
        if (!status.isEmpty())
            axes.append(status);
    }
    QJsonArray links;
    for (Link *link : qAsConst(m_links)) {
        const QJsonObject status = link->statusToJson(all);
        if (!status.isEmpty())
            links.append(status);
    }
    const QJsonObject mesh = m_meshCluster->statusJson(all);
    // Groups: 1 status and info, 2 the axes, 4 the links, 8 the mesh.
    const unsigned groups = (withStatus ? 1u : 0u) | (axes.isEmpty() ? 0u : 2u) |
                            (links.isEmpty() ? 0u : 4u) | (mesh.isEmpty() ? 0u : 8u);
    if (!groups)
        return QJsonObject();
    const struct
    {
        unsigned group;
        QLatin1String key;
        QJsonValue value;
    } parts[] = {{2u, AxisKey, axes}, {4u, LinkKey, links}, {8u, MeshKey, mesh}};
    const int level = m_statusLevel;
    // A changed status with one link report gives the groups 1 | 4 = 5. The kept object is reused
    // only if it holds just these groups and, where the status is included, its level and text are
    // still current.
    if (!m_statusJson.holds(groups) ||
        (withStatus && (m_statusJsonLevel != level || m_statusJsonText != m_statusText))) {
        QJsonObject json;
        if (withStatus) {
            json.insert(QStringLiteral("status"), m_statusText);
            json.insert(QStringLiteral("info"), Utils::statusName(level));
            m_statusJsonLevel = level;
            m_statusJsonText = m_statusText;
        }
        for (const auto &part : parts) {
            if (groups & part.group)
                json.insert(part.key, part.value);
        }
        json.insert(QStringLiteral("uuid"), m_uuidText);
        m_statusJson.keep(json, groups);
        return json;
    }
    // Status, info and uuid are already right in the kept object, so only the arrays and the mesh
    // are replaced.
    for (const auto &part : parts) {
        if (groups & part.group)
            m_statusJson.setValue(part.key, part.value);
    }
    return m_statusJson.json();
}

void Construct::statusFromJson(const QJsonObject &status)
{
    bool changed = false;
    // A key missing from a delta reads as an empty array, so that group is left as it is.
    for (const QJsonValue &element : status.value(QStringLiteral("axis")).toArray()) {
        const QJsonValue type = element.toObject().value(QStringLiteral("type"));
        if (!type.isString())
            continue;
        // The call has to stand before "|| changed": the other way round, the first change would
        // short-circuit the later calls and their status would not be applied. The links and the
        // mesh below follow the same rule.
        if (Axis *axis = getAxis(Axis::typeFromText(type.toString())))
            changed = axis->statusFromJson(element.toObject()) || changed;
    }
    for (const QJsonValue &element : status.value(QStringLiteral("link")).toArray()) {
        const QJsonValue uuid = element.toObject().value(QStringLiteral("link_uuid"));
        if (!uuid.isString())
            continue;
        if (Link *link = findLink(Utils::textToUuid(uuid.toString())))
            changed = link->statusFromJson(element.toObject()) || changed;
    }
    const QJsonValue text = status.value(QStringLiteral("status"));
    if (text.isString())
        Utils::setIfChanged(text.toString(), m_statusText, changed);
    const QJsonValue info = status.value(QStringLiteral("info"));
    if (info.isString()) {
        const int level = Utils::statusFromName(info.toString());
        if (level != m_statusLevel) {
            m_statusLevel = level;
            changed = true;
        }
    }
    const QJsonValue mesh = status.value(QStringLiteral("mesh-end"));
    if (mesh.isObject())
        changed = m_meshCluster->setStatusJson(mesh.toObject()) || changed;
    if (changed)
        emit statusChanged(this);
}
