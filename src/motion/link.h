#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QUuid>

#include "motion/statusobjectcache.h"

class Device;
class PID;

// Ties a construct to the device that moves it: an anchor point fixed in the
// frame of the parent construct and an end point fixed in the construct's
// own frame. A wire link requires its device at offset − |anchor − end|; a
// direct link makes the device follow one coordinate of the construct
// (value − offset). On the back end the engine updates it every tick: a PID
// toward the required position, a supervised mean difference and the device
// moves under the construct's uuid as driver. A front-end mirror only holds
// what the status deltas carry.
//
// Units: mm for positions, cdeg for pitch, tilt and rotate; a direct link's
// offset and required position are in the unit of the followed coordinate.
//
// Threads. The link lives in its construct's thread (device slots, JSON,
// geometry set by the construct's pose updates). The engine thread calls
// setParentPose, setChildPose, setDirectValue and update under the engine
// mutex. Everything both touch (geometry, poses, the device pointer, the
// device settings the update uses, the PID, the flags word, the status
// values and change markers, the tracking state) is guarded by m_mutex, a
// leaf lock except for the device's own motion lock, which the update takes
// under it when it commands the device. Signals are emitted after m_mutex is
// released. A device is unbound (setMotionDevice(nullptr)) before it is
// deleted; unbinding waits for a running update.
//
// Split by concern: link.cpp (model, geometry, JSON) and link_update.cpp
// (device binding, flags, the tick update).
class Link final : public QObject
{
    Q_OBJECT
public:
    enum LinkType {
        WireLink = 0,
        DirectX,
        DirectY,
        DirectZ,
        DirectPitch,
        DirectTilt,
        DirectRotate,
        DirectCircuit
    };
    enum Parameter {
        ParentLocationX = 0,
        ParentLocationY,
        ParentLocationZ,
        ChildLocationX,
        ChildLocationY,
        ChildLocationZ,
        Offset,
        ParameterCount
    };
    enum Flag {
        MaxDiffReached = 0x1,
        MaxSpeedReached = 0x2,
        MaxAccelReached = 0x4,
        MaxDecelReached = 0x8,
        DeviceError = 0x10,
        DeviceWarning = 0x10000,
        DeviceActive = 0x1000000,
        DeviceMsg = 0x10000000
    };
    static constexpr int LimitBits = 0xF;
    static constexpr int DeviceBits = DeviceError | DeviceWarning | DeviceActive | DeviceMsg;
    static constexpr int SampleWindow = 26;
    // Six values: x, y, z (mm), pitch, tilt, rotate (cdeg).
    struct Pose
    {
        double x = 0, y = 0, z = 0, pitch = 0, tilt = 0, rotate = 0;
    };
    struct Point
    {
        double x = 0, y = 0, z = 0;
    };

    Link(QObject *construct, const QUuid &constructUuid, bool clientMode, const QString &uuidText,
         Device *motionDevice, double parentLocationX, double parentLocationY, double parentLocationZ,
         double childLocationX, double childLocationY, double childLocationZ, double offset, int linkType);
    ~Link() override;

    // Null unless the seven geometry keys are numbers and "directMotion" is
    // a string; a non-finite number is refused with a message.
    static Link *fromJson(const QJsonObject &json, QList<Device *> *devices, bool clientMode,
                          QObject *construct, const QUuid &constructUuid);
    // withoutIds: no "link_uuid" and no "motion_uuid" (the form a copy uses).
    QJsonObject toJson(bool withoutIds) const;

    static QString typeToText(int type);
    static QString typeToLabel(int type);
    static int typeFromText(const QString &text);
    static int typeFromIndex(int index);
    // "parentLocationX" ... "offset"; "" for any other index.
    static QString parameterName(int index);
    // Status level and text of a flags word (the mirror's view).
    static int levelOfFlags(int flags);
    static QString textOfFlags(int flags);
    // Pose applied to a local point: pitch first, then tilt, then rotate,
    // then the translation.
    static Point transformPoint(const Pose &pose, const Point &local);

    // --- identity and geometry -------------------------------------------------
    QUuid uuid() const { return m_uuid; }
    QUuid constructUuid() const { return m_constructUuid; }
    QObject *construct() const { return m_construct; }
    bool isClientMode() const { return m_clientMode; }
    int linkType() const;
    void setLinkType(int type);
    double parameter(int index) const;
    // Non-finite values are refused with a message.
    void setParameter(int index, double value);
    void setParentPose(const Pose &pose);
    void setChildPose(const Pose &pose);
    void setDirectValue(double value);
    double requiredPosition() const;
    // Anchor x, y, z, then end x, y, z.
    QList<double> points() const;

