/*
 * Turns manual move requests into device commands. Speed, accel and decel come from the typed
 * fields or, failing that, from the object's settings; a target is worked out from the mode, and
 * the move is sent only if both steps succeed. A false result means there is nothing to send, and
 * the output values must then be ignored, since some may already be written. Nothing is stored
 * between calls. The two stop functions at the end act on all devices of the show, and the
 * controlled one falls back to the plain stop when a field cannot be read.
 */
#include "manualmoverules.h"

#include "core/prompt.h"
#include "motion/axis.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {
// Truncation toward zero to an int. Refuse: false for a number an int
// does not hold (or not finite); Saturate: clamped to the int range, 0 for
// not-a-number.
bool manualMoveToInt(double value, ManualMoveRules::OutOfRange range, int &out)
{
    // Not-a-number is tested first because it fails both range comparisons and would reach the
    // cast. The cast itself is only defined for values an int can hold, hence the clamping before
    // it.
    if (range == ManualMoveRules::OutOfRange::Saturate) {
        if (std::isnan(value))
            out = 0;
        else if (value >= double(std::numeric_limits<int>::max()))
            out = std::numeric_limits<int>::max();
        else if (value <= double(std::numeric_limits<int>::min()))
            out = std::numeric_limits<int>::min();
        else
            out = int(value);
        return true;
    }
    // The cut is at 2.0e9, a little below the int maximum of 2147483647, so 2.1e9 is refused
    // although it would fit. On refusal out keeps its old value.
    if (!std::isfinite(value) || std::fabs(value) >= 2.0e9)
        return false;
    out = int(value);
    return true;
}

bool manualMoveTyped(QObject *parent, QLineEdit *edit, bool useTypedValues, double setting, double &out,
                     const QString &fieldName)
{
    // An empty or absent field is not an error: the setting is used instead. Only text that is
    // present and unreadable makes this fail, after a message to the operator.
    if (useTypedValues && edit && !edit->text().isEmpty())
        return ManualMoveRules::readNumber(parent, edit, out, fieldName);
    out = setting;
    return true;
}
} // namespace

bool ManualMoveRules::readNumber(QObject *parent, QLineEdit *edit, double &out, const QString &fieldName)
{
    bool ok = false;
    // A null edit leaves ok false and is reported like bad text. The conversion uses the C locale,
    // so "1.5" is read and "1,5" is refused; "inf" and "nan" do convert, which is why finiteness
    // is tested as well.
    const double value = edit ? edit->text().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value)) {
        Prompt::instance()->message(parent, Prompt::Icon::None, QString(),
                                    QStringLiteral("Field ") + fieldName +
                                        QStringLiteral(" is not a number"));
        return false;
    }
    out = value;
    return true;
}

// Checks the fields without using their values. Absent and empty fields pass, and the first bad
// one ends the check, so the operator sees one message at most.
bool ManualMoveRules::validate(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit,
                               QLineEdit *decelEdit)
{
    const struct
    {
        QLineEdit *edit;
        const char *name;
    } fields[] = {{speedEdit, "manual speed"}, {accelEdit, "manual accel"}, {decelEdit, "manual decel"}};
    for (const auto &field : fields) {
        double value = 0;
        if (field.edit && !field.edit->text().isEmpty() &&
            !readNumber(parent, field.edit, value, QString::fromLatin1(field.name)))
            return false;
    }
    return true;
}

bool ManualMoveRules::values(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit,
                             QLineEdit *decelEdit, bool useTypedValues, const Axis *axis, double &speed,
                             double &accel, double &decel)
{
    // The chain stops at the first unreadable field, so only one message appears and the later
    // outputs stay unset. The axis must not be null.
    return manualMoveTyped(parent, speedEdit, useTypedValues, axis->getSetting(12).toDouble(), speed,
                           QStringLiteral("manual speed")) &&
           manualMoveTyped(parent, accelEdit, useTypedValues, axis->getSetting(13).toDouble(), accel,
                           QStringLiteral("manual accel")) &&
           manualMoveTyped(parent, decelEdit, useTypedValues, axis->getSetting(14).toDouble(), decel,
                           QStringLiteral("manual decel"));
}

// Same rule as for an axis, with the device's own settings as the fallback.
bool ManualMoveRules::values(QObject *parent, QLineEdit *speedEdit, QLineEdit *accelEdit,
                             QLineEdit *decelEdit, bool useTypedValues, const Device *device, double &speed,
                             double &accel, double &decel)
{
    return manualMoveTyped(parent, speedEdit, useTypedValues, device->getSetting(15).toDouble(), speed,
                           QStringLiteral("manual speed")) &&
           manualMoveTyped(parent, accelEdit, useTypedValues, device->getSetting(16).toDouble(), accel,
                           QStringLiteral("manual accel")) &&
           manualMoveTyped(parent, decelEdit, useTypedValues, device->getSetting(17).toDouble(), decel,
                           QStringLiteral("manual decel"));
}

// Jogs are refused when the position is already past the limit, and steps when the value is
// negative, as that would reverse their direction: from 100, StepDown by 30 gives 70, by -30
// nothing. Steps and MoveTo are not clamped to the travel limits here. An unknown mode returns
// false and leaves target as it was.
bool ManualMoveRules::target(int mode, double current, double maxPosition, double minPosition, double value,
                             double &target)
{
    bool holds = false;
    switch (mode) {
    case JogUp:
        holds = maxPosition >= current;
        target = maxPosition;
        break;
    case JogDown:
        holds = current >= minPosition;
        target = minPosition;
        break;
    case StepUp:
        holds = value >= 0;
        target = current + value;
        break;
    case StepDown:
        holds = value >= 0;
        target = current - value;
        break;
    case MoveTo:
        holds = true;
        target = value;
        break;
    default:
        break;
    }
    // Also refuses a sum that overflowed to infinity or a limit that is not a number.
    return holds && std::isfinite(target);
}

