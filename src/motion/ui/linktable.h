#pragma once

#include "devicestatustable.h"

#include <QColor>
#include <QList>
#include <QPointer>

class Construct;
class Device;
class Link;

// The links of every construct of a front-end mirror, one row per link,
// grouped by construct: the link's device against the link's required
// position, difference, speed and acceleration with warning colours, load,
// link and device status. A row header holds the construct's uuid and the
// link's. Rows of links without a device are hidden; rows cannot be moved.
//
// Every operation sends commands (remote true) and changes nothing here.
// Key events are left unaccepted for the window that holds the table.
//
// Thread: GUI thread only.
class LinkTable : public DeviceStatusTable
{
    Q_OBJECT
public:
    explicit LinkTable(QWidget *parent = nullptr);

    void setItems(Items *items, bool darkTheme, WindowConfig *windowConfig);

    Link *linkAtRow(int row) const;
    int rowOf(Link *link);
    int rowOf(Construct *construct, const QUuid &linkUuid);
    // The first row of a construct, or -1.
    int firstRowOf(const QUuid &constructUuid) const;
    void fillRows() override;

    // Manual-control operations.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    // Quick stop of the devices the last manualMove addressed that still
    // exist (a device removed since is skipped).
    void stopAligned();
    using DeviceStatusTable::bypassSoftLimitsSelected;
    using DeviceStatusTable::disableSimulationSelected;
    using DeviceStatusTable::enableSimulationSelected;
    using DeviceStatusTable::enableSoftLimitsSelected;
    using DeviceStatusTable::receiveSettingsSelected;
    using DeviceStatusTable::referenceSelected;
    using DeviceStatusTable::sendSettingsSelected;
    void resetSelected();

public slots:
    void horitzontalLinkHeaderClicked(int row);
    void verticalLinkHeaderDoubleClicked(int row);
    QColor scaleColour(double percent, double thresshold);
    void setStatusInformation(Link *link);
    void setLinkInformation(Link *link);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid uuid);
    void linkAdded(Construct *construct, Link *link);
    void linkRemoved(Construct *construct, QUuid uuid);

protected:
    QList<Device *> selectedCellDevices() const override;
    void openRow(int row) override;

private:
    QList<Link *> selectedLinks() const;

    // Guarded: a device removed before the align button is released is
    // skipped, never used.
    QList<QPointer<Device>> lastMovedDevices;
};
