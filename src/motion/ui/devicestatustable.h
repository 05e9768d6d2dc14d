#pragma once

#include "statustable.h"

class Device;

// A status table whose manual operations move devices (the device, group
// and link tables): the manual values of a device and the stops of every
// device of the show.
//
// Thread: GUI thread only.
class DeviceStatusTable : public StatusTable
{
    Q_OBJECT
public:
    using StatusTable::StatusTable;

    // The stop on a jog release: a controlled stop of every device with its
    // deceleration; a quick stop of every device when a field does not read.
    void controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit);
    void stopAllDevices();
    // Without a device: validation of the fields only.
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Device *device, double &speed, double &accel, double &decel);

protected:
    // The device of each selected cell (a cell without one is skipped).
    virtual QList<Device *> selectedCellDevices() const;

    // Operations on selectedCellDevices (remote), published by the tables
    // whose rows are devices or hold one.
    void referenceSelected(double position);
    void receiveSettingsSelected();
    void sendSettingsSelected();
    void bypassSoftLimitsSelected();
    void enableSoftLimitsSelected();
    void enableSimulationSelected();
    void disableSimulationSelected();
};
