#pragma once

#include "core/pendingedits.h"
#include "core/prioritymutex.h"
#include "motion/limitpairs.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/simulatormailbox.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <functional>

class Items;
class MeasurementLog;
class MotionGate;
class QTimer;
class ShowSettings;

// One drive of the stage machinery (a hoist or another single-axis drive) as
// the show sees it: identity, network address, limits and tuning values,
// live status and commands.
//
// Two roles: the back-end copy (client mode off) owns a drive link and a
// motion simulator and acts on commands; the front-end mirror (client mode
// on) owns neither and only holds values that reach it through
// "device-set-settings" and the status transfer.
//
// Units: positions in the device's unit (mm or cdeg, setting "units"), speeds
// in unit/s, accelerations and decelerations in unit/s², loads in kg, delays
// in ms.
//
// Thread: a device lives in the thread of its show document (the back-end
// worker thread or the GUI thread); every member below is used only from
// there unless its comment says otherwise. The drive link reaches the device
// only through queued signals. The settings code takes no lock.
//
// Motion lock: the motion engine thread calls setEnginePeriod,
// updateUniversalTime and stepSimulation every tick, and the links of
// constructs call move and stop from there too. Everything those touch (the
// move request, the delay and hold counters, the universal-time fields, the
// driver, the applied simulation state and every call into the simulator) is
// guarded by the device's own motion mutex, a leaf lock: it is taken after
// the engine mutex when both are held, nothing takes the engine mutex under
// it, and no signal is emitted while it is held (log lines and signals are
// collected and emitted after it is released). The simulator's status
// therefore waits in the device and is handed to simulationStatusUpdated on
// the device's thread later (a queued delivery), also when the simulator is
// stepped on the device's own thread. The lock inherits priorities
// (PriorityMutex): the engine, which takes it every tick, never waits behind
// a holder of normal priority that other work preempted.
//
// The class is split by concern: device.cpp (construction, drive seam),
// device_settings.cpp (settings, JSON form), device_remote.cpp (status
// transfer, command handler), device_motion.cpp (motion operations) and
// device_status.cpp (drive status, simulation switch).
class Device final : public QObject
{
    Q_OBJECT
public:
    // Index of a setting; the JSON key of each is in settingKey().
    enum Setting {
        Name = 0,      // text
        Type,          // text: uuid text of the configuration library entry, empty for none
        Ip,            // text: IPv4 address of the drive controller
        Port,          // int 0-65535
        MaxPosition,   // double, unit
        MaxSpeed,      // double, unit/s
        MaxAccel,      // double, unit/s²
        MaxWeight,     // double, kg
        MinPosition,   // double, unit
        MinSpeed,      // double, unit/s
        MinAccel,      // double, unit/s²
        MinWeight,     // double, kg
        EstopDecel,    // double, unit/s²: quick (emergency) stop
        ErrorDecel,    // double, unit/s²: stop on an error
        DeadmanDecel,  // double, unit/s²: dead-man control released
        ManualSpeed,   // double, unit/s
        ManualAccel,   // double, unit/s²
        ManualDecel,   // double, unit/s²
        PreMove,       // double, ms: brake release before a move
        PostMove,      // double, ms: brake apply after a move
        LoadScale,     // double
        LoadTare,      // double
        EncoderScale,  // double
        Simulation,    // bool: simulated instead of driven
        MediaOutput,   // bool: part of the position tracking output
        StaticWindow,  // double, unit: link tolerance at rest
        DynamicWindow, // double, unit: link tolerance while moving
        Kp,            // double
        Kd,            // double
        Ki,            // double
        ClampPi,       // double: factor of the controller output limit for P+I
        ArtDmxSlot,    // double: 1-based Art-Net DMX slot, 0 for none
        LibraryId,     // int: id of the configuration library entry
        Units,         // MotionUnit, exchanged as "mm", "cdeg" or "unknown"
        SettingCount
    };
    Q_ENUM(Setting)

    // The drive link and simulator of a back-end device, created by the
    // driver factory. Both become children of the device; either may be null
    // (then the steps that need it are skipped).
    struct Drivers
    {
        MotionModbus *link = nullptr;
        MotionControl *simulator = nullptr;
    };
    using DriverFactory = std::function<Drivers(Device *device)>;

