/*
 * Keeps an ordered list of path points and derives from it the segments that connect them, then
 * answers what pose lies at a given distance. Edits, whether local or arriving as "interpoint-"
 * commands, change the list first and then emit a signal that rebuilds the segments. The server
 * command follows that signal, so the geometry already matches the list when the command goes out.
 * Loading and received points share the append path with local additions.
 */
#include "motion/curve.h"

#include "core/utils.h"
#include "motion/interpoint.h"
#include "motion/segment.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QLoggingCategory>

#include <cmath>

namespace {

// The redraw trace is off unless enabled ("tarvel.motion.curve.debug=true"):
// a path of hundreds of points would flood the debug output.
Q_LOGGING_CATEGORY(lcCurve, "tarvel.motion.curve", QtInfoMsg)

const char *const CurvePrefix = "Curve:";
constexpr double HalfPi = 1.5707963267948966;

} // namespace

Curve::Curve(QObject *parent, bool clientMode) : QObject(parent), m_clientMode(clientMode)
{
    // These connections are made first and run directly on the emit, so later receivers of the
    // same signals already find the rebuilt segments.
    connect(this, &Curve::pointAdded, this, &Curve::redrawSegments);
    connect(this, &Curve::pointRemoved, this, &Curve::redrawSegments);
    connect(this, &Curve::pointReordered, this, &Curve::redrawSegments);
}

InterPoint *Curve::appendPoint(InterPoint *point)
{
    if (!point)
        return nullptr;
    point->setParent(this);
    m_points.append(point);
    emit pointAdded(point);
    // The point's signals are connected only after its "interpoint-new" has gone out, so no
    // command of the point is relayed before the one that announces it.
    connect(point, &InterPoint::settingsChanged, this, &Curve::redrawSegments);
    emit serverRemoteCommand(QStringLiteral("interpoint-new"), point->toJson());
    connect(point, &InterPoint::clientRemoteCommand, this, &Curve::receiveCommandForClient);
    connect(point, &InterPoint::serverRemoteCommand, this, &Curve::receiveCommandForServer);
    return point;
}

InterPoint *Curve::addPoint(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("interpoint-add"), QJsonObject());
        return nullptr;
    }
    return appendPoint(new InterPoint(this, 0, 0, 0));
}

void Curve::removePoint(InterPoint *point, bool remote)
{
    if (!point)
        return;
    // The uuid and the payload are taken now because both are still needed after the point is
    // deleted.
    const QUuid uuid = point->uuid();
    const QJsonObject payload{{QStringLiteral("point-uuid"), Utils::uuidToText(uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("interpoint-remove"), payload);
        return;
    }
    // A point that is not in this list is neither deleted nor reported.
    if (!m_points.removeOne(point))
        return;
    // Emitted before the delete: the rebuild it triggers drops the segments that still refer to
    // this point.
    emit pointRemoved(uuid);
    delete point;
    emit serverRemoteCommand(QStringLiteral("interpoint-remove"), payload);
}

void Curve::reorderPoint(InterPoint *point, int from, int to, bool remote)
{
    const QJsonObject payload{
        {QStringLiteral("from"), from},
        {QStringLiteral("to"), to},
        {QStringLiteral("point-uuid"), point ? Utils::uuidToText(point->uuid()) : QString()}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("interpoint-reorder"), payload);
        return;
    }
    if (from < 0 || to < 0 || from >= m_points.size() || to >= m_points.size()) {
        qCWarning(lcMotion) << CurvePrefix << "reorder from" << from << "to" << to << "outside the"
                            << m_points.size() << "points refused";
        return;
    }
    // The other points close up around the moved one: moving 0 to 2 in A, B, C gives B, C, A.
    m_points.move(from, to);
    emit pointReordered(point, from, to);
    emit serverRemoteCommand(QStringLiteral("interpoint-reorder"), payload);
}

InterPoint *Curve::findPoint(const QUuid &uuid) const
{
    return InterPoint::findByUuid(uuid, m_points);
}

QJsonObject Curve::toJson() const
{
    QJsonArray points;
    for (const InterPoint *point : m_points)
        points.append(point->toJson());
    return QJsonObject{{QStringLiteral("points"), points}};
}

// Array order becomes path order. Each point goes through appendPoint, so each one rebuilds the
// segments and sends its own "interpoint-new"; four points loaded into an empty curve cause four
// rebuilds.
void Curve::fromJson(const QJsonObject &json)
{
    const QJsonValue points = json.value(QStringLiteral("points"));
    if (!points.isArray())
        return;
    for (const QJsonValue &element : points.toArray()) {
        InterPoint *point = element.isObject() ? InterPoint::fromJson(element.toObject(), this) : nullptr;
        if (!point) {
            qCWarning(lcMotion) << CurvePrefix << "skips a path point that is not a point:" << element;
            continue;
        }
        appendPoint(point);
    }
}

// Uses the angles stored in the point, unlike a pose inside a chord, whose angles come from the
// chord's direction. The heading can therefore jump at the ends of the path.
Curve::PathPose Curve::poseOf(const InterPoint *point)
{
    return PathPose{point->x(), point->y(), point->z(), point->pitch(), point->tilt(), point->rotate()};
}

double Curve::length() const
{
    double total = 0;
    for (const Segment *segment : m_segments)
        total += segment->length();
    return total;
}

