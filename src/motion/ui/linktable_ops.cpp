// Manual-control operations of the link table: they act on the devices of
// the selected links (and reset their constructs); every call sends a
// command (remote true).
#include "linktable.h"

#include "manualmoverules.h"

#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/link.h"

#include <QItemSelectionModel>

// Resolves the selected rows through linkAtRow at the time of the call, so the result follows the
// current selection and the links that exist now.
QList<Link *> LinkTable::selectedLinks() const
{
    return selectedObjects<Link>([this](int row) { return linkAtRow(row); }, false);
}

void LinkTable::manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                           QLineEdit *decelEdit, double value)
{
    if (!ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit))
        return;
    // Cleared after validation has passed: a rejected entry leaves the earlier list in place, and
    // stopAligned still reaches those devices.
    lastMovedDevices.clear();
    for (Link *link : selectedLinks()) {
        Device *device = link->motionDevice();
        if (!device)
            continue;
        lastMovedDevices.append(device);
        // Align sends each device to its own link's length and ignores the value argument; the
        // other modes hand the same value to each device.
        if (mode == Align)
            ManualMoveRules::moveDeviceTo(this, device, link->length(), useTypedValues, speedEdit, accelEdit,
                                          decelEdit);
        else
            ManualMoveRules::moveDevice(this, device, mode, useTypedValues, speedEdit, accelEdit, decelEdit,
                                        value);
    }
}

// The list is kept after the stop, so a second call sends the stop again to the devices that still
// exist.
void LinkTable::stopAligned()
{
    for (const QPointer<Device> &device : qAsConst(lastMovedDevices)) {
        if (device)
            device->stop(QUuid(), true, false);
    }
}

// Links without a device are left out, so the result can be shorter than the selection and holds
// no null pointers.
QList<Device *> LinkTable::selectedCellDevices() const
{
    QList<Device *> devices;
    for (Link *link : selectedLinks()) {
        if (Device *device = link->motionDevice())
            devices.append(device);
    }
    return devices;
}

void LinkTable::resetSelected()
{
    for (Link *link : selectedLinks()) {
        // The reset goes to the link's construct, so unlike the moves above it needs no device on
        // the link.
        if (auto *construct = qobject_cast<Construct *>(link->construct()))
            construct->sendReset(true);
    }
}