    // Replaces the factory every back-end device calls once in its
    // constructor, and returns the previous one. An empty factory restores
    // the default (which builds the real drive link and simulator). Install
    // a factory before any device is built (program start, a test's
    // initTestCase); it is not guarded against concurrent use. Front-end
    // mirrors never call it.
    static DriverFactory setDriverFactory(DriverFactory factory);

    // ip and port: address of the drive controller; uuidText: Base64 uuid
    // text (Utils::uuidToText), empty for a new random uuid.
    Device(Items *parent, const QString &name, bool clientMode, ShowSettings *showSettings, const QString &ip,
           quint16 port, const QString &uuidText);
    ~Device() override;

    // Builds a device from its settings JSON. Null, and nothing created,
    // when "name", "uuid" or "ip" is not a string or "port" is not a number
    // in 0-65535. Other keys are taken when they have their JSON type and
    // otherwise keep their defaults.
    static Device *fromJson(const QJsonObject &data, int clientMode, ShowSettings *showSettings,
                            Items *parent);

    // The settings JSON (35 keys). When usedLibraries is given, the
    // configuration entry of "type" is appended unless null or present.
    QJsonObject toJson(QList<QUuid> *usedLibraries = nullptr) const;

    // JSON key of a setting index ("" outside 0-33).
    static QString settingKey(int index);

    // Value of a setting: texts as QString, port and library-id as int, the
    // bools as bool, the other numbers as double, Units as its key text.
    // Invalid QVariant outside 0-33.
    QVariant getSetting(int index) const;
    // Set-if-changed (doubles equal to the hundredth count as unchanged),
    // then the coalesced broadcast 250 ms after the last change: a server
    // command when remote is false, a client command when it is true. The
    // value is assigned locally in both roles. Indexes outside 0-33, and
    // values that do not convert (non-finite or non-numeric numbers, ports
    // outside 0-65535, library ids outside int), are refused with a message.
    // In a mirror, while a user (remote) edit is unsent, the broadcast stays
    // the client command and a local change of an edited setting (an echo)
    // is ignored.
    void setSetting(int index, const QVariant &value, bool remote);
    // Copies every setting but name, ip and port through setSetting.
    void copySettingsFrom(const Device *other);
    // Repairs inconsistent limits in place (no timer, no signal; the shared
    // repair of SoftLimits with the drive's rules); run before every back-end
    // broadcast. A mirror never repairs: it shows what the show server holds.
    void normaliseLimits();
    // After a show was loaded: the repair until it holds, and a log line
    // naming each limit pair it reset (stored shows rely on the repair).
    void normaliseLoadedLimits();

    // The limit settings (indexes 4 to 17) as SoftLimits fields, in order.
    SoftLimits softLimits() const;
    // What an edit or a "device-set-settings" with `changes` (setting index
    // -> value, compared to the hundredth as setSetting does; indexes that
    // are no limit are ignored) does to the limits, judged by its repaired
    // result (SoftLimits::judge). An editor refuses an edit with a refused
    // pair; the back end keeps the `kept` settings (given as setting
    // indexes here) as stored, logs it, applies the rest and answers with a
    // broadcast of the kept values.
    SoftLimits::Judgement judgeLimits(const QMap<int, double> &changes) const;
    // "device-send-settings-command": write the settings to the drive.
    void sendSettings(bool remote);

    // Status transfer. all = true writes every group and leaves the change
    // flags alone; all = false writes only the changed groups and clears
    // their flags. Empty when nothing is written.
    QJsonObject statusToJson(bool all);
    // The same status as compact JSON text appended to out (the bytes the
    // object above gives through JsonTextWriter), flags handled alike;
    // false, and nothing appended, when nothing is written.
    bool appendStatusText(bool all, QByteArray &out);
    // Front end: applies one device's status object and re-emits the
    // signals of what changed.
    void statusFromJson(const QJsonObject &status);

    // A motion or drive-data command ("device-move", "device-stop", ...) as
    // the handler reads it, after its fields were checked. Refused: a known
    // command whose required fields are missing, of another JSON type, not
    // finite or out of range; it must change nothing.
    struct MotionCommand
    {
        enum Kind {
            NotMotion,
            Refused,
            Move,
            UniversalTime,
            Stop,
            ControlledStop,
            Reset,
            BypassSoftLimits,
            EnableSoftLimits,
            Reference,
            ReceiveApc,
            ReceiveSettings,
            SendSettings,
            ReceiveParameter,
            SendParameter
        };
        Kind kind = NotMotion;
        QUuid driverUuid;     // Move
        double position = 0;  // Move, Reference
        double speed = 0;     // Move
        double accel = 0;     // Move
        double decel = 0;     // Move, ControlledStop
        double phase = 0;     // UniversalTime, cycles
        double amplitude = 0; // UniversalTime, unit
        double period = 0;    // UniversalTime, ms (> 0)
        int parameter = 0;    // ReceiveParameter, SendParameter
        int value = 0;        // SendParameter
    };
    static MotionCommand parseMotionCommand(const QString &command, const QJsonObject &data);

