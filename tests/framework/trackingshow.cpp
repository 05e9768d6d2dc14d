/*
 * Builds a motion show in memory: the settings, the item container and, on request, devices,
 * constructs and scenic objects in it. The constructor ties the container to the settings and to
 * this object's mutex, and the destructor undoes that in the order the pointers demand. Live
 * values are packed into JSON and go through statusFromJson(), so the items parse them with their
 * own code.
 */
#include "framework/trackingshow.h"

#include "core/showsettings.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/scenicobject.h"

#include <QJsonObject>

namespace {

// Constructs grow their settings over time: the setter is used where the
// construct has one, and a construct without it reports that it has none.
template <typename C>
auto setConstructSetting(C *construct, int index, const QVariant &value, int)
    -> decltype(construct->setSetting(index, value, false), bool())
{
    // The decltype return type removes this overload when C has no matching setSetting().
    // Otherwise the caller's literal 0, an int, matches it exactly and it wins over the long
    // overload.
    construct->setSetting(index, value, false);
    return true;
}
// Reached only when the overload above drops out, as 0 must be converted to long.
template <typename C> bool setConstructSetting(C *, int, const QVariant &, long)
{
    return false;
}

} // namespace

TrackingShow::TrackingShow(bool clientMode) : m_clientMode(clientMode)
{
    // Set before a device exists. The factory belongs to the Device class, not to this show, and
    // the destructor leaves it in place.
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    m_showSettings = new ShowSettings;
    m_items = new Items(m_clientMode, m_showSettings, nullptr);
    m_items->setEngineMutex(&m_mutex);
}

TrackingShow::~TrackingShow()
{
    // The mutex is a member of this object, so the container must let go of it first. The settings
    // go last because the container was given a pointer to them.
    m_items->setEngineMutex(nullptr);
    delete m_items;
    delete m_showSettings;
}

Device *TrackingShow::addDevice(bool mediaOutput, const QString &name)
{
    // The number follows the current count: with two devices in the show the next is "Device 3".
    const QString deviceName =
        name.isEmpty() ? QStringLiteral("Device %1").arg(m_items->devices()->size() + 1) : name;
    auto *device = new Device(m_items, deviceName, m_clientMode, m_showSettings, QStringLiteral("127.0.0.1"),
                              502, QString());
    m_items->appendDevice(device);
    device->setSetting(Device::MediaOutput, mediaOutput, false);
    return device;
}

void TrackingShow::setValues(Device *device, double position, double speed, double accel,
                             const QString &level)
{
    // The level name goes into "info"; "status" and "weight" get fixed fillers.
    device->statusFromJson(QJsonObject{{QStringLiteral("position"), position},
                                       {QStringLiteral("speed"), speed},
                                       {QStringLiteral("accel"), accel},
                                       {QStringLiteral("weight"), 0.0},
                                       {QStringLiteral("status"), QStringLiteral("--")},
                                       {QStringLiteral("info"), level}});
}

Construct *TrackingShow::addConstruct(bool mediaOutput)
{
    Construct *construct = m_items->addConstruct(false);
    // The result is not passed on. A test that depends on the setting has to call setMediaOutput()
    // itself.
    if (construct && mediaOutput)
        setMediaOutput(construct, true);
    return construct;
}

bool TrackingShow::setMediaOutput(Construct *construct, bool on)
{
    // The value is read back, so a setter that ignores the new value is not taken for success.
    return setConstructSetting(construct, 3, on, 0) && construct->getSetting(3).toBool() == on;
}

void TrackingShow::setValues(Axis *axis, double position, double speed, double accel, double offset)
{
    // The offset is handed over beside the position and not added to it here.
    axis->statusFromJson(QJsonObject{{QStringLiteral("position"), position},
                                     {QStringLiteral("speed"), speed},
                                     {QStringLiteral("accel"), accel},
                                     {QStringLiteral("offset"), offset}});
}

ScenicObject *TrackingShow::addScenicObject(bool mediaOutput, const QString &name)
{
    ScenicObject *scenic = m_items->addScenicObject(false);
    if (!scenic)
        return nullptr;
    if (!name.isEmpty())
        scenic->setSetting(ScenicObject::Name, name, false);
    scenic->setSetting(ScenicObject::MediaOutput, mediaOutput, false);
    return scenic;
}
