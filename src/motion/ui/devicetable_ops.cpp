// Manual-control operations of the device table: every call sends a
// command (remote true); the rows change when the echo arrives.
#include "devicetable.h"

#include "manualmoverules.h"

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
        const QString notice = ManualMoveRules::moveDevice(this, device, mode, useTypedValues, speedEdit,
                                                           accelEdit, decelEdit, value);
        if (!notice.isEmpty() && !notices.contains(notice))
            notices << notice;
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
