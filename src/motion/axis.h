#pragma once

#include "core/pendingedits.h"
#include "core/prioritymutex.h"
#include "motion/limitpairs.h"
#include "motion/motioncontrol.h"
#include "motion/simulatormailbox.h"
#include "motion/statusobjectcache.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <atomic>

class Curve;
class Device;
class MeasurementLog;
class MotionGate;
class QTimer;
class ShowSettings;

// One degree of freedom of a construct. Every construct owns seven axes, one
// of each type; an axis carries its construct's uuid and is addressed by that
// uuid together with its type text.
//
// Roles: the back-end axis (client mode off) moves through its own simulator
// or through one bound device (its direct drive) and reports position, speed,
// acceleration, a status text and a level; the front-end mirror has no
// simulator, takes its status from the back end's records and turns every
// operation into a command. The circuit axis also owns its path (Curve);
// its position is a distance along it.
//
// Units: mm for x, y, z and circuit, cdeg for pitch, tilt and rotate; per
// second and per second squared; delays in s, universal time and periods in
// ms. Targets given to moves and references are in the axis's own
// coordinates (without offset); the reported position includes the offset.
//
// Remote convention: with remote set (and on a mirror, for the motion
// operations) an operation only emits its command through
// clientRemoteCommand; otherwise it applies the change and reports it
// through serverRemoteCommand where stated.
//
// Threads. The axis lives in the thread of its show document: settings,
// JSON, commands, the status values, both timers and the curve belong to it.
// The motion engine calls stepSimulation and updateUniversalTime from its
// thread under the engine mutex, and cues run by the show timer call move,
// stop, controlledStop and setUniversalTimer from the engine thread outside
// it. Everything those touch (the pending move, the universal motion, the
// target, the direct-drive pointer, the delay arming, the simulator record
// waiting for delivery, and every call into the simulator) is guarded by
// m_motionMutex, a leaf lock: taken after the engine mutex, nothing is taken
// under it, and nothing is emitted or called on a device while it is held.
// It inherits priorities (PriorityMutex): the engine, which takes it every
// tick, never waits behind a preempted holder of normal priority.
// The simulator's status waits in the axis and reaches motionUpdated on the
// axis's thread through deliverSimulatorStatus, which the engine runs once
// per tick for all axes. The delay timer is armed and stopped only on the
// axis's thread; a move or stop from another thread arms or cancels it
// through a generation count, so a stale timer never runs a move.
//
// The class is split by concern: axis.cpp (construction, settings, JSON,
// commands) and axis_motion.cpp (motion, simulation, direct drive).
class Axis final : public QObject
{
    Q_OBJECT
public:
    enum AxisType { NotSet = -1, X = 0, Y = 1, Z = 2, Pitch = 3, Tilt = 4, Rotate = 5, Circuit = 6 };
    Q_ENUM(AxisType)

    enum Setting {
        Active = 0,   // bool
        MaxPosition,  // unit
        MaxSpeed,     // unit/s
        MaxAccel,     // unit/s²
        MaxWeight,    // kg
        MinPosition,  // unit
        MinSpeed,     // unit/s
        MinAccel,     // unit/s²
        MinWeight,    // kg
        EstopDecel,   // unit/s²
        ErrorDecel,   // unit/s²
        DeadmanDecel, // unit/s²; also the simulator's stopping deceleration
        ManualSpeed,  // unit/s
        ManualAccel,  // unit/s²
        ManualDecel,  // unit/s²
        ArtDmxSlot,   // Art-Net DMX slot, stored as a double
        SettingCount
    };

    // The move the simulator runs next.
    struct MoveCommand
    {
        double position = 0;
        double speed = 0;
        double accel = 0;
        double decel = 0;
        bool preload = false;
    };
    // A sine motion around the centre of the last move.
    struct UniversalMotion
    {
        bool running = false;
        double phase = 0;     // fraction of a period
        double amplitude = 0; // unit
        double period = 0;    // ms, > 0 while running
        double centre = 0;
        double speed = 0;
        double accel = 0;
        double decel = 0;
    };

    // constructLevel: the owning construct's StatusLevel, read at every local
    // move from any thread; it must outlive the axis. devices: the items
    // container's device list, looked up on the axis's thread; not owned.
    Axis(bool clientMode, int type, const std::atomic_int &constructLevel, ShowSettings *showSettings,
         const QUuid &uuid, QList<Device *> *devices, QObject *parent);
    ~Axis() override;

