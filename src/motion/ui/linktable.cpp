/*
 * Keeps one table row per link in step with the constructs of the bound Items. setItems hooks up
 * the construct signals, constructAdded hooks up a construct's link signals, and linkAdded appends
 * the row and fills it. After that linkModified rewrites the whole row through setLinkInformation,
 * while statusChanged refreshes the cells after the name through setStatusInformation. The slots
 * find their row by a key made of construct uuid and link uuid; linkAtRow goes the other way, from
 * the row header back to the live link.
 */
#include "linktable.h"

#include "statustablecells.h"

#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"

#include <cmath>

namespace {
// The order here fixes the cell numbers: setLinkInformation writes cell 0 and setStatusInformation
// cells 1 to 8 by literal index, so moving an entry means changing those numbers too.
const StatusTableCells::Column kLinkColumns[] = {
    {"Name", 300, StatusTableCells::Left, true},
    {"Real P.", 100, StatusTableCells::Centre, false},
    {"Virtual P.", 100, StatusTableCells::Centre, false},
    {"Diff.", 100, StatusTableCells::Centre, false},
    {"Speed", 100, StatusTableCells::Centre, false},
    {"Accel", 100, StatusTableCells::Centre, false},
    {"Load", 100, StatusTableCells::Centre, false},
    {"Link Status", 200, StatusTableCells::Left, false},
    {"Device Status", 300, StatusTableCells::Left, false},
};
constexpr int kLinkColumnCount = int(sizeof(kLinkColumns) / sizeof(kLinkColumns[0]));

// Rounds to a whole number for display, so 12.6 shows as 13; the colours are worked out from the
// unrounded values.
QString linkTableFigure(double value)
{
    return QString::number(value, 'f', 0);
}

// A value against its limit; a limit of 0 gives an infinite ratio for a
// non-zero value and not-a-number for 0 (see scaleColour).
double linkTableRatio(double value, double limit)
{
    // Handled apart so that the division below has a non-zero divisor. An ordinary case: a speed
    // of 450 against a limit of 500 gives 0.9, which is below the 0.95 threshold passed with it.
    if (limit == 0)
        return value == 0 ? std::nan("") : INFINITY;
    return value / limit;
}
} // namespace

LinkTable::LinkTable(QWidget *parent)
    : DeviceStatusTable(QStringLiteral("link-table"), false, Keys::ToWindow, parent)
{
    StatusTableCells::setColumns(this, kLinkColumns, kLinkColumnCount);
}

void LinkTable::setItems(Items *newItems, bool dark, WindowConfig *windowConfig)
{
    // When the bind reports false no signals are connected. The connections below are plain ones,
    // so passing here twice for the same Items would run each slot twice per signal.
    if (!bindItems(newItems, dark, windowConfig))
        return;
    connect(items, &Items::constructAdded, this, &LinkTable::constructAdded);
    connect(items, &Items::constructRemoved, this, &LinkTable::constructRemoved);
}

// Resolves in two steps, first the construct and then the link within it, because the link is
// looked up through its construct. The lookup is done anew on each call, so no link pointer is
// kept in the row.
Link *LinkTable::linkAtRow(int row) const
{
    const QTableWidgetItem *header = rowHeader(row);
    Construct *construct = objectAtRow(row, &Items::findConstruct);
    if (!header || !construct)
        return nullptr;
    return construct->findLink(StatusTableCells::uuidOf(header->data(StatusTableCells::LinkUuidRole)));
}

int LinkTable::rowOf(Link *link)
{
    return link ? rowOfKey(StatusTableCells::key(link->constructUuid(), link->uuid())) : -1;
}

// Serves callers that have a link's uuid but no Link object. The key must be built in the same
// order as in the other overload, construct first, or the row is not found.
int LinkTable::rowOf(Construct *construct, const QUuid &linkUuid)
{
    return construct ? rowOfKey(StatusTableCells::key(construct->uuid(), linkUuid)) : -1;
}

// Reads the row headers themselves and not the key lookup, which is what lets constructRemoved
// call it between removals, before reindex has run. Rows without a header item are passed over.
int LinkTable::firstRowOf(const QUuid &constructUuid) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        if (header && StatusTableCells::uuidOf(header->data(StatusTableCells::UuidRole)) == constructUuid)
            return row;
    }
    return -1;
}

void LinkTable::fillRows()
{
    if (!items)
        return;
    // A copy of the list, so the loop keeps its own sequence even if the Items list changes while
    // rows are being added.
    const QList<Construct *> constructs = *items->constructs();
    for (Construct *construct : constructs)
        constructAdded(construct);
}

void LinkTable::horitzontalLinkHeaderClicked(int row)
{
    headerClicked(row);
}

void LinkTable::verticalLinkHeaderDoubleClicked(int row)
{
    headerDoubleClicked(row);
}

// Opens the link's device, not the link: the signal carries the device's uuid. A row whose link is
// gone or has no device emits nothing.
void LinkTable::openRow(int row)
{
    const Link *link = linkAtRow(row);
    if (const Device *device = link ? link->motionDevice() : nullptr)
        emit openUuid(device->uuid());
}

