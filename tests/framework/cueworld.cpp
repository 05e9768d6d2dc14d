#include "framework/cueworld.h"

#include "io/io.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/motionmodbus.h"

CueWorld::CueWorld()
{
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    device = items.appendDevice(new Device(&items, QStringLiteral("Hoist 1"), false, &settings,
                                           QStringLiteral("127.0.17.11"), 502, QString()));
    otherDevice = items.appendDevice(new Device(&items, QStringLiteral("Hoist 2"), false, &settings,
                                                QStringLiteral("127.0.17.12"), 502, QString()));
    construct = items.appendConstruct(new Construct(&items, QStringLiteral("Wagon"), false, &settings,
                                                    items.devices(), items.constructRoots(), QString()));
    io = items.appendIo(
        new IO(&items, QStringLiteral("IO 1"), false, QStringLiteral("127.0.17.13"), 502, QString()));
}

CueWorld::~CueWorld()
{
    Device::setDriverFactory(nullptr);
}

void reportDrive(Device *device, int position, int alarmWord)
{
    MotionModbus::StatusData data;
    data.position = position;
    data.alarmWord = alarmWord;
    device->modbusStatusUpdated(data);
}
