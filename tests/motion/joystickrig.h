#pragma once

// The show and desk the desk-window tests run on: a back-end show mirrored
// through a MirrorPair (no sockets), and a control desk on the driver's
// stand-in, stepped by hand, with the speed control on input 10 and the
// tilt axis on input 9.
//
//   Hoist 1..3   travel -1000..5000, speed 0..1000, accel 10..800
//   "Block"      Hoist 1 and Hoist 2, blocks of 100 from offset 0, active
//   "Free"       Hoist 3, no blocks
//   "Rig"        a construct, x and tilt axes active (-9000..9000, speed
//                0..1000, manual speed 200, accel 300, decel 400)
//
// Positions are written into the mirror by hand (the status delta is
// stopped once the mirror holds the show).

#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "core/utils.h"
#include "framework/fakedesk.h"
#include "framework/mirrorpair.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "platform/labjack/labjackdriver.h"
#include "show/showdata.h"

#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace JoystickRig {
// Stand-in volts for a desk value (the middle of each value's band).
inline QString volts(int input, int value)
{
    const char *v = value == 50 ? "3.6272" : value == -50 ? "1.4308" : value == 20 ? "3.1908" : "2.5";
    return QStringLiteral("volts %1 %2").arg(input).arg(QLatin1String(v));
}
const LabJack::Intervals kManualSteps{600000, 3600000};
const int kSpeedInput = 10;
const int kTiltInput = 9;
} // namespace JoystickRig

struct JoystickWorld
{
    std::unique_ptr<MirrorPair> pair{new MirrorPair};
    Items *back = nullptr;
    Items *mirror = nullptr;
    FakeDesk desk;
    std::unique_ptr<LabJack> labJack;
    std::unique_ptr<ConsoleMapping> mapping;

    JoystickWorld()
    {
        QSettings settings = AppProperties::appSettings();
        settings.clear();
        settings.setValue("consolemapping/speed/index", JoystickRig::kSpeedInput);
        settings.setValue("consolemapping/speed/sign", false);
        settings.setValue("consolemapping/tilt/index", JoystickRig::kTiltInput);
        settings.setValue("consolemapping/tilt/sign", false);
        settings.sync();
        labJack.reset(new LabJack(std::make_unique<LabJackDriver>(FakeDesk::path()), nullptr,
                                  JoystickRig::kManualSteps));
        mapping.reset(new ConsoleMapping(labJack.get()));
        labJack->requestNewData();

        pair->connectMirror();
        back = pair->backEnd()->items();
        mirror = pair->mirror()->items();
        for (int i = 0; i < 3; ++i) {
            Device *device = back->addDevice(false);
            device->setSetting(Device::Name, QStringLiteral("Hoist %1").arg(i + 1), false);
            device->setSetting(Device::MaxPosition, 5000, false);
            device->setSetting(Device::MinPosition, -1000, false);
            device->setSetting(Device::MaxSpeed, 1000, false);
            device->setSetting(Device::MinSpeed, 0, false);
            device->setSetting(Device::MaxAccel, 800, false);
            device->setSetting(Device::MinAccel, 10, false);
        }
        back->addGroup(false);
        Group *block = back->groups()->last();
        block->setName("Block", false);
        block->addDevice(back->devices()->at(0), false);
        block->addDevice(back->devices()->at(1), false);
        block->setBlockValue(100, false);
        block->setBlockOffset(0, false);
        block->setBlockActive(true, false);
        back->addGroup(false);
        back->groups()->last()->setName("Free", false);
        back->groups()->last()->addDevice(back->devices()->at(2), false);
        Construct *rig = back->addConstruct(false);
        rig->setSetting(0, "Rig", false);
        for (int type : {int(Axis::X), int(Axis::Tilt)}) {
            Axis *axis = rig->getAxis(type);
            axis->setSetting(Axis::Active, true, false);
            axis->setSetting(Axis::MaxPosition, 9000, false);
            axis->setSetting(Axis::MinPosition, -9000, false);
            axis->setSetting(Axis::MaxSpeed, 1000, false);
            axis->setSetting(Axis::MinSpeed, 0, false);
            axis->setSetting(Axis::MaxAccel, 800, false);
            axis->setSetting(Axis::MinAccel, 10, false);
            axis->setSetting(Axis::ManualSpeed, 200, false);
            axis->setSetting(Axis::ManualAccel, 300, false);
            axis->setSetting(Axis::ManualDecel, 400, false);
        }
    }

    // The mirror holds the whole show; the status delta stops.
    bool ready()
    {
        const bool ok = QTest::qWaitFor(
            [this] {
                if (mirror->devices()->size() != 3 || mirror->groups()->size() != 2 ||
                    mirror->constructs()->size() != 1)
                    return false;
                Group *block = mirror->groups()->first();
                Axis *tilt = mirror->constructs()->first()->getAxis(Axis::Tilt);
                return block->devices().size() == 2 && block->isBlockActive() && block->blockValue() == 100 &&
                       mirror->devices()->at(2)->getSetting(Device::MinAccel).toInt() == 10 && tilt &&
                       tilt->getSetting(Axis::Active).toBool() &&
                       tilt->getSetting(Axis::ManualDecel).toInt() == 400;
            },
            20000);
        pair->setStatusDeltaRunning(false);
        return ok;
    }

    Device *device(int index) const { return mirror->devices()->at(index); }
    Group *group(const QString &name) const
    {
        for (Group *group : *mirror->groups())
            if (group->name() == name)
                return group;
        return nullptr;
    }
    static void placeDevice(Device *device, double position)
    {
        device->statusFromJson(QJsonObject{{"position", position},
                                           {"speed", 0},
                                           {"accel", 0},
                                           {"weight", 0},
                                           {"status", "OK"},
                                           {"info", "OK"}});
    }
    static void placeGroup(Group *group, double position) { group->statusFromJson({{"position", position}}); }

    // One desk read after the stand-in's commands.
    void step(const QStringList &commands)
    {
        for (const QString &command : commands)
            desk.script(command);
        labJack->requestNewData();
    }
    void holdEnable(int speedValue)
    {
        step({"port 8 0", JoystickRig::volts(JoystickRig::kSpeedInput, speedValue)});
    }
    void releaseEnable() { step({"port 8 1"}); }

    // The commands of a name sent to the back end since the record was
    // cleared.
    QVector<QJsonObject> sent(const QString &command) const
    {
        QVector<QJsonObject> found;
        for (const MirrorPair::Message &message : pair->toBackEnd())
            if (message.command == command)
                found.append(message.data);
        return found;
    }
    // The last "device-move" for a device, {} when none.
    QJsonObject lastMove(Device *device) const
    {
        QJsonObject last;
        for (const QJsonObject &data : sent("device-move"))
            if (data.value("uuid").toString() == Utils::uuidToText(device->uuid()))
                last = data;
        return last;
    }
    int moveCount(Device *device) const
    {
        int count = 0;
        for (const QJsonObject &data : sent("device-move"))
            count += data.value("uuid").toString() == Utils::uuidToText(device->uuid()) ? 1 : 0;
        return count;
    }
    // Commands still travel one event-loop turn: a short settle before
    // counting what did not come.
    static void settle() { QTest::qWait(300); }
};

inline MotionTile *tileOf(MotionPanel *panel, const QObject *object)
{
    for (MotionTile *tile : panel->tiles())
        if (tile->device() == object || tile->group() == object || tile->construct() == object)
            return tile;
    return nullptr;
}
