#pragma once

#include <array>

class QString;

namespace kd::dornbeck::client_server_messages {
class SetJoystick;
}

namespace KX {

// Fills a joystick command: deadman true is MOTION_ALLOWED, false
// MOTION_NOT_ALLOWED (UNKOWN is never sent); exactly four speed overrides
// are appended, in the order given, each speed times 1000 truncated toward
// zero to a signed 32-bit number (thousandths of the host's unit).
//
// Refuses a speed that is not a number, infinite, or whose scaled value
// lies outside the signed 32-bit range: then false is returned, `message`
// is left as it was and `refusal` (when given) names the speed and its
// value, for the caller's debug line. Nothing is sent for a refused
// command, so a bad speed never reaches a wagon.
bool wagonJoystickCommand(bool deadman, const std::array<double, 4> &speeds,
                          kd::dornbeck::client_server_messages::SetJoystick *message,
                          QString *refusal = nullptr);

} // namespace KX
