/*
 * Computes where a motion device has to be so that a child point hangs from, or follows, a parent
 * point, and carries the link's settings and status as JSON. Poses and parameters come in through
 * setters, which turn them into two points, the anchor and the end; requiredPosition works from
 * those points or from a direct value. Shared state is guarded by m_mutex: setters note what
 * changed in a local Events while holding it and emit signals after releasing it. Changes also
 * raise flags that statusToJson collects into a delta, which statusFromJson applies to a link on
 * the receiving side.
 */
#include "motion/link.h"

#include "core/utils.h"
#include "motion/device.h"
#include "motion/pid.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>
#include <QMutexLocker>

#include <cmath>

namespace {

// Indexed by the parameter enumerators and also used as JSON keys, so the order must follow the
// enum. A renamed key makes fromJson refuse links saved under the former one, because a missing
// number is refused.
const char *const ParameterNames[Link::ParameterCount] = {
    "parentLocationX", "parentLocationY", "parentLocationZ", "childLocationX",
    "childLocationY",  "childLocationZ",  "offset"};
// Indexed by link type and written to saved links. A text that is altered here no longer matches
// in typeFromText, and links saved with it load as wire links.
const char *const TypeTexts[8] = {"wire-link",    "direct-x",    "direct-y",      "direct-z",
                                  "direct-pitch", "direct-tilt", "direct-rotate", "direct-circuit"};
const char *const TypeLabels[8] = {"Wire Link",          "Direct from X",      "Direct from Y",
                                   "Direct from Z",      "Direct from Pitch",  "Direct from Tilt",
                                   "Direct from Rotate", "Direct from Circuit"};

QJsonObject pointJson(const Link::Point &p)
{
    return QJsonObject{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}, {QStringLiteral("z"), p.z}};
}

// Set-if-changed on each coordinate; whether any was replaced.
bool storePoint(Link::Point &stored, const Link::Point &value)
{
    // One flag runs through all three calls, so a move on a single coordinate is enough to report
    // the point as changed.
    bool changed = false;
    Utils::setIfChanged(value.x, stored.x, changed);
    Utils::setIfChanged(value.y, stored.y, changed);
    Utils::setIfChanged(value.z, stored.z, changed);
    return changed;
}

// A single NaN or infinity in a pose would spread through the sines and sums of transformPoint
// into the point, so setPose checks all six numbers first.
bool finitePose(const Link::Pose &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.pitch) &&
           std::isfinite(p.tilt) && std::isfinite(p.rotate);
}

} // namespace

// The construct becomes the QObject parent and so deletes the link. An empty uuidText gives the
// link a new id; other text is parsed as its id.
Link::Link(QObject *construct, const QUuid &constructUuid, bool clientMode, const QString &uuidText,
           Device *motionDevice, double parentLocationX, double parentLocationY, double parentLocationZ,
           double childLocationX, double childLocationY, double childLocationZ, double offset, int linkType)
    : QObject(construct), m_constructUuid(constructUuid), m_clientMode(clientMode), m_construct(construct)
{
    // Set before the parameters, since setParameter prints the id when it refuses a value.
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_pid = new PID(this);
    const double values[ParameterCount] = {parentLocationX, parentLocationY, parentLocationZ, childLocationX,
                                           childLocationY,  childLocationZ,  offset};
    // A value that is not finite is refused here and leaves that parameter as it was initialised.
    // The signals reach nobody, as nothing can have connected to the link yet.
    for (int i = 0; i < ParameterCount; ++i)
        setParameter(i, values[i]);
    m_linkType = linkType;
    setMotionDevice(motionDevice);
    // Whatever construction set is no change to report.
    m_valuesChanged = m_flagsChanged = m_endChanged = m_anchorChanged = false;
}

// QObject's own destructor would drop connections to this link only after its members, the mutex
// included, are gone. Disconnecting first keeps the connections from outliving what their slots
// use.
Link::~Link()
{
    disconnect(m_statusConnection);
    disconnect(m_settingsConnection);
    disconnect(m_driverConnection);
}