    // "x", "y", "z", "pitch", "tilt", "rotate", "circuit"; "notset" for any
    // other value.
    static QString typeToText(int type);
    // The inverse, case-sensitive; -1 for any other text (also "notset").
    static int typeFromText(const QString &text);
    // JSON key of a setting index; "" outside 0-15.
    static QString settingKey(int index);

    QUuid uuid() const { return m_uuid; }
    int type() const { return m_type; }
    QString typeText() const { return typeToText(m_type); }
    bool isClientMode() const { return m_clientMode; }

    // Deletes the simulator now and the axis later (deferred).
    void deleteAxis();
    // Quick-stops the simulator and drops a waiting move and a universal
    // motion (show cleared).
    void stopSimulation();

    // --- status (axis thread unless stated) ----------------------------------
    double position() const { return m_position; }
    double speed() const { return m_speed; }
    double accel() const { return m_accel; }
    double weight() const { return m_weight; }
    QString statusText() const { return m_statusText; }
    // Counts the writes of the status text: an unchanged count means an
    // unchanged text, without reading the text.
    quint32 statusTextSerial() const { return m_statusTextSerial; }
    // StatusLevel; any thread (the engine reads it every tick).
    int statusLevel() const { return m_level; }
    double offset() const { return m_offset; }
    // Any thread.
    bool isActive() const { return m_active; }
    // Shifts the position by the change of offset; statusUpdate on a change.
    void setOffset(double offset);
    // Position = own position + offset, speed 0; statusUpdate.
    void setPosition(double ownPosition);
    double positionWithoutOffset() const { return m_position - m_offset; }
    // Target of the last move, own coordinates. Any thread.
    double targetPosition() const;
    Device *directDrive() const;
    Curve *curve() const { return m_curve; }
    MotionControl *simulator() const { return m_simulator; }
    // Any thread.
    bool isUniversalActive() const;
    MoveCommand pendingMove() const;
    // The interval of the armed move delay in ms, 0 when none is armed.
    int delayedMoveMs() const;
    // |position - offset - target| within the show's cue-complete window;
    // stores the result.
    bool checkOnTarget();
    // False while a universal motion runs, else checkOnTarget.
    bool isOnTarget();

    // --- settings and JSON (axis thread) -------------------------------------
    // bool for 0, double for 1-15, an integer 0 for other indices.
    QVariant getSetting(int index) const;
    // Set-if-changed, then one "construct-axis-set-settings" 250 ms after the
    // last change (server command when local, client command when remote).
    // A value that is not a finite number is refused with a message.
    // In a mirror, an unsent user (remote) edit keeps the send a client
    // command and its setting safe from local changes (echoes).
    void setSetting(int index, const QVariant &value, bool remote);
    void copySettingsFrom(const Axis *other);
    // A settings change waits for the settings timer.
    bool settingsPending() const;
    // Brings the limits into order (the shared repair of SoftLimits with
    // the axis's rules, see axis.cpp); run before every back-end broadcast.
    // A mirror never repairs: it shows what the back end holds.
    void validateSettings();
    // After a show was loaded: the repair until it holds, and a log line
    // naming each inverted limit pair it reset (stored shows rely on the
    // repair).
    void validateLoadedSettings();
    // The limit settings (1 to 14) as SoftLimits fields, in order.
    SoftLimits softLimits() const;
    // What an edit or a "construct-axis-set-settings" with `changes`
    // (setting index -> value, compared to the hundredth as setSetting
    // does; indexes that are no limit are ignored) does to the limits,
    // judged by its repaired result (SoftLimits::judge; `kept` as setting
    // indexes). An editor refuses an edit with a refused pair; the back end
    // keeps the `kept` settings as stored (logged, and answered with a
    // broadcast of the kept values) and applies the rest.
    SoftLimits::Judgement judgeLimits(const QMap<int, double> &changes) const;
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    // all: the whole record; otherwise the whole record only after a status
    // change (clearing the mark), else {}.
    QJsonObject statusToJson(bool all);
    // Mirror: takes the values that differ; statusUpdate and true when any did.
    bool statusFromJson(const QJsonObject &json);

    // The settings, path and motion commands of this axis.
    void processMessageFromRemote(const QString &command, const QJsonObject &json);

