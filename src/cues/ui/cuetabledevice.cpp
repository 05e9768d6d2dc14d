/*
 * Shows and edits the current cue's targets for devices, one row per device, on top of the shared
 * cue table. Signals from the item list and the devices add, remove, rename and update rows, which
 * are found by uuid. In the other direction the base class hands in a row, and deviceOfRow() turns
 * it back into a device before a target, bounds or a position is read or a command goes to the
 * cue. Without a cue or a known device nothing is sent.
 */
#include "cuetabledevice.h"

#include "cues/cue.h"
#include "cues/target.h"
#include "motion/device.h"
#include "motion/items.h"

CueTableDevice::CueTableDevice(QWidget *parent)
    : CueMotionTable(QStringLiteral("device-cue-table"), 1, parent)
{
    // One column precedes the values, matching the 1 handed to the base class: Cue information is
    // column 1 + 8 = 9, the last of ten.
    setUpColumns({tr("Name"), tr("Target"), tr("Accel"), tr("Speed"), tr("Decel"), tr("Delay"),
                  QStringLiteral("φ(%)"), QStringLiteral("Δ(mm)"), QStringLiteral("ƒ(ms)"),
                  tr("Cue information")},
                 {120, 90, 90, 90, 90, 90, 90, 90, 90, 330});
    setEffectsVisible(false);
}

void CueTableDevice::setItems(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config)
{
    bind(items, cueTree, darkTheme, config);
    if (items) {
        setItemConnections(connect(items, &Items::deviceAdded, this, &CueTableDevice::deviceAdded),
                           connect(items, &Items::deviceRemoved, this, &CueTableDevice::deviceRemoved));
    }
}

void CueTableDevice::reloadRows()
{
    Writing writing(this, true);
    clearRows();
    if (!items())
        return;
    for (Device *device : *items()->devices())
        deviceAdded(device);
}

int CueTableDevice::rowOfDevice(const QUuid &uuid) const
{
    // A device has no axis, so the axis part of the key is left blank, just as deviceAdded() does
    // when it appends the row.
    return rowOfKey(uuid.toRfc4122(), QString());
}

Device *CueTableDevice::deviceOfRow(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    if (!cell || !items())
        return nullptr;
    return items()->findDevice(QUuid::fromRfc4122(cell->data(Qt::UserRole).toByteArray()));
}

void CueTableDevice::deviceAdded(Device *device)
{
    if (!device)
        return;
    // Bulk, because the row number is used again after updateName() has set the text: with sorting
    // on, the new name could move the row and refreshRow() would fill another device's cells.
    Writing writing(this, true);
    const int row = appendRow(device->uuid().toRfc4122(), QString());
    updateName(device);
    connect(device, &Device::settingsChanged, this, &CueTableDevice::updateName, Qt::UniqueConnection);
    connect(device, &Device::statusUpdate, this, &CueTableDevice::updateProfile, Qt::UniqueConnection);
    // A row built while a cue is current shows that cue's target at once.
    refreshRow(row);
}

void CueTableDevice::deviceRemoved(QUuid uuid)
{
    Writing writing(this, true);
    const int row = rowOfDevice(uuid);
    removeRowAt(row);
}

void CueTableDevice::updateName(Device *device)
{
    const int row = device ? rowOfDevice(device->uuid()) : -1;
    if (row < 0)
        return;
    Writing writing(this);
    item(row, 0)->setText(device->getSetting(Device::Name).toString());
}

void CueTableDevice::updateProfile(Device *device)
{
    if (!cue() || !device)
        return;
    // Looked up before the row, so a status update from a device without a target in this cue
    // leaves the table alone.
    const Target *target = cue()->targetAt(cue()->deviceTargetIndex(device));
    if (!target)
        return;
    const int row = rowOfDevice(device->uuid());
    if (row >= 0)
        writeInfo(row, target, device->position());
}

Target *CueTableDevice::targetOfRow(int row) const
{
    Device *device = deviceOfRow(row);
    if (!cue() || !device)
        return nullptr;
    return cue()->targetAt(cue()->deviceTargetIndex(device));
}

int CueTableDevice::rowOfTarget(const Target *target) const
{
    if (!target->isDevice() || !target->device())
        return -1;
    return rowOfDevice(target->device()->uuid());
}

bool CueTableDevice::boundsOfRow(int row, Bounds *bounds) const
{
    Device *device = deviceOfRow(row);
    // On false the caller's bounds are left untouched.
    if (!device)
        return false;
    const auto s = [device](int index) { return device->getSetting(index).toDouble(); };
    bounds->maxPosition = s(Device::MaxPosition);
    bounds->minPosition = s(Device::MinPosition);
    bounds->maxSpeed = s(Device::MaxSpeed);
    bounds->minSpeed = s(Device::MinSpeed);
    bounds->maxAccel = s(Device::MaxAccel);
    bounds->minAccel = s(Device::MinAccel);
    return true;
}

double CueTableDevice::positionOfRow(int row) const
{
    Device *device = deviceOfRow(row);
    return device ? device->position() : 0;
}

void CueTableDevice::sendValue(int row, int parameter, double value)
{
    Device *device = deviceOfRow(row);
    if (!device || !cue())
        return;
    cue()->setDeviceTargetValue(device, parameter, Cue::limitDeviceValue(device, parameter, value), true);
}

void CueTableDevice::sendClear(int row)
{
    Device *device = deviceOfRow(row);
    // The -1 and the null uuid fill the axis and output places, which a device target does not
    // use.
    if (device && cue())
        cue()->clearTarget(Target::DeviceTarget, device, -1, QUuid(), true);
}