// Returns null when one of the seven numbers is missing or not a finite number, or when
// directMotion is not a string. An unknown directMotion text is accepted and gives a wire link.
// The caller gets a link already owned by `construct`.
Link *Link::fromJson(const QJsonObject &json, QList<Device *> *devices, bool clientMode, QObject *construct,
                     const QUuid &constructUuid)
{
    double values[ParameterCount];
    for (int i = 0; i < ParameterCount; ++i) {
        const QJsonValue value = json.value(QLatin1String(ParameterNames[i]));
        if (!value.isDouble())
            return nullptr;
        values[i] = value.toDouble();
        // Checked here although setParameter checks too: that one would just skip the value and
        // leave a link with a wrong geometry, while this refuses the whole link.
        if (!std::isfinite(values[i])) {
            qCWarning(lcMotion) << "@Link refuses a link whose" << ParameterNames[i]
                                << "is not a finite number";
            return nullptr;
        }
    }
    const QJsonValue direct = json.value(QStringLiteral("directMotion"));
    if (!direct.isString())
        return nullptr;
    // Stays null when there is no motion_uuid, no device list or no match; the link is still
    // created, without a device.
    Device *device = nullptr;
    const QJsonValue motion = json.value(QStringLiteral("motion_uuid"));
    if (motion.isString() && devices) {
        const QUuid uuid = Utils::textToUuid(motion.toString());
        for (Device *candidate : qAsConst(*devices)) {
            // A null id matches no device, so an id that parsed to null cannot pick up a device
            // that happens to have a null one.
            if (candidate && !uuid.isNull() && candidate->uuid() == uuid) {
                device = candidate;
                break;
            }
        }
    }
    const QJsonValue linkUuid = json.value(QStringLiteral("link_uuid"));
    // Without a link_uuid the empty text makes the constructor create a new id. The values are
    // passed by position, in the order of ParameterNames.
    return new Link(construct, constructUuid, clientMode,
                    linkUuid.isString() ? linkUuid.toString() : QString(), device, values[0], values[1],
                    values[2], values[3], values[4], values[5], values[6], typeFromText(direct.toString()));
}

// With `withoutIds` the result describes the link without its identity: fromJson turns it into a
// link with a new id and no device.
QJsonObject Link::toJson(bool withoutIds) const
{
    QMutexLocker lock(&m_mutex);
    QJsonObject json;
    if (!withoutIds) {
        json.insert(QStringLiteral("link_uuid"), Utils::uuidToText(m_uuid));
        if (m_device)
            json.insert(QStringLiteral("motion_uuid"), Utils::uuidToText(m_device->uuid()));
    }
    for (int i = 0; i < ParameterCount; ++i)
        json.insert(QLatin1String(ParameterNames[i]), m_parameters[i]);
    json.insert(QStringLiteral("directMotion"), typeToText(m_linkType));
    return json;
}

QString Link::typeToText(int type)
{
    return QLatin1String(TypeTexts[type >= DirectX && type <= DirectCircuit ? type : WireLink]);
}

QString Link::typeToLabel(int type)
{
    return QLatin1String(TypeLabels[type >= WireLink && type <= DirectCircuit ? type : DirectRotate]);
}

// The comparison is exact, case included; anything else, the empty text too, is a wire link.
int Link::typeFromText(const QString &text)
{
    for (int type = WireLink; type <= DirectCircuit; ++type) {
        if (text == QLatin1String(TypeTexts[type]))
            return type;
    }
    return WireLink;
}

// An index outside the direct types, such as -1 for no selection, gives a wire link.
int Link::typeFromIndex(int index)
{
    return index >= DirectX && index <= DirectCircuit ? index : WireLink;
}

QString Link::parameterName(int index)
{
    return index >= 0 && index < ParameterCount ? QLatin1String(ParameterNames[index]) : QString();
}

// Tests from the most severe level down, so the worst bit decides: 0x00010001 has a warning bit
// and an error bit and gives the error level. A device message outranks an active device.
int Link::levelOfFlags(int flags)
{
    if (flags & 0x0000FFFF)
        return Utils::StatusError;
    if (flags & 0x00FF0000)
        return Utils::StatusWarning;
    if (flags & DeviceMsg)
        return Utils::StatusInfo;
    if (flags & DeviceActive)
        return Utils::StatusActive;
    return Utils::StatusOK;
}

// Joins the texts of the bits that are set: DeviceActive with DeviceError gives "DEVICE ERROR |
// DEVICE ACTIVE". A bit without an entry in the table adds no text.
QString Link::textOfFlags(int flags)
{
    // Display order, not bit order.
    static const struct
    {
        int bit;
        const char *text;
    } Texts[] = {{DeviceError, "DEVICE ERROR"},          {DeviceWarning, "DEVICE WARNING"},
                 {MaxDiffReached, "MAX DIFF REACHED"},   {MaxAccelReached, "MAX ACCEL REACHED"},
                 {MaxDecelReached, "MAX DECEL REACHED"}, {MaxSpeedReached, "MAX SPEED REACHED"},
                 {DeviceActive, "DEVICE ACTIVE"},        {DeviceMsg, "DEVICE MSG"}};
    QStringList parts;
    for (const auto &entry : Texts) {
        if (flags & entry.bit)
            parts << QLatin1String(entry.text);
    }
    return parts.isEmpty() ? QStringLiteral("OK") : parts.join(QStringLiteral(" | "));
}