Curve::PathPose Curve::pointAtDistance(double distance) const
{
    if (m_points.isEmpty())
        return PathPose();
    if (!(distance >= 0)) // also a distance that is not a number
        return poseOf(m_points.constFirst());

    // Here a is the path length before the current segment and c the length of the chords already
    // passed in it. With segments of 100 and 50, distance 120 skips the first and leaves r = 20;
    // if the second has chords of 15 and 10, its second chord holds the pose at f = (20 - 15) / 10
    // = 0.5.
    double a = 0;
    for (const Segment *segment : m_segments) {
        const double length = segment->length();
        // A distance exactly on a joint belongs to the following segment, and on the last joint to
        // the final point.
        if (distance >= a + length) {
            a += length;
            continue;
        }
        const double r = distance - a;
        double c = 0;
        for (const Segment::Chord &chord : segment->chords()) {
            // A chord of length 0 never holds the pose: c + 0 > r cannot
            // hold where the chords before did not.
            if (c + chord.length > r) {
                const double f = (r - c) / chord.length;
                const double dx = chord.end.x - chord.start.x;
                const double dy = chord.end.y - chord.start.y;
                const double dz = chord.end.z - chord.start.z;
                PathPose pose;
                pose.x = chord.start.x + f * dx;
                pose.y = chord.start.y + f * dy;
                pose.z = chord.start.z + f * dz;
                // Rotation is zero along +y, so a chord along +x gives -HalfPi. Pitch is zero for
                // a level chord, HalfPi straight up and -HalfPi straight down. A vertical chord
                // has no horizontal direction; atan2(0, 0) is 0, so its rotation is -HalfPi.
                pose.rotate = std::atan2(dy, dx) - HalfPi;
                pose.pitch = HalfPi - std::atan2(std::sqrt(dx * dx + dy * dy), dz);
                pose.tilt = 0;
                return pose;
            }
            c += chord.length;
        }
        a += length;
    }
    return poseOf(m_points.constLast());
}

void Curve::redrawSegments()
{
    // The member list is emptied before the segments are deleted, so it never holds dangling
    // pointers. Pointers obtained earlier from segments() are invalid after this call.
    const QList<Segment *> old = m_segments;
    m_segments.clear();
    qDeleteAll(old);
    const int n = m_points.size();
    for (int k = 0; k + 1 < n; ++k) {
        auto *segment = new Segment(this);
        m_segments.append(segment);
        // Each segment also gets the points beyond its two ends, null where the path stops. With
        // four points the calls are (0, 1, null, 2), (1, 2, 0, 3) and (2, 3, 1, null); fewer than
        // two points give no segment.
        segment->setPoints(m_points.at(k), m_points.at(k + 1), k > 0 ? m_points.at(k - 1) : nullptr,
                           k + 2 < n ? m_points.at(k + 2) : nullptr);
    }
    if (lcCurve().isDebugEnabled()) {
        qCDebug(lcCurve) << "Redraw";
        for (const Segment *segment : qAsConst(m_segments)) {
            const InterPoint *s = segment->startPoint();
            const InterPoint *e = segment->endPoint();
            qCDebug(lcCurve) << s->x() << s->y() << s->z() << "->" << e->x() << e->y() << e->z();
        }
    }
    emit redraw(this);
}

void Curve::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void Curve::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void Curve::processMessageFromRemote(const QString &command, const QJsonObject &jsonObject)
{
    // split returns at least one element even for an empty command, so constFirst has something to
    // read.
    const QStringList words = command.split(QLatin1Char('-'));
    if (words.constFirst() != QLatin1String("interpoint"))
        return;
    if (command == QLatin1String("interpoint-add")) {
        addPoint(false);
    } else if (command == QLatin1String("interpoint-new")) {
        InterPoint *point = InterPoint::fromJson(jsonObject, this);
        if (!point) {
            qCWarning(lcMotion) << CurvePrefix << "ignores \"interpoint-new\" without a point";
            return;
        }
        if (findPoint(point->uuid())) {
            qCWarning(lcMotion) << CurvePrefix << "ignores \"interpoint-new\" for a point it holds already";
            // The rejected point never entered m_points, so it has to be deleted here.
            delete point;
            return;
        }
        appendPoint(point);
    }

    const QJsonValue uuid = jsonObject.value(QStringLiteral("point-uuid"));
    InterPoint *point = uuid.isString() ? findPoint(Utils::textToUuid(uuid.toString())) : nullptr;
    if (!point)
        return;
    if (command == QLatin1String("interpoint-remove")) {
        removePoint(point, false);
    } else if (command == QLatin1String("interpoint-reorder")) {
        const QJsonValue from = jsonObject.value(QStringLiteral("from"));
        const QJsonValue to = jsonObject.value(QStringLiteral("to"));
        if (!from.isDouble() || !to.isDouble())
            return;
        const int fromIndex = Utils::truncateToInt(from.toDouble());
        const int toIndex = Utils::truncateToInt(to.toDouble());
        // Bad indexes from a message are dropped silently here, before reorderPoint would log its
        // warning.
        if (fromIndex < 0 || toIndex < 0 || fromIndex >= m_points.size() || toIndex >= m_points.size())
            return;
        reorderPoint(point, fromIndex, toIndex, false);
    } else {
        point->processMessageFromRemote(command, jsonObject);
    }
}
