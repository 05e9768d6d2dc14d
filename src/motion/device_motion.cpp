// Motion operations of a device and its drive seam.
//
// Placeholder state: the default driver factory does not yet build the drive
// link (MotionModbus) and the simulator (MotionControl). The motion
// operations below keep their final signatures so the command handler can
// call them, but their bodies are minimal until the motion half of the
// device is completed here: they act on nothing and send nothing.

#include "motion/device.h"

#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"

// Completed by the motion half: create the drive link for this device
// (new MotionModbus(device, its ip, its port, unit id 1, period 20)) and the
// simulator for its uuid (new MotionControl(uuid, device)). Until then a
// back-end device has neither, like a device whose factory returns nothing.
Device::Drivers Device::createDefaultDrivers(Device *device)
{
    Q_UNUSED(device)
    return Drivers();
}

void Device::attachDrivers(const Drivers &drivers)
{
    m_link = drivers.link;
    m_simulator = drivers.simulator;
    if (m_link) {
        m_link->setParent(this);
        connect(m_link, &MotionModbus::log, this, &Device::processLog);
        connect(m_link, &MotionModbus::procesExternalRegister, this, &Device::processMessageFromRemote);
        connect(m_link, &MotionModbus::connectionChanged, this, &Device::linkConnectionChanged);
        // Completed by the drive-status half: messageReceived to
        // modbusStatusUpdated, deviceIsOffline to deviceIsOffline.
    }
    if (m_simulator) {
        m_simulator->setParent(this);
        m_simulator->setPeriod(10);
        // Completed by the drive-status half: statusChanged to
        // simulationStatusUpdated.
    }
}

void Device::updateLinkHost()
{
    if (m_link)
        m_link->setHost(m_ip, m_port);
}

void Device::writeSettingsToLink(const QJsonObject &settings)
{
    if (m_link)
        m_link->sendSettings(settings);
}

void Device::setDriverUuid(const QUuid &uuid)
{
    if (uuid == m_driverUuid)
        return;
    m_driverUuid = uuid;
    emit driverUuidChanged(this);
}

// Completed by the motion half: MotionModbus::stopThread.
void Device::stopDrivers() {}

// Completed by the motion half: delete the drive link (its destruction waits
// for its thread) and the simulator before the device goes.
void Device::deleteDevice()
{
    stopDrivers();
    deleteLater();
}

// The operations below are completed by the motion half.

void Device::move(const QUuid &driverUuid, double position, double speed, double accel, double decel,
                  double delaySeconds, bool remote, bool preload)
{
    Q_UNUSED(driverUuid)
    Q_UNUSED(position)
    Q_UNUSED(speed)
    Q_UNUSED(accel)
    Q_UNUSED(decel)
    Q_UNUSED(delaySeconds)
    Q_UNUSED(remote)
    Q_UNUSED(preload)
}

void Device::stop(const QUuid &requester, bool remote, bool quiet)
{
    Q_UNUSED(requester)
    Q_UNUSED(remote)
    Q_UNUSED(quiet)
}

void Device::controlledStop(double decel, bool remote)
{
    Q_UNUSED(decel)
    Q_UNUSED(remote)
}

void Device::reference(double position, bool remote)
{
    Q_UNUSED(position)
    Q_UNUSED(remote)
}

void Device::reset(bool remote)
{
    Q_UNUSED(remote)
}

void Device::setUniversalTimer(double phase, double amplitude, double period, bool remote)
{
    Q_UNUSED(phase)
    Q_UNUSED(amplitude)
    Q_UNUSED(period)
    Q_UNUSED(remote)
}

void Device::receiveSettings(bool remote)
{
    Q_UNUSED(remote)
}

void Device::receiveApc(bool remote)
{
    Q_UNUSED(remote)
}

void Device::receiveParameter(int parameter, bool remote)
{
    Q_UNUSED(parameter)
    Q_UNUSED(remote)
}

void Device::sendParameter(int parameter, int value, bool remote)
{
    Q_UNUSED(parameter)
    Q_UNUSED(value)
    Q_UNUSED(remote)
}

void Device::enableSoftLimits(bool remote)
{
    Q_UNUSED(remote)
}

void Device::bypassSoftLimits(bool remote)
{
    Q_UNUSED(remote)
}

void Device::checkMoveTimers() {}
