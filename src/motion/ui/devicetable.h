#pragma once

#include "devicestatustable.h"
#include "motion/device.h"

#include <QPointer>
#include <QStringList>

class Device;

// The devices of a front-end mirror, one row each in the order they were
// added: name (the only selectable cell), position and speed (whole
// numbers), load, status with the controlling construct, travel limits, IP
// and version. Compact binding hides "IP" and "Version".
//
// Every operation sends commands (remote true) and changes nothing here.
// Key events are left unaccepted for the window that holds the table.
//
// Thread: GUI thread only.
class DeviceTable : public DeviceStatusTable
{
    Q_OBJECT
public:
    explicit DeviceTable(QWidget *parent = nullptr);

    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig, bool compact);

    Device *deviceAtRow(int row) const;
    int rowOf(Device *device);
    int rowOf(const QUuid &uuid);
    void fillRows() override;
    // Stores the device as the current one and emits openUuid with it.
    void setCurrentDevice(Device *device);
    Device *current() const { return currentDevice; }

    // Manual-control operations. A manual move returns the notices of the
    // devices it sent beyond a travel limit (ManualMoveRules::moveDevice).
    QStringList manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit, double value);
    using DeviceStatusTable::bypassSoftLimitsSelected;
    using DeviceStatusTable::disableSimulationSelected;
    using DeviceStatusTable::enableSimulationSelected;
    using DeviceStatusTable::enableSoftLimitsSelected;
    using DeviceStatusTable::receiveSettingsSelected;
    using DeviceStatusTable::referenceSelected;
    using DeviceStatusTable::sendSettingsSelected;
    void resetSelected();
    void copySelected();
    void removeSelected();
    void addDevice();

public slots:
    void deviceReordered(Device *device, int from, int to);
    void horitzontalDeviceHeaderClicked(int row);
    void verticalDeviceHeaderDoubleClicked(int row);
    void setDeviceInformation(Device *device);
    void setStatusInformation(Device *device);
    void deviceAdded(Device *device);
    void deviceRemoved(QUuid uuid);
    void nextDevice();
    void previousDevice();

protected:
    QList<Device *> selectedCellDevices() const override;
    void requestReorder(int row, int from, int to) override;
    void openRow(int row) override;

private:
    // The devices of the selected cells: one per cell, or each once.
    QList<Device *> selectedDevices(bool distinct) const;
    void stepCurrent(int step);

    // Guarded: the device may be removed while it is current.
    QPointer<Device> currentDevice;
};