bool ManualMoveRules::blockTarget(int mode, const Group *group, double &target, OutOfRange range)
{
    const double block = group->blockValue();
    // Written as a negated comparison so that a not-a-number block is refused too; a zero block
    // would divide by zero below.
    if (!group->isBlockActive() || !(block > 0) || (mode != JogUp && mode != JogDown))
        return false;
    const double position = group->position();
    const double offset = group->blockOffset();
    int k = 0;
    int m = 0;
    int result = 0;
    if (mode == JogUp) {
        // The 2 added to the position skips a boundary that is practically reached: with block 100
        // and offset 0, position 150 gives k = 1 and target 200, while 199 gives k = 2 and target
        // 300. Each stage is cut to a whole number: block 33.5 at position 110 gives k = 3, m =
        // 100 and target 133.
        if (!manualMoveToInt(std::floor((position + 2 - offset) / block), range, k) ||
            !manualMoveToInt(k * block, range, m) || !manualMoveToInt(m + block + offset, range, result))
            return false;
    } else {
        // Mirror image of the upward case: with block 100 and offset 0, position 150 gives k = 2
        // and target 100, while 101 gives k = 1 and target 0.
        if (!manualMoveToInt(std::ceil((position - 2 - offset) / block), range, k) ||
            !manualMoveToInt(k * block, range, m) || !manualMoveToInt(m - block + offset, range, result))
            return false;
    }
    target = result;
    return true;
}

bool ManualMoveRules::memberJogTarget(int mode, const Device *device, OutOfRange range, double &target)
{
    if (mode != JogUp && mode != JogDown)
        return false;
    int whole = 0;
    // Settings 4 and 8 are the same upper and lower limits that moveDevice uses, here cut to whole
    // numbers: 2500.9 becomes 2500.
    if (!manualMoveToInt(device->getSetting(mode == JogUp ? 4 : 8).toDouble(), range, whole))
        return false;
    target = whole;
    return true;
}

// Tells whether the target still lies in the jog's direction; being exactly on it counts as yes.
// Any mode other than JogUp is treated as downward, so callers should pass a jog mode.
bool ManualMoveRules::jogHolds(int mode, double target, double position)
{
    return mode == JogUp ? target >= position : position >= target;
}

// Sends the move and returns a soft-limit notice prefixed with setting 0 of the device. An empty
// result does not tell whether a move was sent: it is returned for a refused move and for one
// without a notice.
QString ManualMoveRules::moveDevice(QObject *parent, Device *device, int mode, bool useTypedValues,
                                    QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                                    double value)
{
    double speed = 0;
    double accel = 0;
    double decel = 0;
    if (!device ||
        !values(parent, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed, accel, decel))
        return QString();
    double goal = 0;
    if (!target(mode, device->position(), device->getSetting(4).toDouble(), device->getSetting(8).toDouble(),
                value, goal))
        return QString();
    device->move(QUuid(), goal, speed, accel, decel, 0, true, false);
    // The notice is asked for after the move has gone out, so it informs and does not hold the
    // move back. Jogs skip it, since their goal is the travel limit itself.
    const QString notice = mode == JogUp || mode == JogDown ? QString() : device->softLimitNotice(goal);
    return notice.isEmpty() ? notice : device->getSetting(0).toString() + QStringLiteral(": ") + notice;
}

void ManualMoveRules::moveDeviceTo(QObject *parent, Device *device, double goal, bool useTypedValues,
                                   QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit)
{
    double speed = 0;
    double accel = 0;
    double decel = 0;
    // A null device or a goal that is not finite ends the call before the fields are read, so no
    // message appears. The goal is not compared with position or limits here.
    if (!device || !std::isfinite(goal) ||
        !values(parent, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed, accel, decel))
        return;
    device->move(QUuid(), goal, speed, accel, decel, 0, true, false);
}

void ManualMoveRules::controlledStopAllDevices(QObject *parent, Items *items, bool useTypedValues,
                                               QLineEdit *speedEdit, QLineEdit *accelEdit,
                                               QLineEdit *decelEdit)
{
    if (!items)
        return;
    // Checking once up front avoids a message per device for the same bad field. The fields are
    // checked even when useTypedValues is false, and a bad one still stops all devices, with the
    // plain stop.
    if (!validate(parent, speedEdit, accelEdit, decelEdit)) {
        stopAllDevices(items);
        return;
    }
    // Iterates over a copy, so a change to the container's list during the loop does not disturb
    // it.
    const QList<Device *> devices = *items->devices();
    for (Device *device : devices) {
        double speed = 0;
        double accel = 0;
        double decel = 0;
        // Read per device because an empty field falls back to that device's own decel. If reading
        // fails after all, the device still gets the plain stop.
        if (values(parent, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed, accel, decel))
            device->controlledStop(decel, true);
        else
            device->stop(QUuid(), true, false);
    }
}

void ManualMoveRules::stopAllDevices(Items *items)
{
    if (!items)
        return;
    const QList<Device *> devices = *items->devices();
    for (Device *device : devices)
        device->stop(QUuid(), true, false);
}
