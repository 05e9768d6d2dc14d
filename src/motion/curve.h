#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class InterPoint;
class Segment;

// The path of a circuit axis: an ordered list of points with one segment
// between each two neighbours. A position on the path is a distance along
// it (mm); pointAtDistance turns it into a position and a heading.
//
// Every change to the list of points follows the remote-command convention:
// with remote set an operation only emits its command through
// clientRemoteCommand; otherwise it applies the change and reports it through
// serverRemoteCommand, which the mirrors apply in turn. The commands of the
// points ("interpoint-set-x" ...) pass through the curve unchanged.
//
// The segments are always rebuilt from scratch: after a point is added,
// removed or reordered and after a point's coordinates are set.
//
// Thread: the curve, its points and its segments live in the thread of their
// show document and are used only there.
class Curve final : public QObject
{
    Q_OBJECT
public:
    // Position in mm and heading in radians.
    struct PathPose
    {
        double x = 0;
        double y = 0;
        double z = 0;
        double pitch = 0;
        double tilt = 0;
        double rotate = 0;
    };

    Curve(QObject *parent, bool clientMode);

    // Appends the point (the curve becomes its parent), rebuilds the
    // segments and reports "interpoint-new" with the point's JSON. Null in,
    // null out.
    InterPoint *appendPoint(InterPoint *point);
    // Remote: only "interpoint-add" {}; null. Otherwise a new point at
    // (0, 0, 0), appended.
    InterPoint *addPoint(bool remote);
    // "interpoint-remove" {"point-uuid"}; the point is deleted.
    void removePoint(InterPoint *point, bool remote);
    // "interpoint-reorder" {"from", "to", "point-uuid"}: the point at index
    // from moves to index to. Indices outside the list change nothing.
    void reorderPoint(InterPoint *point, int from, int to, bool remote);
    InterPoint *findPoint(const QUuid &uuid) const;

    // {"points": [...]}.
    QJsonObject toJson() const;
    // Appends the points of "points" behind those already held; elements
    // that describe no point are skipped with a message.
    void fromJson(const QJsonObject &json);

    // The pose at a distance along the path: before the start the first
    // point, at or past the end the last point, (0, ...) without points.
    // Never NaN for a finite path; a distance that is not a number gives
    // the first point.
    PathPose pointAtDistance(double distance) const;

    const QList<InterPoint *> &points() const { return m_points; }
    const QList<Segment *> &segments() const { return m_segments; }
    // Sum of the segments' lengths (mm).
    double length() const;
    bool isClientMode() const { return m_clientMode; }

signals:
    void redraw(Curve *curve);
    void pointAdded(InterPoint *item);
    void pointRemoved(QUuid uuid);
    void pointReordered(InterPoint *item, int from, int to);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void redrawSegments();
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    // The "interpoint-" commands; anything else is ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &jsonObject);

private:
    static PathPose poseOf(const InterPoint *point);

    QList<Segment *> m_segments;  // owned
    QList<InterPoint *> m_points; // owned (Qt children)
    const bool m_clientMode;
};
