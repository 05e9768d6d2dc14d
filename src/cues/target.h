#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

class Axis;
class Construct;
class Device;
class IO;
class Items;

// One thing a cue moves or switches: a device, one axis of a construct, or
// one digital output of an IO device, with the values the cue applies to it.
// Owned (Qt parent) by its cue; the object pointer is not owned, and the cue
// containers clear every target on an object before the items container
// lets the object go. Changes are made through the owning cue, which reports
// them. Lives in the thread of its show document.
class Target final : public QObject
{
    Q_OBJECT
public:
    enum TargetType { NotSet = 0, DeviceTarget = 1, ConstructTarget = 2, IoTarget = 3 };
    // Indexes of the nine double fields; the JSON keys are parameterName().
    enum Parameter {
        Position = 0, // mm or cdeg
        Speed,        // unit/s
        Accel,        // unit/s²
        Decel,        // unit/s²
        Delay,        // s
        Phase,        // hundredths of a period
        Amplitude,    // unit
        Period,       // ms
        PulseTimer,   // handed to the IO output
        ParameterCount
    };

    // Device target. A negative speed, accel or decel takes the device's
    // manual value; a negative delay, phase, amplitude or period becomes 0.
    Target(QObject *parent, Device *device, double position, double speed, double accel, double decel,
           double delay, double phase, double amplitude, double period);
    // Construct-axis target, with the same rules on the axis's manual values.
    Target(QObject *parent, Construct *construct, int axisType, double position, double speed, double accel,
           double decel, double delay, double phase, double amplitude, double period);
    // IO output target; the values are stored as given.
    Target(QObject *parent, IO *io, const QUuid &output, int triggerMode, double pulseTimer, double delay);

    // The field of that Parameter index; 0 for any other index.
    double parameter(int index) const;
    // Stores the value unchanged; any other index is ignored.
    void setParameter(int index, double value);
    int triggerMode() const { return m_triggerMode; }
    void setTriggerMode(int mode) { m_triggerMode = mode; }
    int type() const { return m_type; }
    int axis() const { return m_axis; }
    QUuid output() const { return m_output; }
    bool isDevice() const { return m_type == DeviceTarget; }
    bool isConstruct() const { return m_type == ConstructTarget; }
    bool isIo() const { return m_type == IoTarget; }
    QObject *motionObject() const { return m_object; }
    // The same pointer typed; check the type first.
    Device *device() const;
    Construct *construct() const;
    IO *io() const;
    // The construct's axis of the target's type (construct targets only).
    Axis *axisObject() const;
    // The uuid of the device, construct or IO device; null for notset.
    QUuid objectUuid() const;

    // "device", "construct", "io"; "notset" for any other value.
    static QString typeToText(int type);
    // The value of one of those texts (case-sensitive); 0 for any other.
    static int typeFromText(const QString &text);
    // "position" ... "pulse-timer"; empty for any other index.
    static QString parameterName(int index);
    // The index of a name among the first count names; -1 when absent.
    static int parameterFromName(const QString &name, int count = ParameterCount);

    QJsonObject toJson() const;
    // A new target owned by parent, or null when a key is missing or
    // mistyped, the type is unknown, or the object or axis names nothing.
    static Target *fromJson(const QJsonObject &json, Items *items, QObject *parent);

private:
    void setMotion(double speed, double accel, double decel, double delay, double phase, double amplitude,
                   double period, double manualSpeed, double manualAccel, double manualDecel);

    double m_values[ParameterCount] = {};
    int m_triggerMode = 5;       // IO::DigitalOutputMode, 5 not-used
    QObject *m_object = nullptr; // not owned
    int m_axis = -1;
    int m_type = NotSet;
    QUuid m_output;
};
