/*
 * Forwards stops and the check of typed values to ManualMoveRules, and turns each operation on the
 * selection into one call per device with the remote flag set. These operations loop over the
 * virtual selectedCellDevices, so a derived table makes them work by overriding that one method.
 * The two stops pass on items instead and ignore the selection.
 */
#include "devicestatustable.h"

#include "manualmoverules.h"

#include "motion/device.h"

void DeviceStatusTable::controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                                          QLineEdit *decelEdit)
{
    ManualMoveRules::controlledStopAllDevices(this, items, useTypedValues, speedEdit, accelEdit, decelEdit);
}

void DeviceStatusTable::stopAllDevices()
{
    ManualMoveRules::stopAllDevices(items);
}

bool DeviceStatusTable::manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                                     bool useTypedValues, Device *device, double &speed, double &accel,
                                     double &decel)
{
    // speed, accel and decel stay unwritten on this path, so a caller that passes no device may
    // use only the returned bool.
    if (!device)
        return ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit);
    return ManualMoveRules::values(this, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed,
                                   accel, decel);
}

QList<Device *> DeviceStatusTable::selectedCellDevices() const
{
    // The base table maps no cell to a device: the loops below run zero times until a subclass
    // overrides this.
    return {};
}

void DeviceStatusTable::referenceSelected(double position)
{
    for (Device *device : selectedCellDevices())
        device->reference(position, true);
}

void DeviceStatusTable::receiveSettingsSelected()
{
    for (Device *device : selectedCellDevices())
        device->receiveSettings(true);
}

void DeviceStatusTable::sendSettingsSelected()
{
    for (Device *device : selectedCellDevices())
        device->sendSettings(true);
}

void DeviceStatusTable::bypassSoftLimitsSelected()
{
    for (Device *device : selectedCellDevices())
        device->bypassSoftLimits(true);
}

void DeviceStatusTable::enableSoftLimitsSelected()
{
    for (Device *device : selectedCellDevices())
        device->enableSoftLimits(true);
}

void DeviceStatusTable::enableSimulationSelected()
{
    // The first true is the new value of the setting, the second the remote flag.
    for (Device *device : selectedCellDevices())
        device->setSetting(Device::Simulation, true, true);
}

void DeviceStatusTable::disableSimulationSelected()
{
    for (Device *device : selectedCellDevices())
        device->setSetting(Device::Simulation, false, true);
}