    // --- motion (axis_motion.cpp) ---------------------------------------------
    // Any thread (see the class comment). Values that are not finite numbers
    // are refused with a message, remote or not.
    void move(double position, double speed, double accel, double decel, double delay, bool remote,
              bool preload = false);
    // why: what the stop is, as the cues it interrupts report it ("stop
    // all"); empty: "<construct> stopped".
    void stop(bool remote, const QString &why = QString());
    void controlledStop(double decel, bool remote);
    // Gives the direct drive back when this axis drives it (a cue that is
    // done with the axis); nothing otherwise. Back end.
    void releaseDirectDrive();
    void reference(double position, bool remote);
    // A period of 0 ms or less is refused with a message.
    void setUniversalTimer(double phase, double amplitude, double period, bool remote);
    // Axis thread. Null unbinds; the axis then runs on its simulator again.
    void setDirectDrive(Device *device, bool remote);

    // Engine thread, under the engine mutex. The simulator's new record
    // waits for deliverSimulatorStatus.
    void stepSimulation(int period);
    void updateUniversalTime(qint64 universalMs);
    // Every record the simulator publishes also sets the axis's bit
    // (1 << type) in mask, so its owner delivers only the axes that have
    // one. Set once, before the engine reaches the axis.
    void setPublishedMask(std::atomic_uint *mask) { m_publishedMask = mask; }
    // The gate asked before motion starts (move, universal timer, the end of
    // a move delay); null admits everything. Set by the owner before the
    // axis is used; not owned.
    void setMotionGate(MotionGate *gate) { m_motionGate = gate; }
    MotionGate *motionGate() const { return m_motionGate; }

signals:
    void statusUpdate(Axis *axis);
    void settingsChanged(Axis *axis);
    // At once, for each setting a setSetting call changed, before the
    // coalesced settingsChanged of the broadcast; axis thread.
    void settingValueChanged(Axis *axis, int index);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    void log(MeasurementLog *measurement);
    void positionRereferenced();
    void onTarget(Axis *me);
    void error(Axis *me);
    // A stop acted on the axis or on its direct drive; why names it ("stop
    // all", "Box Load stopped", "Hoist 1 stopped"). Emitted on the thread
    // of the stop, before the receivers of onTarget and error are
    // disconnected.
    void stopped(Axis *me, QString why);
    // Declared for the construct's relay to its parent's axis; not raised.
    void moveCommandUpstream(Axis::AxisType type, double position, double speed, double accel, double decel,
                             double delay);
    void newPositionUpstream(Axis::AxisType type, double position);
    void stopCommandUpstream(Axis::AxisType type);
    void controlledStopCommandUpstream(Axis::AxisType type, double decel);

public slots:
    void sendLocalSettings();
    void sendRemoteSettings();
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    // Hands the pending move to the simulator. Any thread.
    void triggerMoveCommand();
    // The delay timer's target: runs the pending move if a delay is still
    // armed (tests call it to step time by hand). Axis thread.
    void runDelayedMove();
    // One simulator record, as a copy. Axis thread.
    void motionUpdated(const MotionControl::Current &record);
    // Hands the simulator record waiting since the last delivery, if any, to
    // motionUpdated. Axis thread; the engine calls it once per tick.
    void deliverSimulatorStatus();
    void deviceStatusUpdate(Device *device);
    void deviceSettingsChanged(Device *device);
    void sendSimulatorSettings();
    void markStatusChanged();

private:
    // What a motion step leaves to do once m_motionMutex is released.
    struct MotionEvents
    {
        QStringList logs;
        bool releaseWaiters = false; // disconnect the receivers of onTarget and error
        QString stopped;             // not empty: emit stopped with it first
        bool refreshStatus = false;  // motionUpdated with record (axis thread only)
        MotionControl::Current record;
        bool checkTarget = false;
        bool cancelDelayTimer = false;
        int armDelayMs = 0; // > 0: arm the delay timer for armGeneration
        quint64 armGeneration = 0;
    };
    // The common entry of the motion operations: false when the operation
    // ends here (an inactive axis where it needs an active one, a refused
    // value, or only the command sent).
    bool entersLocally(bool needsActive, bool valid, const QString &command, const QJsonObject &payload,
                       bool remote);
    // The same with payload() giving the command's parameters, called only
    // for the refusal line or the command sent: a local move (Art-Net
    // streams them) builds none. Defined in axis_motion.cpp.
    template <typename Payload>
    bool entersLocally(bool needsActive, bool valid, const QString &command, Payload payload, bool remote);
    // Under the motion lock: drops a waiting delay and a universal motion,
    // runs underLock, and returns the bound device.
    template <typename UnderLock> Device *endMotion(MotionEvents &events, UnderLock underLock);
    void triggerMoveLocked(MotionEvents &events);
    // Drops an armed delay; endMotionLocked also ends a universal motion.
    void cancelDelayLocked(MotionEvents &events);
    void endMotionLocked(MotionEvents &events);
    void emitMotionEvents(const MotionEvents &events);
    bool onOwnThread() const;
    void armDelayTimer(quint64 generation, int ms);
    void stopStaleDelayTimer();
    void simulatorPublished(const MotionControl::Current &record);
    void sendRemoteCommand(const QString &command, QJsonObject payload);
    void restartSettingsTimer(bool remote);
    // edited: the setting indexes a mirror's client command carries; a
    // mirror's client command carries "type" and only those, any other
    // broadcast the whole record (toJson).
    void sendSettings(bool remote, const QList<int> &edited = QList<int>());
    void resetStatus();
    QString logSource() const;
    // "<construct name> stopped": what a stop of this axis is when its
    // caller does not say.
    QString stopText() const;
    // Relays a stop of the direct drive as this axis's stopped.
    void deviceStopped(Device *device, const QString &why);
    // Asks the motion gate (see setMotionGate); any thread, no lock held.
    bool admitted(const QString &operation);
    // The device of the items' list with that uuid, or null.
    Device *findDevice(const QUuid &uuid) const;
    void applyPathCommand(const QString &command, const QJsonObject &json);
    bool applyMotionCommand(const QString &command, const QJsonObject &json);