QColor LinkTable::scaleColour(double percent, double thresshold)
{
    return StatusTableCells::scaleColour(percent, thresshold);
}

// Fills cells 1 to 8 and leaves the name alone. It is also a slot for statusChanged, so it may be
// called for a link without a row or a device; the row then stays as it was.
void LinkTable::setStatusInformation(Link *link)
{
    const int row = rowOf(link);
    Device *device = link ? link->motionDevice() : nullptr;
    if (row < 0 || !device)
        return;
    item(row, 1)->setText(linkTableFigure(device->position()));
    item(row, 2)->setText(linkTableFigure(link->length()));
    QTableWidgetItem *difference = item(row, 3);
    difference->setText(linkTableFigure(link->difference()));
    difference->setData(Qt::BackgroundRole, scaleColour(link->percentDifference(), 0.75));
    QTableWidgetItem *speed = item(row, 4);
    speed->setText(linkTableFigure(link->linkSpeed()));
    // The speed is judged against the device's setting 5 and the acceleration below against
    // setting 6, both as a ratio with threshold 0.95. With a limit of 500 that threshold is a
    // speed of 475.
    speed->setData(Qt::BackgroundRole,
                   scaleColour(linkTableRatio(link->linkSpeed(), device->getSetting(5).toDouble()), 0.95));
    QTableWidgetItem *accel = item(row, 5);
    accel->setText(linkTableFigure(link->linkAccel()));
    accel->setData(Qt::BackgroundRole,
                   scaleColour(linkTableRatio(link->linkAccel(), device->getSetting(6).toDouble()), 0.95));
    item(row, 6)->setText(linkTableFigure(device->weight()));
    QTableWidgetItem *linkStatus = item(row, 7);
    linkStatus->setText(link->statusText());
    StatusTableCells::setStatusColours(linkStatus, link->statusLevel(), darkTheme);
    QTableWidgetItem *deviceStatus = item(row, 8);
    deviceStatus->setText(StatusTableCells::deviceStatusText(items, device));
    StatusTableCells::setStatusColours(deviceStatus, device->status(), darkTheme);
}

void LinkTable::setLinkInformation(Link *link)
{
    const int row = rowOf(link);
    // A null link ends here as well, since rowOf gives -1 for it; the link can be used without a
    // check from here on.
    if (row < 0)
        return;
    const Device *device = link->motionDevice();
    if (!device) {
        // The row is hidden and not removed, so that a later linkModified still finds it and can
        // show it again once the link has a device.
        setRowHidden(row, true);
        return;
    }
    const auto *construct = qobject_cast<const Construct *>(link->construct());
    // A link whose parent is not a Construct gets an empty construct name, and the cell then
    // starts with the separator.
    const QString constructName = construct ? construct->getSetting(0).toString() : QString();
    item(row, 0)->setText(constructName + QStringLiteral(" :: ") + device->getSetting(0).toString());
    setStatusInformation(link);
    setRowHidden(row, false);
}

void LinkTable::constructAdded(Construct *construct)
{
    if (!construct)
        return;
    // Unique connections, because this method is reached both from the constructAdded signal and
    // from fillRows; a construct met twice still has each slot connected once.
    connect(construct, &Construct::newLink, this, &LinkTable::linkAdded, Qt::UniqueConnection);
    connect(construct, &Construct::linkRemoved, this, &LinkTable::linkRemoved, Qt::UniqueConnection);
    for (Link *link : construct->links())
        linkAdded(construct, link);
}

void LinkTable::constructRemoved(QUuid uuid)
{
    bool removed = false;
    // Each removal moves the later rows up, so the search starts again: for a construct in rows 4,
    // 5 and 6, row 4 is found and removed three times. The index is rebuilt once, after the last
    // removal.
    for (int row = firstRowOf(uuid); row >= 0; row = firstRowOf(uuid)) {
        removeRow(row);
        removed = true;
    }
    if (removed)
        reindex();
}

void LinkTable::linkAdded(Construct *construct, Link *link)
{
    if (!construct || !link)
        return;
    // The row has to exist before setLinkInformation, which finds it by key and does nothing when
    // there is none.
    appendObjectRow(construct->uuid(), link->uuid(), kLinkColumns, kLinkColumnCount);
    setLinkInformation(link);
    // This signal belongs to the construct but is connected once per link. Without the unique flag
    // a construct with five links would rewrite the changed row five times for each change.
    connect(construct, &Construct::linkModified, this, &LinkTable::setLinkInformation, Qt::UniqueConnection);
    connect(link, &Link::statusChanged, this, &LinkTable::setStatusInformation, Qt::UniqueConnection);
}

// Works from the two uuids, so the removed Link object itself is not needed.
void LinkTable::linkRemoved(Construct *construct, QUuid uuid)
{
    if (construct)
        removeRowOf(construct->uuid(), uuid);
}