    QUuid uuid() const { return m_uuid; }
    bool isClientMode() const { return m_clientMode; }
    ShowSettings *showSettings() const { return m_showSettings; }
    // The container's motion gate, asked before any motion starts (move,
    // universal timer, the end of a move delay); null for a device built
    // without a container (then motion is always admitted). Any thread.
    MotionGate *motionGate() const { return m_motionGate; }

    // --- Motion half --------------------------------------------------------
    // What a move to `target` (unit) meets at the travel limits: empty when
    // the target lies within them (settings 4 and 8) or the drive reports
    // them bypassed; else "the target 20000 is beyond the up limit 16000;
    // the move ends at 16000" (or the down limit). Reads the settings: the
    // device's thread (the GUI thread of a mirror).
    QString softLimitNotice(double target) const;

    // The operations the command handler calls. Each takes remote last;
    // "device-" commands call them with remote false.
    void move(const QUuid &driverUuid, double position, double speed, double accel, double decel,
              double delaySeconds, bool remote, bool preload = false);
    // why: what the stop is, as the cues it interrupts report it ("stop
    // all"); empty: "<name> stopped".
    void stop(const QUuid &requester, bool remote, bool quiet = false, const QString &why = QString());
    void controlledStop(double decel, bool remote);
    void reference(double position, bool remote);
    void reset(bool remote);
    void setUniversalTimer(double phase, double amplitude, double period, bool remote);
    void receiveSettings(bool remote);
    void receiveApc(bool remote);
    void receiveParameter(int parameter, bool remote);
    void sendParameter(int parameter, int value, bool remote);
    void enableSoftLimits(bool remote);
    void bypassSoftLimits(bool remote);