    // --- device and tracking ----------------------------------------------------
    Device *motionDevice() const;
    // Rebinds the link (null unbinds); the next update starts afresh from the
    // required position.
    void setMotionDevice(Device *device);
    void setConstructMoving(bool moving);
    bool isTrackingLatched() const;
    // One tick of tracking (engine thread, period in ms).
    void update(qint64 period);
    // Clears the limit bits; resets the device when it is in Error or driven.
    void resetDevice();
    void setStatusValues(double length, double linkSpeed, double linkAccel, double difference,
                         double percentDifference);
    // The dead-band creep speed for a difference (unit/s); see link_update.cpp.
    static double creepSpeed(double difference, double maxSpeed);

    // --- status -----------------------------------------------------------------
    int flags() const;
    double length() const;
    double linkSpeed() const;
    double linkAccel() const;
    double difference() const;
    double percentDifference() const;
    int sampleCount() const;
    // Mirror only (0 and "" on the back end).
    int statusLevel() const;
    QString statusText() const;
    // The PID, for inspection; call its operations only through the link.
    const PID *pid() const { return m_pid; }
    QJsonObject statusToJson(bool all);
    bool statusFromJson(const QJsonObject &json);

signals:
    void statusChanged(Link *link);
    void linkFlagsChanged();
    void anchorPointChanged();
    void endPointChanged();
    // Automatic stops and tracking ends (the construct relays them).
    void log(QString from, QString to, QString data);

public slots:
    void motionSettingsChanged(Device *device);
    void statusUpdate(Device *device);

private slots:
    void driverUuidChanged(Device *device);

private:
    // What update and the device slots leave to emit after the lock.
    struct Events
    {
        bool flagsChanged = false;
        bool statusChanged = false;
        bool anchorChanged = false;
        bool endChanged = false;
        QString logLine;
    };
    // The device settings the update reads, taken on the link's thread.
    struct DeviceSettings
    {
        double maxPosition = 0;
        double maxSpeed = 0;
        double maxAccel = 0;
        double minPosition = 0;
        double deadmanDecel = 0;
        bool simulated = false;
        double staticWindow = 0;
        double dynamicWindow = 0;
    };
    // The parent pose (anchor point) or the child pose (end point).
    void setPose(const Pose &pose, bool parent);
    double requiredLocked() const;
    void updatePointsLocked(bool anchor, bool end, Events &events);
    void setStatusValuesLocked(double length, double linkSpeed, double linkAccel, double difference,
                               double percentDifference, Events &events);
    void setFlagsLocked(int flags, Events &events);
    void emitEvents(const Events &events);
    void markChanges(const Events &events);

    const QUuid m_constructUuid;
    const bool m_clientMode;
    QObject *const m_construct;
    QUuid m_uuid;
    PID *m_pid = nullptr; // child

    mutable QRecursiveMutex m_mutex;
    // --- guarded by m_mutex ---
    double m_parameters[ParameterCount] = {};
    int m_linkType = WireLink;
    Device *m_device = nullptr; // not owned
    DeviceSettings m_deviceSettings;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_settingsConnection;
    QMetaObject::Connection m_driverConnection;
    bool m_constructMoving = false;
    bool m_trackingLatched = false;
    bool m_primed = false;    // the first update after (re)binding has run
    bool m_hasDriven = false; // a tracking or final move went to the device
    bool m_maxDiffStopLogged = false;
    bool m_waitingForRest = false; // taken over by another driver: no latch before rest
    double m_directValue = 0;
    Point m_anchor;
    Point m_end;
    Pose m_parentPose;
    Pose m_childPose;
    QList<double> m_samples; // at most SampleWindow
    int m_flags = 0;
    double m_length = 0;
    double m_linkSpeed = 0;
    double m_linkAccel = 0;
    double m_percentDifference = 0;
    double m_difference = 0;
    int m_statusLevel = 0;
    QString m_statusText;
    // Change markers (back end), cleared by a delta.
    bool m_valuesChanged = false;
    bool m_flagsChanged = false;
    bool m_endChanged = false;
    bool m_anchorChanged = false;
    StatusObjectCache m_statusJson; // the last status object
};
