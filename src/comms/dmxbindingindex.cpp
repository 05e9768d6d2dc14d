/*
 * Keeps, for each slot, the devices and axes whose slot setting binds them to it, so that a lookup
 * need not search all items. Signals of the items, devices and axes only invalidate the index;
 * refresh() rebuilds it through scan() when needed, and bound() reads the result. A caller
 * therefore runs refresh() before bound() to see the latest bindings.
 */
#include "comms/dmxbindingindex.h"

#include "comms/artdmxcommand.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>

// scan() uses the slots from ArtDMXCommand::boundSlot() as indexes into m_bound, so both classes
// must agree on the count.
static_assert(DmxBindingIndex::SlotCount == ArtDMXCommand::SlotCount, "one slot count");

DmxBindingIndex::DmxBindingIndex(Items *items, QObject *parent) : QObject(parent), m_items(items)
{
    if (!items) {
        qCWarning(lcLink) << "DmxBindingIndex: no items; no slot binds anything";
        return;
    }
    // Added members are listed before these signals; removed ones are
    // still listed when theirs come, and the length guard of refresh()
    // covers a scan made in between.
    connect(items, &Items::deviceAdded, this, &DmxBindingIndex::watchDevice, Qt::DirectConnection);
    connect(items, &Items::constructAdded, this, &DmxBindingIndex::watchConstruct, Qt::DirectConnection);
    connect(items, &Items::deviceRemoved, this, &DmxBindingIndex::invalidate, Qt::DirectConnection);
    connect(items, &Items::constructRemoved, this, &DmxBindingIndex::invalidate, Qt::DirectConnection);
    connect(items, &Items::deviceReordered, this, &DmxBindingIndex::invalidate, Qt::DirectConnection);
    connect(items, &Items::constructReordered, this, &DmxBindingIndex::invalidate, Qt::DirectConnection);
    watchAll();
}

void DmxBindingIndex::watchAll()
{
    for (Device *device : qAsConst(*m_items->devices()))
        watchDevice(device);
    for (Construct *construct : qAsConst(*m_items->constructs()))
        watchConstruct(construct);
}

// Devices and axes announce a changed setting alike (with their own index
// of the slot setting).
template <typename Object> void DmxBindingIndex::watchSlotSetting(Object *object)
{
    // The direct connection runs the lambda in the emitting thread, before the emitting call
    // returns. Changes of other settings cause no rescan.
    connect(
        object, &Object::settingValueChanged, this,
        [this](Object *, int index) {
            if (index == Object::ArtDmxSlot)
                invalidate();
        },
        Qt::DirectConnection);
}

void DmxBindingIndex::watchDevice(Device *device)
{
    if (device)
        watchSlotSetting(device);
    invalidate();
}

// Watches the axes the construct has at the time of the call.
void DmxBindingIndex::watchConstruct(Construct *construct)
{
    if (!construct)
        return;
    for (Axis *axis : construct->axes()) {
        if (!axis)
            continue;
        watchSlotSetting(axis);
        // Settings read from JSON change the slot without setSetting.
        connect(axis, &Axis::settingsChanged, this, &DmxBindingIndex::invalidate, Qt::DirectConnection);
    }
    invalidate();
}

void DmxBindingIndex::refresh()
{
    if (!m_items)
        return;
    // With caching off, each call scans. The stale mark is read and cleared in one step before the
    // scan, so a mark set while scanning survives for the next call.
    if (!m_caching || m_stale.exchange(false) || m_deviceCount != m_items->devices()->size() ||
        m_constructCount != m_items->constructs()->size())
        scan();
}

const DmxBindingIndex::Bound &DmxBindingIndex::bound(int slot) const
{
    // A slot out of range yields m_none, so callers need no check of their own.
    return slot >= 0 && slot < SlotCount ? m_bound[size_t(slot)] : m_none;
}

void DmxBindingIndex::scan()
{
    for (Bound &bound : m_bound) {
        bound.devices.clear();
        bound.axes.clear();
    }
    const QList<Device *> &devices = *m_items->devices();
    for (Device *device : devices) {
        // A null device and one bound to no slot both give a negative number and are left out.
        const int s = device ? ArtDMXCommand::boundSlot(device->getSetting(Device::ArtDmxSlot)) : -1;
        if (s >= 0)
            m_bound[size_t(s)].devices.append(device);
    }
    const QList<Construct *> &constructs = *m_items->constructs();
    for (const Construct *construct : constructs) {
        if (!construct)
            continue;
        for (Axis *axis : construct->axes()) {
            const int s = axis ? ArtDMXCommand::boundSlot(axis->getSetting(Axis::ArtDmxSlot)) : -1;
            if (s >= 0)
                m_bound[size_t(s)].axes.append(axis);
        }
    }
    // The lengths just scanned are what refresh() compares. If a scan still saw 5 devices during a
    // removal, the list's later length of 4 forces another.
    m_deviceCount = devices.size();
    m_constructCount = constructs.size();
    ++m_scanCount;
}