    // Any thread.
    QUuid driverUuid() const;
    // Clears the driver when it is driver (a driver that is done with the
    // device gives it back); emits driverUuidChanged then. Back end.
    void releaseDriver(const QUuid &driver);
    // Stores the driver and emits driverUuidChanged when it differs.
    void setDriverUuid(const QUuid &uuid);
    // Whether the device belongs to this station's zones; true until the
    // zone computation says otherwise.
    bool isInZone() const { return m_inZone; }
    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);
    // Stops the drive link's thread.
    void stopDrivers();
    // Stops and deletes the drive link and simulator, then deletes the device
    // through its thread's event loop.
    void deleteDevice();
    // Stops and deletes the drive link and simulator (the destructor does it
    // first of all, so no link thread runs on while the device is torn down).
    void releaseDrivers();

    // Engine entry points (engine thread, under the engine mutex; also
    // callable from the device's thread). setEnginePeriod hands a changed
    // period to the drive link as its poll period; updateUniversalTime
    // advances a running universal-time motion to the universal ms count;
    // stepSimulation steps the simulator by ms whether or not the device is
    // simulated.
    void setEnginePeriod(int ms);
    void updateUniversalTime(qint64 universalMs);
    void stepSimulation(int ms);
    // The engine's form of stepSimulation: the simulator's new status waits
    // in the device until deliverSimulatorStatus, which the engine has the
    // device's thread run once per tick for all devices (one wake-up of
    // that thread per tick instead of one per device).
    void stepSimulationDeferred(int ms);

    // True when the position is within the show's cue-complete window of
    // the target of the last accepted move.
    bool checkOnTarget() const;
    // Motion state, any thread.
    double targetPosition() const;
    bool isUniversalActive() const;
    int moveDelay() const; // ms left before a delayed move, 0 for none
    int holdTime() const;  // ms left before an unrenewed streamed move stops, 0 for none
    int enginePeriod() const;
    // Whether motion goes to the simulator (the "simulation" setting as
    // last applied by applySimulationMode). Any thread.
    bool isSimulated() const;

    // The drivers of a back-end device (null on a mirror or when the
    // factory gave none). Device thread.
    MotionModbus *driveLink() const { return m_link; }
    MotionControl *simulator() const { return m_simulator; }

    // --- Drive status half --------------------------------------------------
    // Back end: pushes the settings to the simulator and switches between
    // drive link and simulator by the "simulation" setting.
    void applySimulationMode();
    // Writes the status log line of the present level (none for Info).
    void logStatusChange();

    // Live status. status() is safe from any thread (the engine reads it
    // every tick); the others belong to the device's thread.
    int status() const { return m_status; }
    double position() const { return m_position; }
    double speed() const { return m_speed; }
    double accel() const { return m_accel; }
    double weight() const { return m_weight; }
    double version() const { return m_version; }
    QString info() const { return m_info; }
    qint32 alarmWord() const { return m_alarmWord; }
    qint32 stateWord() const { return m_stateWord; }
    // Last drive parameter value read, and the diagnostics counters as the
    // drive reported them (units as the drive gives them). Device thread.
    int parameterValue() const { return m_parameterValue; }
    int runningTime() const { return m_runningTime; }
    int brake1Cycles() const { return m_brake1Cycles; }
    int brake2Cycles() const { return m_brake2Cycles; }
    int ptcResistance() const { return m_ptcResistance; }
    int watchdog() const { return m_watchdog; }
    int loadMicroAmps() const { return m_loadMicroAmps; }

    // The status text of an alarm and a state word: the words of the set
    // bits joined by " | ", alarm bits first; bit 31 of the state word
    // ("SIMULATION") only when simulator is set; "OK" when no bit has a word.
    static QString statusText(qint32 alarmWord, qint32 stateWord, bool simulator);
    // The level of a drive's words: Error, Active, Warning, Info or OK.
    static int driveLevel(qint32 alarmWord, qint32 stateWord);

    // --- Device editor: read-only status values the mirror receives ---
    // APC ids as the drive reported them. Device thread.
    int apcConfig() const { return m_apcConfig; }
    int apcController() const { return m_apcController; }
    int apcMachine() const { return m_apcMachine; }
    int apcSafety() const { return m_apcSafety; }
    // Diagnostics as the drive reported them (days in s since the epoch,
    // distance in the drive's revolutions). Device thread.
    int serialNumber() const { return m_serialNumber; }
    int lastMaintenanceDay() const { return m_lastMaintenanceDay; }
    int lastInspectionDay() const { return m_lastInspectionDay; }
    int travelledDistance() const { return m_travelledDistance; }
    int loadKg() const { return m_loadKg; }
    // The drive parameter of the last read answer and the number of
    // answers received. Device thread.
    int parameterNumber() const { return m_parameterNumber; }
    int parameterRequests() const { return m_parameterRequests; }
    // --- lookup by uuid (editors) ---
    // The first device of the list whose uuid equals uuid, else null (also
    // for the null uuid and an empty list).
    static Device *findByUuid(const QUuid &uuid, const QList<Device *> &devices);

public slots:
    // The two broadcasts of the settings, normally reached only through the
    // settings timer: normaliseLimits (back end), settingsChanged, then
    // "device-set-settings" as a server (local) or client (remote) command:
    // toJson(), except that a mirror's client command carries "uuid" and
    // only the settings its user changed since its last one (the show
    // server applies the keys present), so that it never sends back the
    // values another station changed meanwhile.
    void sendLocalSettings();
    void sendRemoteSettings();
    // Applies one "device-" command (see device_remote.cpp for the table).
    void processMessageFromRemote(const QString &command, const QJsonObject &dataObject);
    // Re-emits a drive link log line as the device's own.
    void processLog(const QString &from, const QString &to, const QString &data);
    // The drive link connected with this unit id and port: the port becomes
    // the device's port setting (broadcast as a server command).
    void linkConnectionChanged(uint address, uint port);
    // Back end: pushes the limits and move delays to the simulator.
    void sendSimulatorSettings();
    // The 50 ms move timer: delayed moves and the hold of streamed moves.
    void checkMoveTimers();
    // Sends the prepared move (movePosition, speed, accel, decel) to the
    // simulator or the drive link.
    void triggerMoveCommand();
    // Back end: applySimulationMode; nothing on a mirror.
    void updateSimulator();
    // The drive link lost or cannot reach the drive.
    void deviceIsOffline();
    // One status record of the drive link, as a copy.
    void modbusStatusUpdated(const MotionModbus::StatusData &current);
    // One published record of the simulator, as a copy.
    void simulationStatusUpdated(const MotionControl::Current &currentStatus);
    // Hands the simulator's latest record, if a new one is waiting, to
    // simulationStatusUpdated. Device thread.
    void deliverSimulatorStatus();

