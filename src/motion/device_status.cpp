// Drive status of a device and the switch between drive link and simulator.
//
// Placeholder state: the drive link and the simulator are not wired in yet,
// so these bodies are minimal until the drive-status half of the device is
// completed here.

#include "motion/device.h"

// Completed by the drive-status half: sendSimulatorSettings, then switch the
// link's simulated flag by the "simulation" setting and replay the last
// status record of whichever source is now in use.
void Device::applySimulationMode()
{
    if (m_clientMode)
        return;
    sendSimulatorSettings();
    m_appliedSimulation = m_simulation;
}

// Completed by the drive-status half: MotionControl::setMoveDelays(premove,
// postmove) and setLimits(minposition, maxposition, minspeed, maxspeed,
// minaccel, maxaccel, deadmandecel, estopdecel) when the simulator exists.
void Device::sendSimulatorSettings() {}
