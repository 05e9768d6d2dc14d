#pragma once

#include <QFlags>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace kd::dornbeck::client_server_messages {
class WagonStatusCnf;
class WagonStatusCnf_CommunicationStatus;
} // namespace kd::dornbeck::client_server_messages

// The decoded status of one wagon at its last status confirmation, a plain
// value type: the wire's status and e-stop masks packed into two contiguous
// flag enums, positions, drive units, communication, battery, version,
// owner, following error, pressure and whether a queue runs. Numbers are
// taken over as they arrive (floats widened to double, no scaling), so
// positions, velocities and the offset are in the wire's units (x and y in
// millimetres, phi in radians). Its JSON is the wagon data format that
// leaves the client library.
//
// Doubles are compared as numbers throughout: a NaN differs from
// everything, itself included, and 0 equals -0.
class DKWagonStatus
{
    Q_GADGET

public:
    enum StatusFlag {
        NoStatus = 0,
        WagonOK = 1,
        Initialized = 2,
        Homed = 4,
        Enabled = 8,
        BrakesAreOpen = 16,
        ReadyToMove = 32,
        Moving = 64,
        AtStartPosition = 128,
        AtEndPosition = 256,
        LocalControlConnected = 512,
        CommandInProgress = 1024,
        WagonEmergencyStopped = 2048,
        ErrorExists = 4096,
        DataError = 8192,
        ResetNeeded = 16384,
        FollowingErrorWarning = 32768,
        ConfigurationError = 65536,
    };
    Q_DECLARE_FLAGS(StatusFlags, StatusFlag)
    Q_FLAG(StatusFlags)

    enum EstopStatusFlag {
        Estop_NoRadio = 0,
        Estop_RadioAlive = 1,
        Estop_RadioAliveError = 2,
        Estop_RadioTriggered = 4,
        Estop_RadioError = 8,
        // The wire's bit 7, moved down beside the four radio bits.
        Estop_RelayError = 16,
    };
    Q_DECLARE_FLAGS(EstopStatusFlags, EstopStatusFlag)
    Q_FLAG(EstopStatusFlags)

    struct Position
    {
        double x = 0.0;
        double y = 0.0;
        double phi = 0.0;
    };

    struct DriveUnitStatus
    {
        struct AxisStatus
        {
            int state = 0; // the wire's axis state number, unchecked
            double voltage = 0.0;
            double current = 0.0;
            quint32 emergencyCode = 0; // 0 when the axis reports none
        };

        double angle = 0.0;
        bool disabled = false;
        QMap<QString, AxisStatus> axisStatus; // by axis name
    };

    DKWagonStatus() = default;

    // Fills the record from a status confirmation (cleared first when
    // `clearFirst`). Without clearing, the position, velocity, offset,
    // communication and owner fields of a reply that lacks them keep their
    // values; the drive units are rebuilt either way. Returns true.
    bool parse(const kd::dornbeck::client_server_messages::WagonStatusCnf &status, bool clearFirst);
    // Sets the flags from a wire mask; bits without a name are dropped.
    // Return true.
    bool parseStatusFlags(quint32 wireMask);
    bool parseEstopStatusFlags(quint32 wireMask);
    bool parseCommStatus(
        const kd::dornbeck::client_server_messages::WagonStatusCnf_CommunicationStatus &commStatus);
    void clear();

    // Equal in the fields that the JSON writes, owner names excepted; drive
    // units and the communication fields do not take part either.
    bool operator==(const DKWagonStatus &other) const;
    bool operator!=(const DKWagonStatus &other) const { return !(*this == other); }

    // The whole record: exactly the keys "status", "estopStatus",
    // "actualPosition", "actualVelocity", "wagonOffset", "batteryVoltage",
    // "version", "currentOwner", "followingError", "pressure", "queueMode".
    QJsonObject saveToJson() const;
    // The keys of saveToJson whose fields differ from `previous`, with this
    // record's values; a position or the owner is written whole.
    QJsonObject saveDiffToJson(const DKWagonStatus &previous) const;
    static QJsonObject positionJson(double x, double y, double phi);
    static QJsonObject positionJson(const Position &position);

    StatusFlags statusFlags;
    EstopStatusFlags estopStatusFlags;
    Position actualPosition;
    Position actualVelocity;
    QVector<DriveUnitStatus> driveUnits; // in reply order
    Position wagonOffset;
    quint32 commLevel = 0; // the wire's communication level number
    quint32 packetLoss = 0;
    double batteryVoltage = 0.0;
    QString version;
    QString ownerClientName;
    QString ownerPlaybackName;
    double followingError = 0.0;
    double pressure = 0.0;
    bool queueMode = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DKWagonStatus::StatusFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(DKWagonStatus::EstopStatusFlags)
Q_DECLARE_METATYPE(DKWagonStatus)
