/*
 * Shows the points of one path, a curve or a curve library, as rows of whole-number X, Y and Z
 * cells, and turns cell edits and dragged row headers into calls on that path. Each row's header
 * item carries the uuid of its point, which links rows and points in both directions. While
 * m_updateGuard is set, item changes are the table's own and not edits. A dragged row on a curve
 * waits for a matching report from the curve, while a library settles the move within the call.
 * When the two orders may differ, the rows are rebuilt from the path.
 */
#include "axispointstable.h"

#include "core/ui/typedcelledit.h"
#include "motion/curve.h"
#include "motion/interpoint.h"
#include "motion/library/curvelib.h"
#include "motion/ui/statustablecells.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSet>

#include <climits>
#include <cmath>

namespace {
// Half away from zero (std::round), kept inside the range of an int
// display value; a value that is no number shows 0.
int axisPointsCellValue(double value)
{
    // NaN would fail both range checks below and reach the int conversion, which is undefined for
    // it. Infinities show 0 too, not a limit.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    // The limits are compared as doubles before the conversion, since converting a double outside
    // the int range is undefined: 2.5 gives 3, -2.5 gives -3 and 3e9 gives INT_MAX.
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}
} // namespace

AxisPointsTable::AxisPointsTable(QWidget *parent)
    : QTableWidget(parent), m_rowIcon(StatusTableCells::rowIcon())
{
    const QStringList headers{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    setColumnCount(headers.size());
    setHorizontalHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column)
        setColumnWidth(column, 120);
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &AxisPointsTable::sectionMoved);
    m_moveEchoTimer.setSingleShot(true);
    m_moveEchoTimer.setInterval(MoveEchoTimeoutMs);
    connect(&m_moveEchoTimer, &QTimer::timeout, this, &AxisPointsTable::moveEchoMissing);
}

AxisPointsTable::~AxisPointsTable() = default;

void AxisPointsTable::setCurve(Curve *curve)
{
    m_curveLib = nullptr;
    m_curve = curve;
    bindPath();
}

void AxisPointsTable::setCurveLib(CurveLib *curveLib)
{
    m_curve = nullptr;
    m_curveLib = curveLib;
    bindPath();
}

void AxisPointsTable::bindPath()
{
    // Moves still waiting belong to the earlier binding; kept, they could be compared with reports
    // of the new path.
    m_pendingMoves.clear();
    m_moveEchoTimer.stop();
    // The points of a path shown before no longer reach this table.
    const QObject *path = m_curve ? static_cast<QObject *>(m_curve) : m_curveLib.data();
    // Binding the same path again keeps the watched points and their connections, and watchPoint
    // then skips them.
    if (path != m_watchedPath) {
        for (const QPointer<InterPoint> &point : qAsConst(m_watchedPoints))
            if (point)
                disconnect(point, &InterPoint::settingsChanged, this, &AxisPointsTable::setInformation);
        m_watchedPoints.clear();
        m_watchedPath = path;
    }
    reloadPoints();
    // The old connections go before new ones are made, so binding twice does not add two rows for
    // one pointAdded.
    for (QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    if (m_curve) {
        m_connections[0] = connect(m_curve, &Curve::pointAdded, this, &AxisPointsTable::pointAdded);
        m_connections[1] = connect(m_curve, &Curve::pointRemoved, this, &AxisPointsTable::pointRemoved);
        m_connections[2] = connect(m_curve, &Curve::pointReordered, this, &AxisPointsTable::itemReordered);
    } else if (m_curveLib) {
        m_connections[0] = connect(m_curveLib, &CurveLib::pointAdded, this, &AxisPointsTable::pointAdded);
        m_connections[1] = connect(m_curveLib, &CurveLib::pointRemoved, this, &AxisPointsTable::pointRemoved);
        m_connections[2] =
            connect(m_curveLib, &CurveLib::pointReordered, this, &AxisPointsTable::itemReordered);
    }
    m_connections[3] = connect(this, &QTableWidget::itemChanged, this, &AxisPointsTable::itemChanged);
}

QList<InterPoint *> AxisPointsTable::pathPoints() const
{
    if (m_curve)
        return m_curve->points();
    if (m_curveLib)
        return m_curveLib->points();
    return {};
}

void AxisPointsTable::reloadPoints()
{
    // The rows are made in one insertion and filled without repainting in
    // between. Rows that can be rewritten in place are: deleting every item
    // and making it again costs most of a rebuild, and more than its share
    // on a long path (the freed items are consolidated by the allocator).
    const bool guard = m_updateGuard;
    m_updateGuard = true;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    const QList<InterPoint *> points = pathPoints();
    int kept = 0;
    if (rowsAsNew()) {
        // What removing every row would do besides: no selection, no
        // current cell, the first row at the top.
        selectionModel()->clear();
        // Taken before the row count changes: 5 rows for 8 points rewrites 5 and makes 3, while 8
        // rows for 5 points drops 3 and rewrites 5. In the other branch kept stays 0 and each row
        // is made anew.
        kept = qMin(rowCount(), points.size());
        setRowCount(points.size());
        verticalScrollBar()->setValue(0);
    } else {
        // setRowCount(0) also forgets the header's moved, hidden and
        // resized sections, so visual order equals row order again.
        setRowCount(0);
        setRowCount(points.size());
    }
    for (int row = 0; row < kept; ++row)
        rewriteRow(row, points.at(row));
    for (int row = kept; row < points.size(); ++row)
        makeRow(row, points.at(row));
    setUpdatesEnabled(updates);
    m_updateGuard = guard;
}

// Tells whether the present rows can pass for freshly made ones, so that reloadPoints may reuse
// them. After a dragged row sectionsMoved is true, which sends the rebuild through setRowCount(0)
// and so resets the visual order.
bool AxisPointsTable::rowsAsNew() const
{
    // An open editor goes with its row, uncommitted; a kept row would keep it.
    if (state() == EditingState)
        return false;
    const QHeaderView *header = verticalHeader();
    if (header->sectionsMoved() || header->sectionsHidden())
        return false;
    const int size = header->defaultSectionSize();
    for (int row = 0; row < rowCount(); ++row) {
        if (header->sectionSize(row) != size)
            return false;
    }
    return true;
}

void AxisPointsTable::rewriteRow(int row, InterPoint *point)
{
    QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header) {
        makeRow(row, point);
        return;
    }
    // An equal value leaves an item alone.
    header->setData(Qt::UserRole, point->uuid().toRfc4122());
    writeRow(row, point);
    watchPoint(point);
}

