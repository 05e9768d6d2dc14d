/*
 * Converts a pose from metres and degrees into a protobuf coordinate in millimetres and radians.
 * The three components pass through one scaling helper, and the message is touched only after all
 * three results are good, so a refusal leaves no half-written coordinate behind.
 */
#include "wagon/wagonpose.h"

#include "CommonTypes.pb.h"

#include <QString>

#include <cmath>
#include <limits>

namespace KX {

namespace {

// A product of the conversion, or why it cannot be sent.
struct WagonPoseScaled
{
    float value = 0.0f;
    bool ok = false;
};

WagonPoseScaled wagonPoseScale(double input, double factor)
{
    const double product = input * factor;
    // The range is tested in double before the cast, because converting a double beyond the float
    // range is undefined. For example, 4e35 metres gives 4e38, above FLT_MAX (about 3.4e38), and
    // is refused.
    if (!std::isfinite(product) || std::fabs(product) > double(std::numeric_limits<float>::max()))
        return {};
    // + 0.0f turns a minus zero into the plus zero every other zero is.
    return {static_cast<float>(product) + 0.0f, true};
}

} // namespace

bool wagonPoseCoordinate(double xMetres, double yMetres, double phiDegrees,
                         kd::dornbeck::client_server_messages::PositionCoordinate *coordinate,
                         QString *refusal)
{
    static constexpr double millimetresPerMetre = 1000.0;
    static constexpr double radiansPerDegree = 0.017453292519943295;

    const WagonPoseScaled x = wagonPoseScale(xMetres, millimetresPerMetre);
    const WagonPoseScaled y = wagonPoseScale(yMetres, millimetresPerMetre);
    const WagonPoseScaled phi = wagonPoseScale(phiDegrees, radiansPerDegree);
    if (!x.ok || !y.ok || !phi.ok) {
        if (refusal) {
            // The first bad component in the order x, y, phi is reported: with both y and phi bad,
            // the text names y and its unit is metres.
            const char *name = !x.ok ? "x" : !y.ok ? "y" : "phi";
            const double value = !x.ok ? xMetres : !y.ok ? yMetres : phiDegrees;
            *refusal = QStringLiteral("%1 = %2 %3 cannot be sent to a wagon: it is not a finite number "
                                      "within the float range once converted")
                           .arg(QLatin1String(name))
                           .arg(value, 0, 'g', 17)
                           .arg(QLatin1String(!phi.ok && x.ok && y.ok ? "degrees" : "metres"));
        }
        return false;
    }
    coordinate->mutable_x()->set_value(x.value);
    coordinate->mutable_y()->set_value(y.value);
    coordinate->mutable_phi()->set_value(phi.value);
    return true;
}

} // namespace KX
