/*
 * Keeps one table row per construct in step with the container's signals. setItems connects those
 * signals; constructAdded then appends a row, fills it and follows the construct's own two
 * signals. A settings change rewrites the row through setConstructInformation and reconsiders
 * which axis columns show, while a status change goes straight to setStatusInformation, which
 * touches the axis cells and the status cell. Rows are found by uuid, so a call for a construct
 * without a row leaves the cells alone.
 */
#include "constructtable.h"

#include "manualmoverules.h"
#include "statustablecells.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"

namespace {
// Array order is the column order, and other code relies on it: entries 1 to 7 are written at axis
// type + 1, and the two column constants below must follow an entry that is moved.
const StatusTableCells::Column kConstructColumns[] = {
    {"Name", 200, StatusTableCells::Left, true},    {"X", 150, StatusTableCells::Centre, true},
    {"Y", 150, StatusTableCells::Centre, true},     {"Z", 150, StatusTableCells::Centre, true},
    {"P [X]", 150, StatusTableCells::Centre, true}, {"T [Y]", 150, StatusTableCells::Centre, true},
    {"R [Z]", 150, StatusTableCells::Centre, true}, {"Circuit", 150, StatusTableCells::Centre, true},
    {"Status", 300, StatusTableCells::Left, false}, {"Devices", 500, StatusTableCells::Left, false},
};
constexpr int kConstructColumnCount = int(sizeof(kConstructColumns) / sizeof(kConstructColumns[0]));
constexpr int kConstructStatusColumn = 8;
constexpr int kConstructDevicesColumn = 9;
constexpr int kAxisCount = 7;
} // namespace

ConstructTable::ConstructTable(QWidget *parent)
    : StatusTable(QStringLiteral("construct-table"), true, Keys::ToWindow, parent)
{
    StatusTableCells::setColumns(this, kConstructColumns, kConstructColumnCount);
}

void ConstructTable::setItems(Items *newItems, bool dark, WindowConfig *windowConfig, bool compact)
{
    if (!bindItems(newItems, dark, windowConfig))
        return;
    connect(items, &Items::constructAdded, this, &ConstructTable::constructAdded);
    connect(items, &Items::constructRemoved, this, &ConstructTable::constructRemoved);
    connect(items, &Items::constructReordered, this, &ConstructTable::constructReordered);
    if (compact)
        setColumnHidden(kConstructStatusColumn, true);
    updateAxisColumns();
}

Construct *ConstructTable::constructAtRow(int row) const
{
    return objectAtRow(row, &Items::findConstruct);
}

int ConstructTable::rowOf(Construct *construct)
{
    return construct ? rowOf(construct->uuid()) : -1;
}

int ConstructTable::rowOf(const QUuid &uuid)
{
    return rowOfKey(StatusTableCells::key(uuid));
}

void ConstructTable::fillRows()
{
    if (!items)
        return;
    // A copy, because constructAdded emits a signal whose receivers might change the container
    // during the loop.
    const QList<Construct *> constructs = *items->constructs();
    for (Construct *construct : constructs)
        constructAdded(construct);
}

// Looks at all constructs, since one construct losing an axis says nothing about the others. With
// type 0 active in one construct and type 2 in another, columns 1 and 3 show and the other five
// hide.
void ConstructTable::updateAxisColumns()
{
    bool active[kAxisCount] = {};
    if (items) {
        for (Construct *construct : *items->constructs()) {
            for (int t = 0; t < kAxisCount; ++t) {
                const Axis *axis = construct->findAxis(t);
                if (axis && axis->getSetting(0).toBool())
                    active[t] = true;
            }
        }
    }
    for (int t = 0; t < kAxisCount; ++t)
        setAxisColumnVisible(t + 1, active[t]);
}

