/*
 * Copies the values of devices, constructs and scenic objects out of the live show into plain
 * arrays. collect() empties the target, takes the engine mutex once and walks the three lists,
 * skipping null entries and objects whose media output is off. Constructs go through
 * fillConstruct(), which constructObject() shares for a single construct. Names can be left out of
 * a collect() and added afterwards with applyNames() from a snapshot that has them.
 */
#include "comms/trackingsnapshot.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/scenicobject.h"

#include <QHash>

namespace {

// Matches by list position, not by index, because the two snapshots may hold different selections.
// An object without a counterpart gets an empty name, even if it had one: with objects at 2 and 5
// and named holding just 2, the name at 5 is cleared.
void copyNames(QVector<TrackingSnapshot::Object> &objects, const QVector<TrackingSnapshot::Object> &named)
{
    QHash<int, QString> names;
    names.reserve(named.size());
    for (const TrackingSnapshot::Object &object : named)
        names.insert(object.listPosition, object.name);
    for (TrackingSnapshot::Object &object : objects)
        object.name = names.value(object.listPosition);
}

constexpr int DeviceMediaOutput = 24;
constexpr int ConstructMediaOutput = 3;
constexpr int ScenicMediaOutput = 3;
constexpr int AxisSlots = 7; // x, y, z, pitch, tilt, rotate, circuit

} // namespace

TrackingSnapshot TrackingSnapshot::collect(Items *items, bool withNames)
{
    TrackingSnapshot snapshot;
    collect(items, withNames, snapshot);
    return snapshot;
}

void TrackingSnapshot::collect(Items *items, bool withNames, TrackingSnapshot &snapshot)
{
    // Destroying the old entries (their names) is no work for the hold.
    snapshot.devices.clear();
    snapshot.constructs.clear();
    snapshot.scenicObjects.clear();
    if (!items)
        return;
    // One hold covers all three lists, so they are copied from the same state of the show.
    PriorityMutexLocker locker(items->engineMutex());

    // Const access only: the lists belong to the show's thread. Each entry
    // is default-constructed in place and filled there.
    const QList<Device *> &devices = *items->devices();
    snapshot.devices.reserve(devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        const Device *device = devices.at(i);
        if (!device || !device->getSetting(DeviceMediaOutput).toBool())
            continue;
        // Stays within the capacity reserved for the whole list, so growing never reallocates
        // here. The new entry starts with zeros, which remain in the slots not filled below.
        snapshot.devices.resize(snapshot.devices.size() + 1);
        Object &object = snapshot.devices.last();
        // Counts skipped devices too: if the first and third have output, the entries at index 0
        // and 1 get positions 1 and 3.
        object.listPosition = i + 1;
        if (withNames)
            object.name = device->getSetting(0).toString();
        object.position[0] = device->position();
        object.speed[0] = device->speed();
        object.accel[0] = device->accel();
        object.target[0] = device->targetPosition();
        object.statusLevel = device->status();
    }

    const QList<Construct *> &constructs = *items->constructs();
    snapshot.constructs.reserve(constructs.size());
    for (int i = 0; i < constructs.size(); ++i) {
        const Construct *construct = constructs.at(i);
        if (!construct || !construct->getSetting(ConstructMediaOutput).toBool())
            continue;
        snapshot.constructs.resize(snapshot.constructs.size() + 1);
        fillConstruct(*construct, i + 1, withNames, snapshot.constructs.last());
    }

    const QList<ScenicObject *> &scenicObjects = *items->scenicObjects();
    snapshot.scenicObjects.reserve(scenicObjects.size());
    for (int i = 0; i < scenicObjects.size(); ++i) {
        const ScenicObject *scenic = scenicObjects.at(i);
        if (!scenic || !scenic->getSetting(ScenicMediaOutput).toBool())
            continue;
        snapshot.scenicObjects.resize(snapshot.scenicObjects.size() + 1);
        Object &object = snapshot.scenicObjects.last();
        object.listPosition = i + 1;
        if (withNames)
            object.name = scenic->getSetting(0).toString();
        // Speed, acceleration, target, status level and slot 6 keep their zeros for scenic
        // objects.
        object.position[0] = scenic->locationX();
        object.position[1] = scenic->locationY();
        object.position[2] = scenic->locationZ();
        object.position[3] = scenic->locationP();
        object.position[4] = scenic->locationT();
        object.position[5] = scenic->locationR();
    }
}

TrackingSnapshot::Object TrackingSnapshot::constructObject(const Construct &construct, int listPosition,
                                                           bool withNames)
{
    // Takes no lock itself, unlike collect().
    Object object;
    fillConstruct(construct, listPosition, withNames, object);
    return object;
}

void TrackingSnapshot::fillConstruct(const Construct &construct, int listPosition, bool withNames,
                                     Object &object)
{
    object.listPosition = listPosition;
    if (withNames)
        object.name = construct.getSetting(0).toString();
    object.statusLevel = construct.statusLevel();
    // getAxis(), not axes(): no list copy while the engine mutex is held.
    for (int i = 0; i < AxisSlots; ++i) {
        const Axis *axis = construct.getAxis(i);
        // The axis type picks the slot, not the index i: an axis of type 3 found at index 0 fills
        // slot 3. A missing axis gives -1 and is skipped, as is a type outside 0 to 6, which would
        // write past the arrays.
        const int slot = axis ? axis->type() : -1;
        if (slot < 0 || slot >= AxisSlots)
            continue;
        object.position[slot] = axis->position();
        object.speed[slot] = axis->speed();
        object.accel[slot] = axis->accel();
        // A target of 1000 with an offset of 50 is stored as 1050.
        object.target[slot] = axis->targetPosition() + axis->offset();
    }
}

void TrackingSnapshot::applyNames(const TrackingSnapshot &named)
{
    copyNames(devices, named.devices);
    copyNames(constructs, named.constructs);
    copyNames(scenicObjects, named.scenicObjects);
}
