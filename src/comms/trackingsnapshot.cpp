#include "comms/trackingsnapshot.h"

#include "motion/device.h"
#include "motion/items.h"
#include "motion/scenicobject.h"

#include <QHash>
#include <QMutexLocker>

namespace {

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
constexpr int ScenicMediaOutput = 3;

} // namespace

TrackingSnapshot TrackingSnapshot::collect(Items *items, bool withNames)
{
    TrackingSnapshot snapshot;
    if (!items)
        return snapshot;
    QMutexLocker locker(items->engineMutex());

    // Const access only: the lists belong to the show's thread.
    const QList<Device *> &devices = *items->devices();
    snapshot.devices.reserve(devices.size());
    for (int i = 0; i < devices.size(); ++i) {
        const Device *device = devices.at(i);
        if (!device || !device->getSetting(DeviceMediaOutput).toBool())
            continue;
        Object object;
        object.listPosition = i + 1;
        if (withNames)
            object.name = device->getSetting(0).toString();
        object.position[0] = device->position();
        object.speed[0] = device->speed();
        object.accel[0] = device->accel();
        object.target[0] = device->targetPosition();
        object.statusLevel = device->status();
        snapshot.devices.append(object);
    }

    const QList<ScenicObject *> &scenicObjects = *items->scenicObjects();
    for (int i = 0; i < scenicObjects.size(); ++i) {
        const ScenicObject *scenic = scenicObjects.at(i);
        if (!scenic || !scenic->getSetting(ScenicMediaOutput).toBool())
            continue;
        Object object;
        object.listPosition = i + 1;
        if (withNames)
            object.name = scenic->getSetting(0).toString();
        object.position[0] = scenic->locationX();
        object.position[1] = scenic->locationY();
        object.position[2] = scenic->locationZ();
        object.position[3] = scenic->locationP();
        object.position[4] = scenic->locationT();
        object.position[5] = scenic->locationR();
        snapshot.scenicObjects.append(object);
    }
    return snapshot;
}

void TrackingSnapshot::applyNames(const TrackingSnapshot &named)
{
    copyNames(devices, named.devices);
    copyNames(constructs, named.constructs);
    copyNames(scenicObjects, named.scenicObjects);
}
