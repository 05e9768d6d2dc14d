/*
 * Fills a SetJoystick message from a deadman flag and four speeds, which are sent as whole
 * thousandths. A refusal is explained through `refusal` unless that is null.
 */
#include "wagon/wagonjoystick.h"

#include "ClientPlaybackMessages.pb.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace KX {

bool wagonJoystickCommand(bool deadman, const std::array<double, 4> &speeds,
                          kd::dornbeck::client_server_messages::SetJoystick *message, QString *refusal)
{
    using kd::dornbeck::client_server_messages::SetJoystick;
    static constexpr double thousandthsPerUnit = 1000.0;

    // Collected here first, so that a bad fourth speed does not leave a message holding three.
    std::array<std::int32_t, 4> scaled{};
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        // Truncation toward zero keeps every value whose integer part fits.
        const double value = std::trunc(speeds[i] * thousandthsPerUnit);
        // Tested before the cast, which is undefined for values that do not fit. A speed of 0.0015
        // becomes 1, while 3000000 gives 3000000000 and is refused.
        if (!std::isfinite(value) || value < double(std::numeric_limits<std::int32_t>::min()) ||
            value > double(std::numeric_limits<std::int32_t>::max())) {
            if (refusal) {
                *refusal = QStringLiteral("joystick speed %1 = %2 cannot be sent to a wagon: it is not "
                                          "a finite number within the signed 32-bit range once "
                                          "converted to thousandths")
                               .arg(i + 1)
                               .arg(speeds[i], 0, 'g', 17);
            }
            return false;
        }
        scaled[i] = static_cast<std::int32_t>(value);
    }
    message->set_deadman(deadman ? SetJoystick::MOTION_ALLOWED : SetJoystick::MOTION_NOT_ALLOWED);
    // Adding appends, so the message should arrive without speeds.
    for (const std::int32_t value : scaled)
        message->add_speed_override(value);
    return true;
}

} // namespace KX