    // --- identity (fixed) ---
    const int m_type;
    const QUuid m_uuid;
    const bool m_clientMode;
    const std::atomic_int &m_constructLevel;
    ShowSettings *const m_showSettings; // not owned; may be null
    QList<Device *> *const m_devices;   // not owned; may be null

    // --- status (axis thread) ---
    double m_position = 0;
    double m_speed = 0;
    double m_accel = 0;
    double m_weight = 0;
    QString m_statusText = QStringLiteral("--");
    quint32 m_statusTextSerial = 0; // counts the writes of m_statusText
    std::atomic_int m_level{4};     // Offline
    double m_offset = 0;
    int m_lastFlags = 0;
    bool m_refreshPending = false;
    bool m_onTarget = false;
    bool m_statusChanged = false;
    QString m_lastDeviceText;       // the bound device's text as last taken, before the type was put in
    StatusObjectCache m_statusJson; // the last status object, with the level and text it holds
    int m_statusJsonLevel = -1;
    quint32 m_statusJsonTextSerial = 0;

    // --- settings (axis thread; m_active also read from any thread) ---
    std::atomic_bool m_active{false};
    double m_settings[SettingCount] = {};
    QTimer *m_settingsTimer = nullptr;            // single shot, child
    QMetaObject::Connection m_settingsConnection; // timeout -> the broadcast chosen last
    PendingEdits m_pendingEdits;                  // user edits not yet sent (mirror only)
    QTimer *m_delayTimer = nullptr;               // single shot, child, back end only

    Curve *m_curve = nullptr;             // circuit axis only, child
    MotionControl *m_simulator = nullptr; // back end only, child

    // --- guarded by m_motionMutex ---
    mutable PriorityMutex m_motionMutex;
    MoveCommand m_pendingMove;
    UniversalMotion m_universal;
    // Written under the lock, read by targetPosition() from any thread
    // without it (one value, no lock).
    std::atomic<double> m_target{0};
    Device *m_directDrive = nullptr; // not owned; written on the axis thread
    quint64 m_delayGeneration = 0;   // counts every arming
    quint64 m_armedGeneration = 0;   // the armed delay, 0 for none
    quint64 m_timerGeneration = 0;   // the arming the delay timer runs for
    int m_armedDelayMs = 0;
    SimulatorMailbox m_simulatorMailbox;         // the record waiting for deliverSimulatorStatus
    std::atomic_uint *m_publishedMask = nullptr; // the owner's, see setPublishedMask
    MotionGate *m_motionGate = nullptr;          // see setMotionGate
};