// Rotates the local point about x by the pitch, then about y by the tilt, then about z by the
// rotation, and last adds the pose's position; another order gives another point. Example: rotate
// 9000 at the origin takes (100, 0, 0) to (0, -100, 0).
Link::Point Link::transformPoint(const Pose &pose, const Point &local)
{
    // Angles are in hundredths of a degree: 18000 is half a turn. They are negated below, so a
    // positive angle turns the opposite way to the usual mathematical sense.
    const double toRad = M_PI / 18000.0;
    const double tp = -pose.pitch * toRad;
    const double tt = -pose.tilt * toRad;
    const double tr = -pose.rotate * toRad;
    const double y1 = local.y * std::cos(tp) - local.z * std::sin(tp);
    const double z1 = local.y * std::sin(tp) + local.z * std::cos(tp);
    const double x2 = local.x * std::cos(tt) + z1 * std::sin(tt);
    const double z2 = z1 * std::cos(tt) - local.x * std::sin(tt);
    return Point{x2 * std::cos(tr) - y1 * std::sin(tr) + pose.x,
                 x2 * std::sin(tr) + y1 * std::cos(tr) + pose.y, z2 + pose.z};
}

int Link::linkType() const
{
    QMutexLocker lock(&m_mutex);
    return m_linkType;
}

// Emits nothing; the next requiredPosition call uses the new type.
void Link::setLinkType(int type)
{
    QMutexLocker lock(&m_mutex);
    m_linkType = type;
}

double Link::parameter(int index) const
{
    QMutexLocker lock(&m_mutex);
    return index >= 0 && index < ParameterCount ? m_parameters[index] : 0.0;
}

// An index out of range is ignored silently, a value that is not finite with a warning; both leave
// the stored value.
void Link::setParameter(int index, double value)
{
    if (index < 0 || index >= ParameterCount)
        return;
    if (!std::isfinite(value)) {
        qCWarning(lcMotion) << "@Link" << Utils::uuidToText(m_uuid) << "refuses a" << ParameterNames[index]
                            << "that is not a finite number";
        return;
    }
    Events events;
    {
        QMutexLocker lock(&m_mutex);
        if (m_parameters[index] == value)
            return;
        m_parameters[index] = value;
        // Both points are recomputed whichever parameter changed, and storePoint filters out those
        // that did not move. A new offset therefore signals no point change, although it shifts
        // requiredPosition.
        updatePointsLocked(true, true, events);
    }
    // Emitted after the lock's block has ended, because a directly connected slot may call the
    // getters, which take m_mutex themselves.
    emitEvents(events);
}

void Link::setParentPose(const Pose &pose)
{
    setPose(pose, true);
}

void Link::setChildPose(const Pose &pose)
{
    setPose(pose, false);
}

// The parent pose moves the anchor and the child pose the end, so just that one point is
// recomputed. A pose with a number that is not finite is dropped whole, and the last good one
// stays in force.
void Link::setPose(const Pose &pose, bool parent)
{
    if (!finitePose(pose))
        return;
    Events events;
    {
        QMutexLocker lock(&m_mutex);
        (parent ? m_parentPose : m_childPose) = pose;
        updatePointsLocked(parent, !parent, events);
    }
    emitEvents(events);
}

void Link::setDirectValue(double value)
{
    if (!std::isfinite(value))
        return;
    QMutexLocker lock(&m_mutex);
    m_directValue = value;
}

// The caller must hold m_mutex and pass a fresh Events, as its flags are raised here but not
// cleared. The member flags outlast the call, until statusToJson takes them into a delta; in
// client mode they are not raised.
void Link::updatePointsLocked(bool anchor, bool end, Events &events)
{
    if (anchor) {
        const Point point =
            transformPoint(m_parentPose, {m_parameters[ParentLocationX], m_parameters[ParentLocationY],
                                          m_parameters[ParentLocationZ]});
        if (storePoint(m_anchor, point)) {
            events.anchorChanged = true;
            if (!m_clientMode)
                m_anchorChanged = true;
        }
    }
    if (end) {
        const Point point =
            transformPoint(m_childPose, {m_parameters[ChildLocationX], m_parameters[ChildLocationY],
                                         m_parameters[ChildLocationZ]});
        if (storePoint(m_end, point)) {
            events.endChanged = true;
            if (!m_clientMode)
                m_endChanged = true;
        }
    }
}

