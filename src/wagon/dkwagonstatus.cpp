/*
 * Decodes a wagon's status confirmation message into a plain value record and writes that record
 * as JSON, whole or as the difference from an earlier one. parse drives the decoding and hands the
 * two bit masks and the communication part to helpers that can also be called alone. Both JSON
 * writers build positions and the owner through the same functions, so a key has one shape in
 * either. The decoding, the comparison and both writers name their fields by hand, so a new field
 * has to be considered in each.
 */
#include "wagon/dkwagonstatus.h"

#include "ClientWagonMessages.pb.h"

#include <QJsonValue>

using kd::dornbeck::client_server_messages::PositionCoordinate;
using kd::dornbeck::client_server_messages::VelocityCoordinate;
using kd::dornbeck::client_server_messages::WagonStatusCnf;
using kd::dornbeck::client_server_messages::WagonStatusCnf_CommunicationStatus;

namespace {

// Wire bit → flag bit of the status mask beyond bits 0 to 2, which keep
// their places.
struct WagonStatusBitMove
{
    quint32 wire;
    DKWagonStatus::StatusFlag flag;
};

// Beyond the low three bits, a wire bit reaches statusFlags only through a row here, so a new flag
// without a row is dropped. The wire side is a mask, not a bit number.
constexpr WagonStatusBitMove wagonStatusBitMoves[] = {
    {WagonStatusCnf::ENABLED, DKWagonStatus::Enabled},
    {WagonStatusCnf::BRAKES_ARE_OPEN, DKWagonStatus::BrakesAreOpen},
    {WagonStatusCnf::READY_TO_MOVE, DKWagonStatus::ReadyToMove},
    {WagonStatusCnf::MOVING, DKWagonStatus::Moving},
    {WagonStatusCnf::AT_START_POSITION, DKWagonStatus::AtStartPosition},
    {WagonStatusCnf::AT_END_POSITION, DKWagonStatus::AtEndPosition},
    {WagonStatusCnf::LOCAL_CONTROL_CONNECTED, DKWagonStatus::LocalControlConnected},
    {WagonStatusCnf::COMMAND_IN_PROGRESS, DKWagonStatus::CommandInProgress},
    {WagonStatusCnf::WAGON_EMERGENCY_STOPPED, DKWagonStatus::WagonEmergencyStopped},
    {WagonStatusCnf::ERROR_EXISTS, DKWagonStatus::ErrorExists},
    {WagonStatusCnf::DATA_ERROR, DKWagonStatus::DataError},
    {WagonStatusCnf::RESET_NEEDED, DKWagonStatus::ResetNeeded},
    {WagonStatusCnf::FOLLOWING_ERROR_WARNING, DKWagonStatus::FollowingErrorWarning},
    {WagonStatusCnf::CONFIGURATION_ERROR, DKWagonStatus::ConfigurationError},
};

// A wire coordinate into a position: an absent wrapper reads as 0.
template <typename Coordinate> void wagonStatusReadPosition(const Coordinate &c, DKWagonStatus::Position *p)
{
    // An unset coordinate and a sent 0 both end as 0. A message with only x = 5 gives (5, 0, 0)
    // and overwrites the y and phi held before.
    p->x = c.has_x() ? double(c.x().value()) : 0.0;
    p->y = c.has_y() ? double(c.y().value()) : 0.0;
    p->phi = c.has_phi() ? double(c.phi().value()) : 0.0;
}

bool wagonStatusSamePosition(const DKWagonStatus::Position &a, const DKWagonStatus::Position &b)
{
    return a.x == b.x && a.y == b.y && a.phi == b.phi;
}

QJsonObject wagonStatusOwnerJson(const DKWagonStatus &s)
{
    return QJsonObject{{QStringLiteral("clientName"), s.ownerClientName},
                       {QStringLiteral("playbackName"), s.ownerPlaybackName}};
}

// Registered for queued signals and QVariant, once the library is loaded.
void wagonStatusRegisterMetaType()
{
    qRegisterMetaType<DKWagonStatus>("DKWagonStatus");
}

} // namespace

