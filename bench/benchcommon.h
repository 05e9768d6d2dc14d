#pragma once

// The session of a benchmark that runs simulated devices.

#include "motion/device.h"
#include "motion/motioncontrol.h"

#include <QMessageLogContext>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace BenchCommon {

// A message handler that drops debug lines and prints the rest to stderr.
inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// For the lifetime of a benchmark run with simulated devices: the
// simulators' stored resting positions go to a temporary settings folder
// instead of the user's, debug lines are dropped, and every back-end device
// gets a simulator and no drive link. Make it before the application object.
class SimulatedDevicesSession
{
public:
    SimulatedDevicesSession()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qInstallMessageHandler(quietMessages);
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
    }

private:
    QTemporaryDir m_home;
};

} // namespace BenchCommon