double Link::requiredPosition() const
{
    QMutexLocker lock(&m_mutex);
    return requiredLocked();
}

// The caller must hold m_mutex. A direct link subtracts the offset from the direct value: 1500
// with an offset of 200 gives 1300. A wire link subtracts the distance between the points from the
// offset: 3000 apart with an offset of 4000 gives 1000, and the result falls as the points move
// apart.
double Link::requiredLocked() const
{
    if (m_linkType >= DirectX && m_linkType <= DirectCircuit)
        return m_directValue - m_parameters[Offset];
    const double dx = m_anchor.x - m_end.x;
    const double dy = m_anchor.y - m_end.y;
    const double dz = m_anchor.z - m_end.z;
    return m_parameters[Offset] - std::sqrt(dx * dx + dy * dy + dz * dz);
}

QList<double> Link::points() const
{
    // One lock for all six numbers, so both points belong to the same moment.
    QMutexLocker lock(&m_mutex);
    return {m_anchor.x, m_anchor.y, m_anchor.z, m_end.x, m_end.y, m_end.z};
}

Device *Link::motionDevice() const
{
    QMutexLocker lock(&m_mutex);
    return m_device;
}

// The macro pastes its third argument as text, which is why an expression such as m_samples.size()
// works too. Each getter locks for itself, so two calls in a row may see values from before and
// after an update.
#define LINK_GETTER(type, name, member)                                                                      \
    type Link::name() const                                                                                  \
    {                                                                                                        \
        QMutexLocker lock(&m_mutex);                                                                         \
        return member;                                                                                       \
    }
LINK_GETTER(int, flags, m_flags)
LINK_GETTER(double, length, m_length)
LINK_GETTER(double, linkSpeed, m_linkSpeed)
LINK_GETTER(double, linkAccel, m_linkAccel)
LINK_GETTER(double, difference, m_difference)
LINK_GETTER(double, percentDifference, m_percentDifference)
LINK_GETTER(int, sampleCount, m_samples.size())
LINK_GETTER(int, statusLevel, m_statusLevel)
LINK_GETTER(QString, statusText, m_statusText)
LINK_GETTER(bool, isTrackingLatched, m_trackingLatched)
#undef LINK_GETTER

void Link::emitEvents(const Events &events)
{
    // Must be called without m_mutex held. The general statusChanged comes last, after the signals
    // for single parts.
    if (!events.logLine.isEmpty())
        emit log(QStringLiteral("Link"), Utils::uuidToText(m_uuid), events.logLine);
    if (events.anchorChanged)
        emit anchorPointChanged();
    if (events.endChanged)
        emit endPointChanged();
    if (events.flagsChanged)
        emit linkFlagsChanged();
    if (events.statusChanged)
        emit statusChanged(this);
}

