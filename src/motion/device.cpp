#include "motion/device.h"

#include "core/utils.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QTimer>

namespace {
const char *const DevicePrefix = "Device:";
}

Device::DriverFactory &Device::driverFactory()
{
    static DriverFactory factory;
    return factory;
}

Device::DriverFactory Device::setDriverFactory(DriverFactory factory)
{
    DriverFactory previous = driverFactory();
    driverFactory() = std::move(factory);
    return previous;
}

Device::Device(Items *parent, const QString &name, bool clientMode, ShowSettings *showSettings,
               const QString &ip, quint16 port, const QString &uuidText)
    : QObject(parent), m_clientMode(clientMode), m_showSettings(showSettings),
      m_motionGate(parent ? parent->motionGate() : nullptr), m_name(name), m_ip(ip), m_port(port)
{
    // Every default is in place before the drivers exist, so the simulator
    // never sees unset limits.
    number(MaxPosition) = 30000;
    number(MaxSpeed) = 1000;
    number(MaxAccel) = 1000;
    number(MaxWeight) = 1000;
    number(MinPosition) = -30000;
    number(MinSpeed) = 0;
    number(MinAccel) = 50;
    number(MinWeight) = 50;
    number(EstopDecel) = 2000;
    number(ErrorDecel) = 2000;
    number(DeadmanDecel) = 2000;
    number(ManualSpeed) = 100;
    number(ManualAccel) = 100;
    number(ManualDecel) = 100;
    number(PreMove) = 100;
    number(PostMove) = 1000;
    number(LoadScale) = 1000;
    number(LoadTare) = 0;
    number(EncoderScale) = 100000;
    number(StaticWindow) = 5;
    number(DynamicWindow) = 50;
    number(Kp) = 2;
    number(Kd) = 1;
    number(Ki) = 0;
    number(ClampPi) = 0.35;
    number(ArtDmxSlot) = 0;

    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);

    if (!uuidText.isEmpty())
        m_uuid = Utils::textToUuid(uuidText);
    if (m_uuid.isNull()) {
        // A text that names no uuid would give every such device the null
        // uuid, so commands and status could reach the wrong one.
        if (!uuidText.isEmpty())
            qCWarning(lcMotion) << DevicePrefix << name << "has no valid uuid" << uuidText
                                << "- a new one is assigned";
        m_uuid = QUuid::createUuid();
    }

    if (m_clientMode)
        return;

    DriverFactory factory = driverFactory();
    attachDrivers(factory ? factory(this) : createDefaultDrivers(this));
    connect(this, &Device::settingsChanged, this, &Device::sendSimulatorSettings);
    connectChangeFlags();
    applySimulationMode();

    m_moveTimer = new QTimer(this);
    m_moveTimer->setTimerType(Qt::PreciseTimer); // a coarse one may end up to 5 % early
    connect(m_moveTimer, &QTimer::timeout, this, &Device::checkMoveTimers);
    m_moveTimer->start(50);
}

// The drive link and the simulator go first (unless deleteDevice already
// released them): as a child the link would be deleted only after QObject's
// teardown has begun, while its thread still emits to this device. The
// timers go with the device as its children.
Device::~Device()
{
    releaseDrivers();
}

void Device::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

void Device::processLog(const QString &from, const QString &to, const QString &data)
{
    emit log(from, to, data);
}

void Device::linkConnectionChanged(uint address, uint port)
{
    Q_UNUSED(address)
    setSetting(Port, port, false);
}

void Device::connectChangeFlags()
{
    connect(this, &Device::statusUpdate, this, [this] { m_statusChanged = true; });
    connect(this, &Device::driverUuidChanged, this, [this] { m_driverChanged = true; });
    connect(this, &Device::parameterUpdate, this, [this] { m_parameterChanged = true; });
    connect(this, &Device::apcUpdate, this, [this] { m_apcChanged = true; });
    connect(this, &Device::deviceDiagnosticUpdate, this, [this] { m_diagnosticsChanged = true; });
}
