/*
 * Shows one row per group of the bound Items and sends the supervision toggle. groupAdded appends
 * a row, fills it through setSettingsInformation and connects the group's two signals:
 * statusChanged then rewrites only the measured values and member status, settingsChanged the
 * whole row. A double-click on the "Halt" cell sends a command and leaves the cell alone; its text
 * changes with the next settingsChanged. Rows are found by uuid at each update, so they may move
 * freely.
 */
#include "grouptable.h"

#include "statustablecells.h"

#include "core/utils.h"
#include "motion/group.h"
#include "motion/items.h"

namespace {
const StatusTableCells::Column kGroupColumns[] = {
    {"Name", 200, StatusTableCells::Left, true},
    {"Position", 120, StatusTableCells::Centre, false},
    {"Deviation", 120, StatusTableCells::Centre, false},
    {"Load", 120, StatusTableCells::Centre, false},
    {"Halt", 90, StatusTableCells::Centre, true},
    {"Devices Status", 200, StatusTableCells::Left, false},
    {"Devices in Group", 500, StatusTableCells::Left, false},
};
constexpr int kGroupColumnCount = int(sizeof(kGroupColumns) / sizeof(kGroupColumns[0]));
// Index of "Halt" in the array above; it has to move with that entry, as do the literal indexes
// used for the other cells.
constexpr int kGroupHaltColumn = 4;
} // namespace

GroupTable::GroupTable(QWidget *parent)
    : DeviceStatusTable(QStringLiteral("group-table"), true, Keys::ToWindow, parent)
{
    StatusTableCells::setColumns(this, kGroupColumns, kGroupColumnCount);
    connect(this, &QTableWidget::cellDoubleClicked, this, &GroupTable::oneCellDoubleClicked);
}

void GroupTable::setItems(Items *newItems, bool dark, WindowConfig *windowConfig, bool compact)
{
    // Leaves before the connects when nothing was bound; they are not unique, so a second set
    // would run each slot twice.
    if (!bindItems(newItems, dark, windowConfig))
        return;
    connect(items, &Items::groupAdded, this, &GroupTable::groupAdded);
    connect(items, &Items::groupRemoved, this, &GroupTable::groupRemoved);
    connect(items, &Items::groupReordered, this, &GroupTable::groupReordered);
    // Column 6 holds the member names. It is only hidden, and setSettingsInformation goes on
    // writing it.
    if (compact)
        setColumnHidden(6, true);
}

Group *GroupTable::groupAtRow(int row) const
{
    return objectAtRow(row, &Items::findGroup);
}

int GroupTable::rowOf(Group *group)
{
    // A null group gives -1, which the update slots treat as having no row.
    return group ? rowOf(group->uuid()) : -1;
}

int GroupTable::rowOf(const QUuid &uuid)
{
    return rowOfKey(StatusTableCells::key(uuid));
}

void GroupTable::fillRows()
{
    if (!items)
        return;
    // A copy, so the loop is unaffected if the original list changes while rows are added.
    const QList<Group *> groups = *items->groups();
    for (Group *group : groups)
        groupAdded(group);
}

void GroupTable::groupReordered(Group *, int, int)
{
    rebuildAfterReorder();
}

void GroupTable::requestReorder(int row, int from, int to)
{
    reorderRow(row, from, to, &Items::findGroup, &Items::reorderGroup);
}

void GroupTable::verticalGroupHeaderDoubleClicked(int row)
{
    headerDoubleClicked(row);
}

void GroupTable::openRow(int row)
{
    if (Group *group = groupAtRow(row))
        emit openUuid(group->uuid());
}

void GroupTable::horitzontalGroupHeaderClicked(int row)
{
    headerClicked(row);
}

void GroupTable::oneCellDoubleClicked(int row, int column)
{
    // Double-clicks on other columns do nothing here.
    if (row < 0 || column != kGroupHaltColumn)
        return;
    // The new state is the opposite of what the group reports at the click: a group shown as ON is
    // sent false.
    if (Group *group = groupAtRow(row))
        group->setActive(!group->isActive(), true);
}

void GroupTable::setStatusInformation(Group *group)
{
    const int row = rowOf(group);
    // An update for a group without a row is dropped.
    if (row < 0)
        return;
    item(row, 1)->setText(StatusTableCells::groupNumber(group->position()));
    item(row, 2)->setText(StatusTableCells::groupNumber(group->delta()));
    item(row, 3)->setText(StatusTableCells::groupNumber(group->load()));
    // Column 4 is passed over because "Halt" depends on a setting and not on the status.
    QTableWidgetItem *status = item(row, 5);
    status->setText(group->info());
    StatusTableCells::setStatusColours(status, group->statusLevel(), darkTheme);
}

void GroupTable::setSettingsInformation(Group *group)
{
    const int row = rowOf(group);
    if (row < 0)
        return;
    item(row, 0)->setText(group->name());
    // Includes the status cells, so a single call fills all seven columns of a new row.
    setStatusInformation(group);
    QTableWidgetItem *halt = item(row, kGroupHaltColumn);
    halt->setText(group->isActive() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // Supervision switched off is coloured as a warning, not as a neutral state.
    StatusTableCells::setStatusColours(halt, group->isActive() ? Utils::StatusOK : Utils::StatusWarning,
                                       darkTheme);
    item(row, 6)->setText(group->deviceNames());
    // A group outside the zone is hidden and keeps its row, so a later settings change can show it
    // again.
    setRowHidden(row, !group->isInZone());
}

void GroupTable::groupAdded(Group *group)
{
    if (!group)
        return;
    appendObjectRow(group->uuid(), QUuid(), kGroupColumns, kGroupColumnCount);
    // Must follow the append: without a row the call would return early and leave the cells
    // unfilled.
    setSettingsInformation(group);
    // Unique, because fillRows can pass a group that is already connected.
    connect(group, &Group::settingsChanged, this, &GroupTable::setSettingsInformation, Qt::UniqueConnection);
    connect(group, &Group::statusChanged, this, &GroupTable::setStatusInformation, Qt::UniqueConnection);
}

void GroupTable::groupRemoved(QUuid uuid)
{
    // Works from the uuid alone, so the group object need not exist any more.
    removeRowOf(uuid);
}
