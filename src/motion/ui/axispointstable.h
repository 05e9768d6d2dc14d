#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>

class Curve;
class CurveLib;
class InterPoint;

// The editable table of the points of an axis path: one row per point in
// path order, columns "X", "Y", "Z" (mm, shown rounded half away from zero
// to whole numbers). Each row finds its point through the 16 RFC 4122 bytes
// of the point's uuid in the user-role data of its vertical header item.
//
// Two modes, one path at a time:
// - a Curve (an axis' path on a front-end mirror): every change is sent as
//   a remote command and the rows follow the mirror's reports;
// - a CurveLib (a library template's path): every change is applied at once
//   and nothing is sent.
//
// Reordering by dragging a row's header: the drag passes visual positions
// as path positions, so the rows' visual order must equal the path's order.
// A drag on a Curve is remembered (point, from, to) until its echo comes
// back; only that matching echo leaves the rows as the user dragged them.
// Any other reorder report, or no matching echo within MoveEchoTimeoutMs (a
// refused or lost command), rebuilds the rows from the path.
//
// Thread: GUI thread only.
class AxisPointsTable : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr int MoveEchoTimeoutMs = 2000;

    explicit AxisPointsTable(QWidget *parent = nullptr);
    ~AxisPointsTable() override;

    // Shows the path (not owned) and rebuilds the rows; the connections to
    // the path shown before are replaced. Setting one mode clears the other.
    void setCurve(Curve *curve);
    void setCurveLib(CurveLib *curveLib);
    // Curve: asks the back end for a point (the row comes with its report);
    // CurveLib: the row is there before returning.
    void addPoint();
    // The points of the selected cells, each once.
    void removeSelectedPoints();
    // One row per point of the shown path, as if every row were removed and
    // one added per point: no selection, no current cell, rows in place.
    void reloadPoints();

    // The point of a row (its header uuid), or null.
    InterPoint *pointOfRow(int row) const;
    // The first row showing that point, else -1.
    int rowOfUuid(const QUuid &uuid) const;
    // Drags sent to the back end whose echo has not come yet.
    int pendingMoveCount() const { return m_pendingMoves.size(); }

public slots:
    void itemReordered(InterPoint *interPoint, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void setInformation(InterPoint *interPoint);
    void itemChanged(QTableWidgetItem *item);
    void pointAdded(InterPoint *interPoint);
    void pointRemoved(QUuid uuid);

private:
    struct PendingMove
    {
        QUuid point;
        int from;
        int to;
    };
    // Rebuilds the rows from the path now shown and replaces the four
    // stored connections.
    void bindPath();
    // Header item, cells and the point's settingsChanged connection of an
    // existing empty row.
    void makeRow(int row, InterPoint *point);
    // Whether the rows, rewritten, end as new rows would: no editor open,
    // every header section in place, shown and of the default size.
    bool rowsAsNew() const;
    // A row of rowsAsNew() rows made to show the point.
    void rewriteRow(int row, InterPoint *point);
    // Connects the point's settingsChanged to setInformation once.
    void watchPoint(InterPoint *point);
    void writeRow(int row, const InterPoint *point);
    void rebuildRows();
    void moveEchoMissing();
    QList<InterPoint *> pathPoints() const;

    const QIcon m_rowIcon; // ":/images/settings.png", loaded once
    QPointer<Curve> m_curve;
    QPointer<CurveLib> m_curveLib;
    bool m_rebuilding = false;
    bool m_updateGuard = false;
    bool m_libMoveRunning = false; // a CurveLib move is inside movePoint
    bool m_libMoveReported = false;
    QList<PendingMove> m_pendingMoves; // Curve drags awaiting their echo, oldest first
    QTimer m_moveEchoTimer;
    QMetaObject::Connection m_connections[4];
    // The points whose settingsChanged reaches setInformation. A point's
    // connection goes with the point, and so does its guard here: a null
    // guard (or none) means not connected. Kept across rebuilds of the same
    // path, so that a rebuild connects only new points instead of searching
    // every point's connections for its own.
    QHash<InterPoint *, QPointer<InterPoint>> m_watchedPoints;
    const QObject *m_watchedPath = nullptr; // only compared, never used
};