// Gives the full status with `all`, otherwise the groups changed since the last delta: a moved
// anchor and new flags make 2 + 8 = 10. An empty object means there is nothing to send.
QJsonObject Link::statusToJson(bool all)
{
    QMutexLocker lock(&m_mutex);
    // Groups: 1 the values, 2 the anchor, 4 the end point, 8 the flags.
    const unsigned groups = (all || m_valuesChanged ? 1u : 0u) | (all || m_anchorChanged ? 2u : 0u) |
                            (all || m_endChanged ? 4u : 0u) | (all || m_flagsChanged ? 8u : 0u);
    // A full status leaves the flags raised, so a change still goes out in the next delta to those
    // who did not get the full one.
    if (!all)
        m_valuesChanged = m_anchorChanged = m_endChanged = m_flagsChanged = false;
    if (!groups)
        return QJsonObject();
    // Number slots: 0-4 the values, 5-7 the anchor, 8-10 the end point, 11
    // the flags. A delta with the groups of the one before takes only the
    // changed numbers into the kept object.
    static const char *const ValueKeys[5] = {"length", "difference", "percent-difference", "link-speed",
                                             "link-accel"};
    const double values[5] = {m_length, m_difference, m_percentDifference, m_linkSpeed, m_linkAccel};
    const double points[6] = {m_anchor.x, m_anchor.y, m_anchor.z, m_end.x, m_end.y, m_end.z};
    if (!m_statusJson.holds(groups)) {
        QJsonObject json;
        if (groups & 1) {
            for (int i = 0; i < 5; ++i)
                json.insert(QLatin1String(ValueKeys[i]), values[i]);
        }
        if (groups & 2)
            json.insert(QStringLiteral("coordinates-anchor"), pointJson(m_anchor));
        if (groups & 4)
            json.insert(QStringLiteral("coordinates-end-point"), pointJson(m_end));
        if (groups & 8)
            json.insert(QStringLiteral("flags"), m_flags);
        // Goes in when the object is built and stays in the kept object, so the later deltas made
        // from it need not add it again.
        json.insert(QStringLiteral("link_uuid"), Utils::uuidToText(m_uuid));
        m_statusJson.keep(json, groups);
        // The results are dropped on purpose: these calls record the numbers just written, so that
        // the next delta compares against them.
        for (int i = 0; i < 5; ++i)
            m_statusJson.numberChanged(i, values[i]);
        for (int i = 0; i < 6; ++i)
            m_statusJson.numberChanged(5 + i, points[i]);
        m_statusJson.numberChanged(11, m_flags);
        return m_statusJson.json();
    }
    if (groups & 1) {
        for (int i = 0; i < 5; ++i)
            m_statusJson.setNumber(i, QLatin1String(ValueKeys[i]), values[i]);
    }
    for (int point = 0; point < 2; ++point) {
        // Shifting 2 gives the anchor's group 2 for point 0 and the end point's group 4 for point
        // 1. The slots follow the same way: the end's z is 5 + 3 + 2 = 10.
        if (!(groups & (2u << point)))
            continue;
        bool changed = false;
        // numberChanged stands first in the || so that it runs for all three coordinates. The
        // other way round, the first change would skip the rest and leave their recorded numbers
        // stale.
        for (int i = 0; i < 3; ++i)
            changed = m_statusJson.numberChanged(5 + 3 * point + i, points[3 * point + i]) || changed;
        if (changed)
            m_statusJson.setValue(point ? QLatin1String("coordinates-end-point")
                                        : QLatin1String("coordinates-anchor"),
                                  pointJson(point ? m_end : m_anchor));
    }
    if ((groups & 8) && m_statusJson.numberChanged(11, m_flags))
        m_statusJson.setValue(QLatin1String("flags"), m_flags);
    return m_statusJson.json();
}

// Applies whichever parts the object holds and leaves the others, which is what a delta needs. The
// flags for the next outgoing delta are not raised, so a received status is not sent on as a
// change. Returns whether a stored value changed.
bool Link::statusFromJson(const QJsonObject &json)
{
    Events events;
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        static const char *const ValueKeys[5] = {"length", "difference", "percent-difference", "link-speed",
                                                 "link-accel"};
        double *const targets[5] = {&m_length, &m_difference, &m_percentDifference, &m_linkSpeed,
                                    &m_linkAccel};
        bool allNumbers = true;
        for (const char *key : ValueKeys) {
            const QJsonValue v = json.value(QLatin1String(key));
            allNumbers = allNumbers && v.isDouble() && std::isfinite(v.toDouble());
        }
        // The five values are taken together or not at all; one missing or not finite leaves all
        // five as they were.
        if (allNumbers) {
            for (int i = 0; i < 5; ++i)
                Utils::setIfChanged(json.value(QLatin1String(ValueKeys[i])).toDouble(), *targets[i], changed);
        }
        const QJsonValue flags = json.value(QStringLiteral("flags"));
        if (flags.isDouble()) {
            // Goes through 64 bits because flags with the top bit set may arrive as 2147483648,
            // which does not fit an int and must not be converted to one directly from a double.
            const int value = int(qint64(flags.toDouble()));
            if (value != m_flags) {
                m_flags = value;
                changed = true;
            }
            // Derived again even when the flags are equal, so level and text always match the
            // stored flags after a message that carries them.
            m_statusLevel = levelOfFlags(m_flags);
            m_statusText = textOfFlags(m_flags);
        }
        // A point that is absent or lacks a numeric coordinate is left whole, never updated in
        // part, and its change flag stays false.
        const auto readPoint = [&](const char *key, Point &stored, bool &pointChanged) {
            const QJsonValue value = json.value(QLatin1String(key));
            if (!value.isObject())
                return;
            const QJsonObject o = value.toObject();
            const QJsonValue x = o.value(QStringLiteral("x")), y = o.value(QStringLiteral("y")),
                             z = o.value(QStringLiteral("z"));
            if (!x.isDouble() || !y.isDouble() || !z.isDouble())
                return;
            pointChanged = storePoint(stored, {x.toDouble(), y.toDouble(), z.toDouble()});
            changed = changed || pointChanged;
        };
        readPoint("coordinates-anchor", m_anchor, events.anchorChanged);
        readPoint("coordinates-end-point", m_end, events.endChanged);
    }
    events.statusChanged = changed;
    emitEvents(events);
    return changed;
}
