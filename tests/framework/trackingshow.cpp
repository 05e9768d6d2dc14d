#include "framework/trackingshow.h"

#include "core/showsettings.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QJsonObject>

TrackingShow::TrackingShow()
{
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    m_showSettings = new ShowSettings;
    m_items = new Items(true, m_showSettings, nullptr);
    m_items->setEngineMutex(&m_mutex);
}

TrackingShow::~TrackingShow()
{
    m_items->setEngineMutex(nullptr);
    delete m_items;
    delete m_showSettings;
}

Device *TrackingShow::addDevice(bool mediaOutput, const QString &name)
{
    const QString deviceName =
        name.isEmpty() ? QStringLiteral("Device %1").arg(m_items->devices()->size() + 1) : name;
    auto *device =
        new Device(m_items, deviceName, true, m_showSettings, QStringLiteral("127.0.0.1"), 502, QString());
    m_items->appendDevice(device);
    device->setSetting(Device::MediaOutput, mediaOutput, false);
    return device;
}

void TrackingShow::setValues(Device *device, double position, double speed, double accel,
                             const QString &level)
{
    device->statusFromJson(QJsonObject{{QStringLiteral("position"), position},
                                       {QStringLiteral("speed"), speed},
                                       {QStringLiteral("accel"), accel},
                                       {QStringLiteral("weight"), 0.0},
                                       {QStringLiteral("status"), QStringLiteral("--")},
                                       {QStringLiteral("info"), level}});
}