void AxisPointsTable::rebuildRows()
{
    // Makes sectionMoved ignore header moves reported during the reload, which would otherwise be
    // passed to the path as moves by the user.
    m_rebuilding = true;
    reloadPoints();
    m_rebuilding = false;
}

// Goes through the stored uuid and not the row number, because a dragged row changes its visual
// place but keeps its logical row. Null when the row has no header item, the item has no 16-byte
// uuid, or no path is set.
InterPoint *AxisPointsTable::pointOfRow(int row) const
{
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header)
        return nullptr;
    const QByteArray bytes = header->data(Qt::UserRole).toByteArray();
    if (bytes.size() != 16)
        return nullptr;
    const QUuid uuid = QUuid::fromRfc4122(bytes);
    if (m_curve)
        return m_curve->findPoint(uuid);
    if (m_curveLib)
        return m_curveLib->findPoint(uuid);
    return nullptr;
}

// Returns the logical row, which removeRow and item expect, or -1 when no row carries the uuid.
int AxisPointsTable::rowOfUuid(const QUuid &uuid) const
{
    const QByteArray key = uuid.toRfc4122();
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        if (header && header->data(Qt::UserRole).toByteArray() == key)
            return row;
    }
    return -1;
}

void AxisPointsTable::pointAdded(InterPoint *interPoint)
{
    if (!interPoint)
        return;
    const bool guard = m_updateGuard;
    m_updateGuard = true;
    const int row = rowCount();
    insertRow(row);
    makeRow(row, interPoint);
    m_updateGuard = guard;
}

void AxisPointsTable::makeRow(int row, InterPoint *point)
{
    // Each item gets its data before it goes into the table: a change of an
    // item already in the table is reported to the view and through
    // itemChanged, one round per cell that a rebuild does not need.
    auto *header = new QTableWidgetItem(m_rowIcon, QString());
    header->setData(Qt::UserRole, point->uuid().toRfc4122());
    setVerticalHeaderItem(row, header);
    const double values[3] = {point->x(), point->y(), point->z()};
    for (int column = 0; column < 3; ++column) {
        auto *cell = new QTableWidgetItem;
        cell->setData(Qt::DisplayRole, axisPointsCellValue(values[column]));
        setItem(row, column, cell);
    }
    watchPoint(point);
}

void AxisPointsTable::watchPoint(InterPoint *point)
{
    // A live entry means the point is connected already, and a second connection would run
    // setInformation twice per change. An entry whose QPointer is null belongs to a deleted point
    // whose address a new one now has, so the new point is connected and replaces it.
    const auto found = m_watchedPoints.constFind(point);
    if (found != m_watchedPoints.constEnd() && found.value())
        return;
    // The margin keeps this sweep rare: with 10 rows it starts above 2 * 10 + 64 = 84 entries.
    if (m_watchedPoints.size() > 2 * rowCount() + 64) {
        // Removed points leave their entries; those of gone points go.
        for (auto it = m_watchedPoints.begin(); it != m_watchedPoints.end();)
            it = it.value() ? std::next(it) : m_watchedPoints.erase(it);
    }
    m_watchedPoints.insert(point, point);
    connect(point, &InterPoint::settingsChanged, this, &AxisPointsTable::setInformation);
}

// The caller must have set m_updateGuard, because writing a cell emits itemChanged, which would
// take the value for an edit.
void AxisPointsTable::writeRow(int row, const InterPoint *point)
{
    const double values[3] = {point->x(), point->y(), point->z()};
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem *cell = item(row, column);
        if (!cell) {
            cell = new QTableWidgetItem;
            setItem(row, column, cell);
        }
        cell->setData(Qt::DisplayRole, axisPointsCellValue(values[column]));
    }
}

