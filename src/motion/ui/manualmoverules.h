#pragma once

#include <QString>

class Axis;
class Device;
class Group;
class Items;
class QLineEdit;
class QObject;

#include "manualmovemode.h"

// The rules the status tables share for manual moves: reading the typed
// numbers, the manual values of an object and the target of a mode.
//
// Thread: GUI thread only (fields and the prompt).
class ManualMoveRules
{
public:
    // The field's text as a finite number (C-locale forms). Otherwise the
    // message "Field <fieldName> is not a number" through the prompt, and
    // false. A null field reads as empty, which is not a number.
    static bool readNumber(QObject *parent, QLineEdit *edit, double &out, const QString &fieldName);

    // Validation of the three fields: every non-empty one must be a number
    // (speed, accel, decel in that order; the first failure ends it).
    static bool validate(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit);

    // Speed, accel and decel of an object: the typed numbers when
    // useTypedValues is set and the field is not empty, else the object's
    // own manual settings. False when a typed number does not read.
    static bool values(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                       bool useTypedValues, const Axis *axis, double &speed, double &accel, double &decel);
    static bool values(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                       bool useTypedValues, const Device *device, double &speed, double &accel,
                       double &decel);

    // The target of a mode (Align is not one of them: the link table gives
    // its own) from the current position, the travel limits and the value;
    // false when the mode's condition does not hold or the target is not a
    // finite number.
    static bool target(int mode, double current, double maxPosition, double minPosition, double value,
                       double &target);

    // What the jog targets of a group do with a figure beyond the int
    // range: refuse the move (the group table), or saturate to the range
    // with a figure that is not a number reading as 0 (the tile panel).
    enum class OutOfRange { Refuse, Saturate };

    // Block jog of a group: the next block boundary above (JogUp) or below
    // (JogDown) the group position, with 2 units of dead band, as a whole
    // number. False when the group is not in block mode (or its block is
    // not positive), the mode is not a jog, or (Refuse) the figures are out
    // of the integer range.
    static bool blockTarget(int mode, const Group *group, double &target,
                            OutOfRange range = OutOfRange::Refuse);
    // Jog of a group member outside block mode: the member's own upper
    // (JogUp) or lower (JogDown) travel limit truncated to a whole number.
    // False when the mode is not a jog or (Refuse) the limit is out of the
    // integer range.
    static bool memberJogTarget(int mode, const Device *device, OutOfRange range, double &target);
    // Whether a jog target lies in the jog's direction from the position
    // (or at it).
    static bool jogHolds(int mode, double target, double position);

    // One device's manual move (remote): its manual values, the target of
    // the mode (or the given fixed target when it is finite) and, when the
    // condition holds, Device::move with a null driver. Returns the notice of
    // a step or move sent towards a target beyond a travel limit ("Hoist 3:
    // the target 20000 is beyond the up limit 16000; the move ends at
    // 16000", Device::softLimitNotice), else empty; a jog targets the limit.
    static QString moveDevice(QObject *parent, Device *device, int mode, bool useTypedValues,
                              QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, double value);
    static void moveDeviceTo(QObject *parent, Device *device, double target, bool useTypedValues,
                             QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit);
    // The stop on a jog release for the device tables: every device of the
    // show a controlled stop with its deceleration; when a field does not
    // read, a quick stop of every device instead.
    static void controlledStopAllDevices(QObject *parent, Items *items, bool useTypedValues,
                                         QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit);
    static void stopAllDevices(Items *items);
};
