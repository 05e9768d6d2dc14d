#pragma once

#include <QString>
#include <QVector>

class Construct;
class Items;

// What one send of the tracking sender needs of the show: the devices,
// constructs and scenic objects whose media output is on, with their
// 1-based positions in their lists and their current values, copied under
// the engine mutex so that the packets are built outside it from values
// that no other thread changes.
struct TrackingSnapshot
{
    // One object with media output.
    struct Object
    {
        int listPosition = 0; // 1-based, counting every object of its list
        QString name;         // only when names were asked for
        // Device: slot 0 (mm or cdeg). Construct: the axes x, y, z, pitch,
        // tilt, rotate, circuit in slots 0-6 (mm, cdeg). Scenic object: the
        // world location x, y, z (mm), pitch, tilt, rotate (cdeg) in 0-5.
        double position[7] = {};
        double speed[7] = {}; // per s
        double accel[7] = {}; // per s²
        double target[7] = {};
        int statusLevel = 0; // StatusLevel of the object
    };

    QVector<Object> devices;
    QVector<Object> constructs;
    QVector<Object> scenicObjects;

    bool isEmpty() const { return devices.isEmpty() && constructs.isEmpty() && scenicObjects.isEmpty(); }

    // Copies the objects with media output from the container, holding its
    // engine mutex (when it has one) for the copy only; withNames also
    // copies their names. A null container gives an empty snapshot.
    //
    // The objects' values are read the way the engine reads them: the lists
    // change only under the engine mutex; the targets of devices and axes
    // are read without their motion locks (each one value, any thread).
    static TrackingSnapshot collect(Items *items, bool withNames);
    // The same copy into snapshot, whose lists are emptied first (before the
    // engine mutex is taken) and keep their capacity: a sender that keeps
    // one snapshot from send to send allocates nothing under the engine
    // mutex once the lists have grown to the show's size. Pass a snapshot
    // that shares no data with a copy, or emptying it allocates.
    static void collect(Items *items, bool withNames, TrackingSnapshot &snapshot);

    // One construct at listPosition, whatever its media output: the
    // current position, speed and acceleration of each of its axes, and the
    // target of its last move with the axis offset added, so that target
    // and position are in the same frame; the construct's status level.
    static Object constructObject(const Construct &construct, int listPosition, bool withNames);

    // Takes the names of named's objects of the same kind and list position.
    void applyNames(const TrackingSnapshot &named);

private:
    // Fills object in place (no temporary copy while the engine mutex is held).
    static void fillConstruct(const Construct &construct, int listPosition, bool withNames, Object &object);
};
