#pragma once

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/device.h"
#include "motion/interpoint.h"
#include "motion/items.h"
#include "motion/link.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUuid>
#include <QVector>

// The show the motion editors are tested on, built on a back-end items
// container (applied locally, as a loaded show):
//   "Hoist 1" ... "Hoist 3"  three devices
//   "Truss"                  a construct whose circuit axis is active with
//                            valid limits (the other axes inactive)
//   its path                 five points, x = 2.5, -2.5, 100, 200, 300
//   its links                L1 on Hoist 1 (wire), L2 on Hoist 2 (direct
//                            from Z, offset 1234567), L3 on Hoist 3
//   "Beam"                   a second construct, axis y active and driven
//                            directly by Hoist 3 (a construct moves either
//                            along its path or freely, never both)
namespace MotionEditorWorld {

inline const double kPointX[5] = {2.5, -2.5, 100, 200, 300};

inline void activate(Axis *axis)
{
    const double values[][2] = {
        {Axis::MaxPosition, 30000}, {Axis::MinPosition, -30000}, {Axis::MaxSpeed, 1000},
        {Axis::MinSpeed, -1000},    {Axis::MaxAccel, 500},       {Axis::MinAccel, 0},
        {Axis::DeadmanDecel, 600},  {Axis::EstopDecel, 700},     {Axis::ErrorDecel, 800},
        {Axis::MaxWeight, 1000},    {Axis::MinWeight, 50},       {Axis::ManualSpeed, 100},
        {Axis::ManualAccel, 200},   {Axis::ManualDecel, 300}};
    for (const auto &value : values)
        axis->setSetting(int(value[0]), value[1], false);
    axis->setSetting(Axis::Active, true, false);
}

inline Construct *build(Items *items)
{
    QList<Device *> devices;
    for (int i = 0; i < 3; ++i) {
        Device *device = items->addDevice(false);
        device->setSetting(Device::Name, QStringLiteral("Hoist %1").arg(i + 1), false);
        devices.append(device);
    }
    Construct *construct = items->addConstruct(false);
    construct->setSetting(Construct::Name, QStringLiteral("Truss"), false);
    activate(construct->getAxis(Axis::Circuit));
    Curve *curve = construct->getAxis(Axis::Circuit)->curve();
    for (int i = 0; i < 5; ++i) {
        InterPoint *point = curve->addPoint(false);
        point->setX(kPointX[i], false);
        point->setY(10 * i, false);
        point->setZ(5, false);
    }
    for (int i = 0; i < 3; ++i) {
        construct->addNewLink(false);
        Link *link = construct->links().last();
        construct->setLinkMotion(link, devices.at(i), false);
        construct->setLinkParameter(link, Link::ParentLocationX, 100 * (i + 1), false);
    }
    Link *second = construct->links().at(1);
    construct->setLinkType(second, Link::DirectZ, false);
    construct->setLinkParameter(second, Link::Offset, 1234567, false);

    Construct *beam = items->addConstruct(false);
    beam->setSetting(Construct::Name, QStringLiteral("Beam"), false);
    activate(beam->getAxis(Axis::Y));
    beam->getAxis(Axis::Y)->setDirectDrive(devices.at(2), false);
    return construct;
}

// The mirror's construct, once the mirror holds it with its path and links.
inline Construct *mirrorConstruct(MirrorPair &pair, const QUuid &uuid)
{
    return pair.mirror()->items()->findConstruct(uuid);
}

// No axis of either side waits to broadcast its settings. The back end's
// first broadcasts (250 ms after the show was built) overwrite what the
// mirror holds, so a test's edits start after them.
inline bool settle(MirrorPair &pair, int timeoutMs = 10000)
{
    const auto quiet = [&pair] {
        for (ShowData *show : {pair.backEnd(), pair.mirror()}) {
            for (Construct *construct : *show->items()->constructs()) {
                for (Axis *axis : construct->axes()) {
                    if (axis->settingsPending())
                        return false;
                }
            }
        }
        return true;
    };
    // Twice: a broadcast reaches the mirror one event loop turn after it
    // left the back end.
    for (int round = 0; round < 2; ++round) {
        if (!QTest::qWaitFor(quiet, timeoutMs))
            return false;
        QCoreApplication::processEvents();
    }
    return quiet();
}

// The second construct of build().
inline Construct *beamOf(Items *items)
{
    return items->constructs()->value(1);
}

// What a mirror sends, recorded as it leaves (the pair passes it on one
// event loop turn later).
class SentRecord
{
public:
    explicit SentRecord(ShowData *mirror) : m_spy(mirror, &ShowData::clientRemoteCommand) {}
    int size() const { return m_spy.size(); }
    void clear() { m_spy.clear(); }
    QStringList names() const
    {
        QStringList out;
        for (const QList<QVariant> &message : m_spy)
            out.append(message.at(0).toString());
        return out;
    }
    // The data of the commands by that name, in order.
    QVector<QJsonObject> data(const QString &command) const
    {
        QVector<QJsonObject> out;
        for (const QList<QVariant> &message : m_spy) {
            if (message.at(0).toString() == command)
                out.append(message.at(1).toJsonObject());
        }
        return out;
    }

private:
    QSignalSpy m_spy;
};

} // namespace MotionEditorWorld