void AxisPointsTable::setInformation(InterPoint *interPoint)
{
    if (!interPoint)
        return;
    // The earlier value is restored instead of false: itemChanged calls this with the guard set
    // and needs it to stay set for its remaining cells.
    const bool guard = m_updateGuard;
    m_updateGuard = true;
    // A point taken off the path stays connected, so a change may come from one that has no row;
    // it is ignored.
    const int row = rowOfUuid(interPoint->uuid());
    if (row >= 0)
        writeRow(row, interPoint);
    m_updateGuard = guard;
}

void AxisPointsTable::pointRemoved(QUuid uuid)
{
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        removeRow(row);
}

void AxisPointsTable::addPoint()
{
    // No row is made here; it appears when the path emits pointAdded.
    if (m_curve)
        m_curve->addPoint(true);
    else if (m_curveLib)
        m_curveLib->newPoint();
}

void AxisPointsTable::removeSelectedPoints()
{
    // The points are collected before the first removal, because each removed row shifts those
    // below it: with rows 2 and 3 selected, removing row 2 turns row 3 into row 2. Several
    // selected cells of one row yield their point once.
    QList<InterPoint *> points;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        InterPoint *point = pointOfRow(index.row());
        if (point && !points.contains(point))
            points.append(point);
    }
    for (InterPoint *point : points) {
        if (m_curve)
            m_curve->removePoint(point, true);
        else if (m_curveLib)
            m_curveLib->removePoint(point);
    }
}

void AxisPointsTable::itemChanged(QTableWidgetItem *item)
{
    if (m_updateGuard || !item)
        return;
    m_updateGuard = true;
    const TypedCellEdit edit(this, item);
    // A number may apply to several cells. An edit of another kind runs the loop for its own cell
    // only and sets nothing, so setInformation writes the point's value back over it.
    const QList<QTableWidgetItem *> cells =
        edit.kind() == TypedCellEdit::Kind::Number ? edit.cells() : QList<QTableWidgetItem *>{item};
    for (QTableWidgetItem *cell : cells) {
        InterPoint *point = pointOfRow(cell->row());
        if (!point)
            continue;
        if (edit.kind() == TypedCellEdit::Kind::Number) {
            const bool remote = !m_curveLib;
            if (cell->column() == 0)
                point->setX(edit.number(), remote);
            else if (cell->column() == 1)
                point->setY(edit.number(), remote);
            else if (cell->column() == 2)
                point->setZ(edit.number(), remote);
        }
        // Shows what the point holds now, rounded for display, whether or not the setter has
        // changed it.
        setInformation(point);
    }
    m_updateGuard = false;
}

void AxisPointsTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (m_rebuilding)
        return;
    // The logical index finds the point, while the visual positions are its places in the path.
    // Dragging the third of three rows to the top reports 2, 2, 0; dragging the row now second to
    // the end then reports logical 0, from 1 to 2.
    InterPoint *point = pointOfRow(logicalIndex);
    if (!point)
        return;
    if (m_curve) {
        // Queued before reorderPoint is called, so a report that arrives during the call finds its
        // entry.
        m_pendingMoves.append({point->uuid(), oldVisualIndex, newVisualIndex});
        // A running timer is left alone, so further moves do not prolong the wait for the oldest
        // one.
        if (!m_moveEchoTimer.isActive())
            m_moveEchoTimer.start();
        m_curve->reorderPoint(point, oldVisualIndex, newVisualIndex, true);
    } else if (m_curveLib) {
        // The report comes before movePoint returns; the rows already show
        // the new order. A refused move leaves the path as it was.
        m_libMoveRunning = true;
        m_libMoveReported = false;
        m_curveLib->movePoint(point, oldVisualIndex, newVisualIndex);
        m_libMoveRunning = false;
        if (!m_libMoveReported)
            rebuildRows();
    }
}

void AxisPointsTable::itemReordered(InterPoint *interPoint, int from, int to)
{
    // The library's report of the table's own move is only noted here; sectionMoved reads the flag
    // once movePoint returns.
    if (m_libMoveRunning) {
        m_libMoveReported = true;
        return;
    }
    if (!m_pendingMoves.isEmpty()) {
        // Only the oldest move is compared, so reports must come in the order of the moves. On a
        // match the rows already show the result and need no rebuild, and the timer starts afresh
        // for the next move waiting.
        const PendingMove &head = m_pendingMoves.constFirst();
        if (interPoint && interPoint->uuid() == head.point && from == head.from && to == head.to) {
            m_pendingMoves.removeFirst();
            if (m_pendingMoves.isEmpty())
                m_moveEchoTimer.stop();
            else
                m_moveEchoTimer.start();
            return;
        }
    }
    // Another move than the expected one changed the path, so the table's own order no longer
    // counts. A late report of a dropped move matches nothing and merely rebuilds the rows again.
    m_pendingMoves.clear();
    m_moveEchoTimer.stop();
    rebuildRows();
}

void AxisPointsTable::moveEchoMissing()
{
    // No report came in time, so the rows return to the order the path has now, which undoes a
    // drag it did not carry out.
    m_pendingMoves.clear();
    rebuildRows();
}
