#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>

class InterPoint;

// The path of a library axis template: an ordered list of points (mm),
// edited in place. Unlike an axis' Curve there is no back end: every
// operation changes the list at once and reports it before returning, and
// nothing is sent anywhere.
//
// Points made or read here are Qt children of the path and go with it.
//
// Thread: the library's thread (the GUI thread); no locks.
class CurveLib final : public QObject
{
    Q_OBJECT
public:
    explicit CurveLib(QObject *parent = nullptr);
    ~CurveLib() override;

    const QList<InterPoint *> &points() const { return m_points; }
    // Appends the point (null is refused) and emits pointAdded; returns it.
    InterPoint *addPoint(InterPoint *point);
    // A point at (0, 0, 0) with a new uuid, appended (addPoint).
    InterPoint *newPoint();
    // Emits pointRemoved with its uuid while the point is still listed,
    // then deletes it and takes it out of the list. A point that is not on
    // this path is left alone.
    void removePoint(InterPoint *point);
    // Moves the entry at from to to and emits pointReordered before
    // returning. Refused (nothing changes, a diagnostic) unless both are
    // positions of the list and the entry at from is point.
    void movePoint(InterPoint *point, int from, int to);
    InterPoint *findPoint(const QUuid &uuid) const;

    // {"points": [InterPoint::toJson of each point, in path order]}.
    QJsonObject toJson() const;
    // When "points" is an array: each element InterPoint accepts is
    // appended (addPoint); others are skipped; listed points stay.
    void fromJson(const QJsonObject &json);

signals:
    void pointAdded(InterPoint *point);
    void pointRemoved(QUuid uuid);
    void pointReordered(InterPoint *point, int from, int to);

private:
    QList<InterPoint *> m_points; // children
};