// Runs during static initialisation, so the function must not rely on a QCoreApplication or on
// static objects of other source files.
Q_CONSTRUCTOR_FUNCTION(wagonStatusRegisterMetaType)

bool DKWagonStatus::parse(const WagonStatusCnf &status, bool clearFirst)
{
    if (clearFirst)
        clear();
    // Both masks are assigned whole, so a flag missing from this reply goes out even when the
    // record was not cleared first.
    parseStatusFlags(status.status());
    parseEstopStatusFlags(status.estop_status());
    if (status.has_actual_position())
        wagonStatusReadPosition(status.actual_position(), &actualPosition);
    if (status.has_actual_velocity())
        wagonStatusReadPosition(status.actual_velocity(), &actualVelocity);

    // Without this, a parse that does not clear first would append the new units behind the old
    // ones.
    driveUnits.clear();
    driveUnits.reserve(status.drive_unit_status_size());
    for (const auto &unit : status.drive_unit_status()) {
        DriveUnitStatus out;
        out.angle = double(unit.angle());
        out.disabled = unit.disabled();
        for (const auto &entry : unit.axis_status()) {
            const auto &axis = entry.second;
            DriveUnitStatus::AxisStatus a;
            a.state = int(axis.state());
            a.voltage = double(axis.voltage());
            a.current = double(axis.current());
            a.emergencyCode = axis.has_emergency_code() ? axis.emergency_code().value() : 0u;
            // A protobuf map hands out its entries in no fixed order; the QMap sorts them by axis
            // name, which makes the result repeatable.
            out.axisStatus.insert(QString::fromStdString(entry.first), a);
        }
        driveUnits.append(out);
    }

    if (status.has_wagon_offset())
        wagonStatusReadPosition(status.wagon_offset(), &wagonOffset);
    if (status.has_comm_status())
        parseCommStatus(status.comm_status());
    // These plain fields are read without a presence check: one left out of the reply arrives as
    // protobuf's default and replaces the old value, unlike the guarded fields around them.
    batteryVoltage = double(status.battery_voltage());
    version = QString::fromStdString(status.version());
    if (status.has_current_owner()) {
        ownerClientName = QString::fromStdString(status.current_owner().client_name());
        ownerPlaybackName = QString::fromStdString(status.current_owner().playback_name());
    }
    followingError = double(status.following_error());
    pressure = double(status.pressure());
    // Only the presence of the queue status counts; its contents are not read, so even an empty
    // one turns queueMode on.
    queueMode = status.has_que_status();
    return true;
}

bool DKWagonStatus::parseStatusFlags(quint32 wireMask)
{
    // Bits 0 to 2 (WagonOK, Initialized, Homed) keep their places.
    quint32 packed = wireMask & 0x7u;
    // Each set wire bit adds its own flag, so the order of the rows does not matter. Wire bits 0
    // and 2 together with MOVING give 5 | 64 = 69.
    for (const WagonStatusBitMove &move : wagonStatusBitMoves) {
        if (wireMask & move.wire)
            packed |= quint32(move.flag);
    }
    statusFlags = StatusFlags(int(packed));
    return true;
}

bool DKWagonStatus::parseEstopStatusFlags(quint32 wireMask)
{
    // Bits 0 to 3 stay; the relay error's bit 7 moves to bit 4.
    quint32 packed = wireMask & 0xFu;
    // A wire mask of 0x82 keeps 2 from the low bits and gains 16 here, which makes 18.
    if (wireMask & quint32(WagonStatusCnf::ESTOP_RELAY_ERROR))
        packed |= quint32(Estop_RelayError);
    estopStatusFlags = EstopStatusFlags(int(packed));
    return true;
}

bool DKWagonStatus::parseCommStatus(const WagonStatusCnf_CommunicationStatus &commStatus)
{
    commLevel = quint32(commStatus.level());
    packetLoss = commStatus.packet_loss();
    return true;
}

