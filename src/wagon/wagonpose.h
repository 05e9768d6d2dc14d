#pragma once

class QString;

namespace kd::dornbeck::client_server_messages {
class PositionCoordinate;
}

namespace KX {

// The wagon's conversion of a pose for the set-position and set-offset
// requests: x and y in metres become millimetres (x 1000), phi in degrees
// becomes radians (x 0.017453292519943295). Each product is formed in
// double and rounded once to float; a zero of either sign is sent as +0.
// All three wrappers of `coordinate` are set, also for 0.
//
// Refuses a component that is not a number, infinite, or whose product
// lies beyond the float range (its magnitude above FLT_MAX): then false is
// returned, `coordinate` is left as it was and `refusal` (when given) names
// the component and its value, for the caller's debug line.
bool wagonPoseCoordinate(double xMetres, double yMetres, double phiDegrees,
                         kd::dornbeck::client_server_messages::PositionCoordinate *coordinate,
                         QString *refusal = nullptr);

} // namespace KX
