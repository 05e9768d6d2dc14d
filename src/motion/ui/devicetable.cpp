/*
 * Shows one row per device of the bound Items and follows its signals. setItems connects the table
 * to additions, removals and reorders; deviceAdded appends a row, fills it and connects the device
 * itself, after which settingsChanged redraws the whole row and statusUpdate only the live cells.
 * Rows are looked up by uuid at each update, never by a remembered index, so a reorder cannot
 * misdirect one. Apart from the rows, the table holds a current device, which next and previous
 * step through and openUuid announces.
 */
#include "devicetable.h"

#include "statustablecells.h"

#include "motion/device.h"
#include "motion/items.h"

#include <QHeaderView>

namespace {
// Default widths (px) for a window a third of a screen wide: name, the three
// whole numbers and a status of four state words stay in view side by side
// (a drive's moving, phase and soft-limit words and "SIMULATION" take about
// 370 px in the window's 10-point font); the limits, address and version
// follow. Saved widths replace them.
const StatusTableCells::Column kDeviceColumns[] = {
    {"Name", 130, StatusTableCells::Left, true},
    {"Position\n(mm)", 65, StatusTableCells::Centre, false},
    {"Speed\n(mm/s)", 55, StatusTableCells::Centre, false},
    {"Load\n(kg)", 55, StatusTableCells::Centre, false},
    {"Status", 374, StatusTableCells::Left, false},
    {"Upper", 80, StatusTableCells::Centre, false},
    {"Lower", 80, StatusTableCells::Centre, false},
    {"IP", 120, StatusTableCells::Left, false},
    {"Version", 100, StatusTableCells::Right, false},
};
// Nine entries give 9. The literal cell indexes 0 to 8 below follow the order of the array, so a
// column inserted in the middle means renumbering them.
constexpr int kDeviceColumnCount = int(sizeof(kDeviceColumns) / sizeof(kDeviceColumns[0]));
} // namespace