signals:
    void settingsChanged(Device *me);
    // At once, for each setting a setSetting call changed, before the
    // coalesced settingsChanged of the broadcast; device thread.
    void settingValueChanged(Device *me, int index);
    void statusUpdate(Device *me);
    void driverUuidChanged(Device *me);
    void parameterUpdate(Device *me);
    void apcUpdate(Device *me);
    void deviceDiagnosticUpdate(Device *me);
    void positionChanged(Device *me);
    void loadChanged(Device *me);
    // The alarm or the state word changed.
    void statusAlarmsUpdate(Device *me);
    // The position came within the cue-complete window of the target.
    void onTarget(Device *me);
    // The device went to Error, Warning or Offline.
    void error(Device *me);
    // A stop acted on the device (quick or controlled, by the operator or
    // its driver); why names it ("stop all", "Hoist 1 stopped"). Emitted
    // on the thread of the stop, before the receivers of onTarget and
    // error are disconnected.
    void stopped(Device *me, QString why);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    // The measurement lives only for the emit: connect directly and copy.
    void log(MeasurementLog *measurement);

private:
    // Settings stored as typed members; the 26 numeric settings live in
    // m_numbers at their own index (the other slots are unused).
    double &number(Setting index) { return m_numbers[index]; }
    double number(Setting index) const { return m_numbers[index]; }
    static bool isNumberSetting(int index);
    void restartSettingsTimer(bool remote);
    // edited: the setting indexes a mirror's client command carries.
    void sendSettingsCommand(bool remote, const QList<int> &edited = QList<int>());
    // One setting as its JSON value (port and library-id as doubles, the
    // bools as booleans, the unit as its key text).
    QJsonValue settingJson(int index) const;
    // Hands ip and port to the drive link after either changed.
    void updateLinkHost();
    // Hands the settings to the drive link, which writes them to the drive.
    void writeSettingsToLink(const QJsonObject &settings);

    // What a motion operation leaves to emit once the motion lock is
    // released.
    struct MotionEvents
    {
        QStringList logs; // data of lines from the device to "KX-NET"
        bool driverChanged = false;
        bool releaseWaiters = false; // disconnect the receivers of onTarget and error
        QString stopped;             // not empty: emit stopped with it first
    };
    // Motion steps; the caller holds m_motionMutex.
    void triggerMoveLocked(MotionEvents &events);
    void quickStopLocked(bool quiet, MotionEvents &events);
    void endMotionLocked();
    void emitMotionEvents(const MotionEvents &events);
    // Restarts the move timer's period where a delay was armed, so that the
    // countdown never runs out before the delay; from another thread through
    // a queued call (the timer belongs to the device's thread).
    void restartMoveCount();
    // The simulator's publisher (MotionControl::setPublisher); runs wherever the
    // simulator was called, always under m_motionMutex.
    void simulatorPublished(const MotionControl::Current &current);
    QString deviceName() const { return QStringLiteral("Device: ") + m_name; }
    void logFromNet(const QString &data);
    void endUniversalMotion();
    // Back end, on an Error level or the loss of the drive: a move still
    // waiting out its delay is dropped, so that nothing starts after the
    // fault without a new command.
    void dropDelayedMove();

    // Drive seam (device.cpp / device_motion.cpp).
    static DriverFactory &driverFactory();
    static Drivers createDefaultDrivers(Device *device);
    void attachDrivers(const Drivers &drivers);

    // Command handler pieces (device_remote.cpp).
    bool applySettingsCommand(const QJsonObject &data);
    bool applyParameterRead(const QJsonObject &data);
    bool applyApcRead(const QJsonObject &data);
    bool applyInternalDiagnostics(const QJsonObject &data);
    void runMotionCommand(const MotionCommand &command);
    void connectChangeFlags();

    // --- identity (fixed) ---
    QUuid m_uuid;
    const bool m_clientMode;
    ShowSettings *const m_showSettings; // not owned
    MotionGate *const m_motionGate;     // the container's, not owned; may be null

    // --- settings ---
    QString m_name;
    QString m_type;
    QString m_ip;
    int m_port = 0;
    double m_numbers[SettingCount] = {};
    bool m_simulation = false;
    bool m_mediaOutput = false;
    int m_libraryId = 0;
    int m_unit = 1;                               // Utils::MotionUnit
    QTimer *m_settingsTimer = nullptr;            // single shot, child
    QMetaObject::Connection m_settingsConnection; // timeout -> the broadcast chosen last
    PendingEdits m_pendingEdits;                  // user edits not yet sent (mirror only)

    // --- live status (written by the drive status half on the back end,
    // by statusFromJson on the front end) ---
    double m_position = 0;
    double m_speed = 0;
    double m_accel = 0;
    double m_weight = 0;                   // kg
    double m_version = 0;                  // reported by the drive
    QString m_info = QStringLiteral("--"); // status text
    std::atomic_int m_status{4};           // Utils::StatusLevel, Offline; read by the engine
    // Last words of the drive (or the simulator's word with bit 31), kept to
    // detect changes; both all ones while offline.
    qint32 m_rawPosition = 0;
    qint32 m_rawSpeed = 0;
    qint32 m_rawLoad = 0;
    qint32 m_rawVersion = 0;
    qint32 m_stateWord = 0;
    qint32 m_alarmWord = 0;

    // --- driver, parameter, APC, diagnostics ---
    QUuid m_driverUuid;
    int m_parameterNumber = 0;
    int m_parameterValue = 0;
    int m_parameterRequests = 0; // answers received
    int m_apcConfig = 0;
    int m_apcController = 0;
    int m_apcMachine = 0;
    int m_apcSafety = 0;
    int m_serialNumber = 0;
    int m_runningTime = 0;
    int m_brake1Cycles = 0;
    int m_brake2Cycles = 0;
    int m_lastMaintenanceDay = 0; // s since the epoch
    int m_watchdog = 0;
    int m_travelledDistance = 0;
    int m_ptcResistance = 0;
    int m_loadMicroAmps = 0;
    int m_loadKg = 0;
    int m_lastInspectionDay = 0; // s since the epoch

    // Change flags of the status groups; set on the back end by the group's
    // signal, cleared by statusToJson(false).
    bool m_statusChanged = false;
    bool m_driverChanged = false;
    bool m_parameterChanged = false;
    bool m_apcChanged = false;
    bool m_diagnosticsChanged = false;

    // JSON strings (quotes included) of the status values that rarely
    // change, kept for appendStatusText (show thread) and written anew only
    // when their value differs from the one they were written for.
    struct StatusTextCache
    {
        QUuid uuid;
        QByteArray uuidText;
        QString info;
        QByteArray infoText;
        int level = -1;
        QByteArray levelText;
    };
    StatusTextCache m_statusText;

    // --- motion (back end) ---
    bool m_inZone = true;
    MotionModbus *m_link = nullptr;       // owned child, back end only
    MotionControl *m_simulator = nullptr; // owned child, back end only
    QTimer *m_moveTimer = nullptr;        // 50 ms, child, back end only

    // Guarded by m_motionMutex (see the class comment); m_driverUuid above
    // too, and every call into m_simulator.
    mutable PriorityMutex m_motionMutex;
    int m_enginePeriod = 20; // ms
    bool m_appliedSimulation = false;
    double m_movePosition = 0; // the move triggerMoveCommand sends next
    double m_moveSpeed = 0;
    double m_moveAccel = 0;
    double m_moveDecel = 0;
    bool m_silentMove = false; // the next triggered move writes no log line
    bool m_timedMove = false;  // the next triggered move is a streamed set point
    // Of the last accepted move: written under m_motionMutex, read by
    // targetPosition() from any thread without it (one value, no lock).
    std::atomic<double> m_targetPosition{0};
    int m_moveDelay = 0;              // ms left; 0 = none
    bool m_moveDelayCounting = false; // the timer's period starts at or after the arming
    int m_holdTime = 0;               // ms left; 0 = none
    bool m_universalActive = false;
    double m_universalPhase = 0;     // cycles
    double m_universalAmplitude = 0; // unit
    double m_universalPeriod = 0;    // ms, > 0 while active
    double m_universalOffset = 0;    // centre, from the last accepted move
    double m_universalSpeed = 0;
    double m_universalAccel = 0;
    double m_universalDecel = 0;
    // The simulator's latest record, waiting for deliverSimulatorStatus.
    SimulatorMailbox m_simulatorMailbox;
};
