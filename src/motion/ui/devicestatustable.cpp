#include "devicestatustable.h"

#include "manualmoverules.h"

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
    if (!device)
        return ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit);
    return ManualMoveRules::values(this, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed,
                                   accel, decel);
}