void ConstructTable::setAxisColumnVisible(int column, bool visible)
{
    if (!visible) {
        if (!isColumnHidden(column))
            setColumnHidden(column, true);
        return;
    }
    if (isColumnHidden(column))
        setColumnHidden(column, false);
    // Read after the column is shown, because Qt reports width 0 for a hidden column; asked
    // earlier, this would replace a saved or dragged width by 150.
    if (columnWidth(column) == 0)
        setColumnWidth(column, 150);
}

void ConstructTable::constructReordered(Construct *, int, int)
{
    rebuildAfterReorder();
}

void ConstructTable::requestReorder(int row, int from, int to)
{
    reorderRow(row, from, to, &Items::findConstruct, &Items::reorderConstruct);
}

void ConstructTable::horitzontalConstructHeaderClicked(int row)
{
    headerClicked(row);
}

void ConstructTable::verticalConstructHeaderDoubleClicked(int row)
{
    headerDoubleClicked(row);
}

void ConstructTable::openRow(int row)
{
    if (Construct *construct = constructAtRow(row))
        emit openUuid(construct->uuid());
}

void ConstructTable::setStatusInformation(Construct *construct)
{
    const int row = rowOf(construct);
    if (row < 0)
        return;
    for (const Axis *axis : construct->axes()) {
        const int column = axis->type() + 1;
        // Keeps an unexpected type out of the neighbouring cells: type 7 would give column 8, the
        // status cell.
        if (column < 1 || column > kAxisCount)
            continue;
        item(row, column)
            ->setText(StatusTableCells::axisText(axis->getSetting(0).toBool(), axis->position(),
                                                 axis->offset(), axis->speed()));
    }
    QTableWidgetItem *status = item(row, kConstructStatusColumn);
    status->setText(construct->statusText());
    StatusTableCells::setStatusColours(status, construct->statusLevel(), darkTheme);
}

void ConstructTable::setConstructInformation(Construct *construct)
{
    const int row = rowOf(construct);
    if (row >= 0) {
        item(row, 0)->setText(construct->getSetting(0).toString());
        setStatusInformation(construct);
        QStringList names;
        for (const Link *link : construct->links()) {
            if (const Device *device = link->motionDevice())
                names << device->getSetting(0).toString();
        }
        // The devices its axes drive directly follow, each once.
        for (const Axis *axis : construct->axes()) {
            const Device *device = axis->directDrive();
            const QString name = device ? device->getSetting(0).toString() : QString();
            // Duplicates are judged by name, against the link devices too: links to A and B with
            // direct drives B and C give "A, B, C".
            if (device && !names.contains(name))
                names << name;
        }
        item(row, kConstructDevicesColumn)->setText(names.join(QStringLiteral(", ")));
        // A construct outside the zone keeps its row, merely hidden, so its cells stay current and
        // a later settings change can show it again.
        setRowHidden(row, !construct->isInZone());
    }
    updateAxisColumns();
}

void ConstructTable::constructAdded(Construct *construct)
{
    if (!construct)
        return;
    // The row must exist first: setConstructInformation looks it up by uuid and would skip the
    // cells otherwise.
    appendObjectRow(construct->uuid(), QUuid(), kConstructColumns, kConstructColumnCount);
    setConstructInformation(construct);
    // A construct added again keeps one connection per signal. Qt can check this for member
    // function slots but not for lambdas.
    connect(construct, &Construct::settingsChanged, this, &ConstructTable::setConstructInformation,
            Qt::UniqueConnection);
    connect(construct, &Construct::statusChanged, this, &ConstructTable::setStatusInformation,
            Qt::UniqueConnection);
    bool anyActive = false;
    for (const Axis *axis : construct->axes())
        anyActive = anyActive || axis->getSetting(0).toBool();
    // Also reached by a construct that has no axes at all, since anyActive then stays false.
    if (!anyActive)
        emit openUuid(construct->uuid());
}

void ConstructTable::constructRemoved(QUuid uuid)
{
    removeRowOf(uuid);
}
