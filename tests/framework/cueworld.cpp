#include "framework/cueworld.h"

#include "framework/testenv.h"

#include "core/utils.h"
#include "io/io.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/motionmodbus.h"

#include <QJsonArray>
#include <QJsonObject>

CueWorld::CueWorld()
{
    // The IO device below runs a link thread that logs.
    TestEnv::keepThreadMessagesOutOfTestLog();
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    device = items.appendDevice(new Device(&items, QStringLiteral("Hoist 1"), false, &settings,
                                           QStringLiteral("127.0.17.11"), 502, QString()));
    otherDevice = items.appendDevice(new Device(&items, QStringLiteral("Hoist 2"), false, &settings,
                                                QStringLiteral("127.0.17.12"), 502, QString()));
    construct = items.appendConstruct(new Construct(&items, QStringLiteral("Wagon"), false, &settings,
                                                    items.devices(), items.constructRoots(), QString()));
    // One writable holding-register block with one bool cell: the output.
    // The device speaks a receive-only tracking protocol, so it has no link
    // or client: an output request changes the output's state and sends
    // nothing, and no thread outlives the test.
    const QJsonObject cell{{"cell-uuid", Utils::uuidToText(output)}, {"format", "bool"}};
    const QJsonObject block{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                            {"cells", QJsonArray{cell}},
                            {"modbus-register", 10},
                            {"address", 1},
                            {"type", "holding-register"},
                            {"do-write", true}};
    const QJsonObject json{{"name", "IO 1"},        {"uuid", Utils::uuidToText(QUuid::createUuid())},
                           {"ip", "127.0.17.13"},   {"port", 502},
                           {"protocol", "mpr-psn"}, {"datablocks", QJsonArray{block}}};
    io = items.appendIo(IO::fromJson(json, false, &items));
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