// Assigning a default-built record takes the initial values from the member declarations, so a new
// member needs no line here.
void DKWagonStatus::clear()
{
    *this = DKWagonStatus();
}

bool DKWagonStatus::operator==(const DKWagonStatus &other) const
{
    return statusFlags == other.statusFlags && estopStatusFlags == other.estopStatusFlags &&
           wagonStatusSamePosition(actualPosition, other.actualPosition) &&
           wagonStatusSamePosition(actualVelocity, other.actualVelocity) &&
           wagonStatusSamePosition(wagonOffset, other.wagonOffset) &&
           batteryVoltage == other.batteryVoltage && version == other.version &&
           followingError == other.followingError && pressure == other.pressure &&
           queueMode == other.queueMode;
}

QJsonObject DKWagonStatus::saveToJson() const
{
    // The flags go out as one number in the packed layout, not the wire's: Initialized and Homed
    // together are written as 6.
    return QJsonObject{
        {QStringLiteral("status"), qint64(statusFlags)},
        {QStringLiteral("estopStatus"), qint64(estopStatusFlags)},
        {QStringLiteral("actualPosition"), positionJson(actualPosition)},
        {QStringLiteral("actualVelocity"), positionJson(actualVelocity)},
        {QStringLiteral("wagonOffset"), positionJson(wagonOffset)},
        {QStringLiteral("batteryVoltage"), batteryVoltage},
        {QStringLiteral("version"), version},
        {QStringLiteral("currentOwner"), wagonStatusOwnerJson(*this)},
        {QStringLiteral("followingError"), followingError},
        {QStringLiteral("pressure"), pressure},
        {QStringLiteral("queueMode"), queueMode},
    };
}

QJsonObject DKWagonStatus::saveDiffToJson(const DKWagonStatus &previous) const
{
    // Stays empty when no written field differs. If only the battery went from 48 to 47.5, the
    // result is {"batteryVoltage": 47.5}; replacing the returned keys in the earlier record's full
    // JSON brings it up to this record. A field holding NaN appears in every diff, because it
    // never equals its former value.
    QJsonObject diff;
    if (statusFlags != previous.statusFlags)
        diff.insert(QStringLiteral("status"), qint64(statusFlags));
    if (estopStatusFlags != previous.estopStatusFlags)
        diff.insert(QStringLiteral("estopStatus"), qint64(estopStatusFlags));
    if (!wagonStatusSamePosition(actualPosition, previous.actualPosition))
        diff.insert(QStringLiteral("actualPosition"), positionJson(actualPosition));
    if (!wagonStatusSamePosition(actualVelocity, previous.actualVelocity))
        diff.insert(QStringLiteral("actualVelocity"), positionJson(actualVelocity));
    if (!wagonStatusSamePosition(wagonOffset, previous.wagonOffset))
        diff.insert(QStringLiteral("wagonOffset"), positionJson(wagonOffset));
    if (batteryVoltage != previous.batteryVoltage)
        diff.insert(QStringLiteral("batteryVoltage"), batteryVoltage);
    if (version != previous.version)
        diff.insert(QStringLiteral("version"), version);
    // operator== leaves the owner out, so two records that compare equal can still produce this
    // key; an empty diff is the test for unchanged JSON.
    if (ownerClientName != previous.ownerClientName || ownerPlaybackName != previous.ownerPlaybackName)
        diff.insert(QStringLiteral("currentOwner"), wagonStatusOwnerJson(*this));
    if (followingError != previous.followingError)
        diff.insert(QStringLiteral("followingError"), followingError);
    if (pressure != previous.pressure)
        diff.insert(QStringLiteral("pressure"), pressure);
    if (queueMode != previous.queueMode)
        diff.insert(QStringLiteral("queueMode"), queueMode);
    return diff;
}

QJsonObject DKWagonStatus::positionJson(double x, double y, double phi)
{
    return QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("phi"), phi}};
}

QJsonObject DKWagonStatus::positionJson(const Position &position)
{
    return positionJson(position.x, position.y, position.phi);
}
