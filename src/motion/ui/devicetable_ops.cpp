// Manual-control operations of the device table: every call sends a
// command (remote true); the rows change when the echo arrives.
#include "devicetable.h"

#include "manualmoverules.h"
#include "statustablecells.h"

#include "motion/device.h"
#include "motion/items.h"

#include <QItemSelectionModel>

QList<Device *> DeviceTable::selectedDevices(bool distinct) const
{
    return selectedObjects<Device>([this](int row) { return deviceAtRow(row); }, distinct);
}

QStringList DeviceTable::manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                                    QLineEdit *decelEdit, double value)
{
    QStringList notices;
    if (!ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit))
        return notices;
    for (Device *device : selectedDevices(false)) {
        // A device that a construct drives takes no move of anybody else
        // until it is stopped or given back: the back end would drop it.
        if (!device->driverUuid().isNull()) {
            QString driver = StatusTableCells::driverName(items, device);
            if (driver.isEmpty())
                driver = QStringLiteral("another driver");
            emit notice(device->getSetting(Device::Name).toString() + QStringLiteral(" is controlled by ") +
                        driver + QStringLiteral(": the move is refused until it is stopped"));
            continue;
        }
        const QString text = ManualMoveRules::moveDevice(this, device, mode, useTypedValues, speedEdit,
                                                         accelEdit, decelEdit, value);
        if (!text.isEmpty() && !notices.contains(text))
            notices << text;
    }
    return notices;
}

QList<Device *> DeviceTable::selectedCellDevices() const
{
    return selectedDevices(false);
}

void DeviceTable::resetSelected()
{
    for (Device *device : selectedDevices(false))
        device->reset(true);
}

void DeviceTable::copySelected()
{
    for (Device *device : selectedDevices(true))
        items->copyDevice(device, true);
}

void DeviceTable::removeSelected()
{
    for (Device *device : selectedDevices(true))
        items->removeDevice(device, true);
}

void DeviceTable::addDevice()
{
    if (items)
        items->addDevice(true);
}