DeviceTable::DeviceTable(QWidget *parent)
    : DeviceStatusTable(QStringLiteral("device-table"), true, Keys::ToWindow, parent)
{
    StatusTableCells::setColumns(this, kDeviceColumns, kDeviceColumnCount);
    // A status longer than its column (four states and the construct that
    // drives the device) wraps onto a second line of a taller row instead
    // of being cut; rows of one line keep their height.
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    // Sizing to contents alone could make a one-line row lower than usual; the default height as
    // the minimum prevents that.
    verticalHeader()->setMinimumSectionSize(verticalHeader()->defaultSectionSize());
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void DeviceTable::setItems(Items *newItems, bool dark, WindowConfig *windowConfig, bool compact)
{
    // Stops before the connects when nothing was bound. They are plain connections, so making them
    // twice for the same Items would run each slot twice per signal.
    if (!bindItems(newItems, dark, windowConfig))
        return;
    connect(items, &Items::deviceAdded, this, &DeviceTable::deviceAdded);
    connect(items, &Items::deviceRemoved, this, &DeviceTable::deviceRemoved);
    connect(items, &Items::deviceReordered, this, &DeviceTable::deviceReordered);
    if (compact) {
        // Hides "IP" and "Version" only from view: their cells exist and are still written.
        setColumnHidden(7, true);
        setColumnHidden(8, true);
    }
}

Device *DeviceTable::deviceAtRow(int row) const
{
    return objectAtRow(row, &Items::findDevice);
}

int DeviceTable::rowOf(Device *device)
{
    return device ? rowOf(device->uuid()) : -1;
}

int DeviceTable::rowOf(const QUuid &uuid)
{
    return rowOfKey(StatusTableCells::key(uuid));
}

void DeviceTable::fillRows()
{
    if (!items)
        return;
    // Walks a copy of the list, so a change to the original during the loop cannot upset the
    // iteration.
    const QList<Device *> devices = *items->devices();
    for (Device *device : devices)
        deviceAdded(device);
}

void DeviceTable::setCurrentDevice(Device *device)
{
    // Stored before the signal, so a slot that calls current() already gets the new device. Null
    // clears the current device without a signal.
    currentDevice = device;
    if (device)
        emit openUuid(device->uuid());
}

void DeviceTable::deviceReordered(Device *, int, int)
{
    rebuildAfterReorder();
}

void DeviceTable::requestReorder(int row, int from, int to)
{
    // The two member pointers tell the shared base helper how to find and move a device; the group
    // table passes its own pair.
    reorderRow(row, from, to, &Items::findDevice, &Items::reorderDevice);
}

void DeviceTable::horitzontalDeviceHeaderClicked(int row)
{
    headerClicked(row);
}

void DeviceTable::verticalDeviceHeaderDoubleClicked(int row)
{
    headerDoubleClicked(row);
}

void DeviceTable::openRow(int row)
{
    if (Device *device = deviceAtRow(row))
        setCurrentDevice(device);
}

void DeviceTable::setDeviceInformation(Device *device)
{
    const int row = rowOf(device);
    if (row < 0)
        return;
    item(row, 0)->setText(device->getSetting(0).toString());
    setStatusInformation(device);
    // The detour through double normalises the text: a setting "12.50" shows as 12.5, and one that
    // is no number shows as 0.
    item(row, 5)->setText(QVariant(device->getSetting(4).toDouble()).toString());
    item(row, 6)->setText(QVariant(device->getSetting(8).toDouble()).toString());
    item(row, 7)->setText(device->getSetting(2).toString());
    item(row, 8)->setText(StatusTableCells::versionText(device->version()));
    // A device outside the zone keeps its row, hidden, so a later settingsChanged can bring it
    // back into view.
    setRowHidden(row, !device->isInZone());
}

void DeviceTable::setStatusInformation(Device *device)
{
    const int row = rowOf(device);
    if (row < 0)
        return;
    item(row, 1)->setData(Qt::DisplayRole, StatusTableCells::rounded(device->position()));
    item(row, 2)->setData(Qt::DisplayRole, StatusTableCells::rounded(device->speed()));
    item(row, 3)->setData(Qt::DisplayRole, device->weight());
    QTableWidgetItem *status = item(row, 4);
    const QString text = StatusTableCells::deviceStatusText(items, device);
    status->setText(text);
    status->setToolTip(text);
    StatusTableCells::setStatusColours(status, device->status(), darkTheme);
}

void DeviceTable::deviceAdded(Device *device)
{
    if (!device)
        return;
    appendObjectRow(device->uuid(), QUuid(), kDeviceColumns, kDeviceColumnCount);
    setDeviceInformation(device);
    // fillRows may call this again for a device that is already connected; the unique connection
    // keeps one update per signal.
    connect(device, &Device::settingsChanged, this, &DeviceTable::setDeviceInformation, Qt::UniqueConnection);
    connect(device, &Device::statusUpdate, this, &DeviceTable::setStatusInformation, Qt::UniqueConnection);
}

void DeviceTable::deviceRemoved(QUuid uuid)
{
    removeRowOf(uuid);
}

void DeviceTable::stepCurrent(int step)
{
    if (!items || !currentDevice || items->devices()->isEmpty())
        return;
    const QList<Device *> &devices = *items->devices();
    const int count = devices.size();
    // Steps through the Items list and not the visible rows, so devices with a hidden row are
    // visited too. A current device that is no longer listed counts as the first.
    int position = devices.lastIndexOf(currentDevice.data());
    if (position < 0)
        position = 0;
    // The remainder of a negative number is negative in C++, hence the added count. With 5
    // devices, previous from 0 gives -1, then 4; next from 4 gives 5 % 5 = 0, the first again.
    setCurrentDevice(devices.at(((position + step) % count + count) % count));
}

void DeviceTable::nextDevice()
{
    stepCurrent(1);
}

void DeviceTable::previousDevice()
{
    stepCurrent(-1);
}
