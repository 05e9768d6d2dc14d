// Manual-control operations of the construct table: every call sends a
// command (remote true); the rows change when the echo arrives.
#include "constructtable.h"

#include "manualmoverules.h"
#include "statustablecells.h"

#include "core/utils.h"
#include "motion/device.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"

#include <QItemSelectionModel>

namespace {
// The axis a construct-table cell shows, or null (not an axis column).
Axis *constructTableAxisOf(Construct *construct, int column)
{
    // Columns 1 to 7 map to axis types 0 to 6, so column 3 gives type 2. A null construct is
    // accepted, so callers can pass constructAtRow's result unchecked.
    if (!construct || column < 1 || column > 7)
        return nullptr;
    return construct->findAxis(column - 1);
}
} // namespace

bool ConstructTable::manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                                  bool useTypedValues, Axis *axis, double &speed, double &accel,
                                  double &decel)
{
    // A null axis asks just whether the typed texts are valid and leaves speed, accel and decel as
    // they were; with an axis the three are passed on to be filled in for it.
    if (!axis)
        return ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit);
    return ManualMoveRules::values(this, speedEdit, accelEdit, decelEdit, useTypedValues, axis, speed, accel,
                                   decel);
}

void ConstructTable::manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                                QLineEdit *decelEdit, double value)
{
    double speed = 0;
    double accel = 0;
    double decel = 0;
    // Checks the texts once before the loop, so a bad entry stops the whole operation before any
    // move is sent.
    if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, nullptr, speed, accel, decel))
        return;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (index.row() < 0)
            continue;
        Construct *construct = constructAtRow(index.row());
        Axis *axis = constructTableAxisOf(construct, index.column());
        if (!axis) {
            // A cell such as Name or Status has no axis, so the hint names the axis cells to
            // select. A row without a construct gives no notice.
            if (construct)
                emit notice(axisCellHint(construct));
            continue;
        }
        // Fetched anew per axis, because the axis is an input to the values; a failure skips this
        // axis and the loop goes on.
        if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, axis, speed, accel, decel))
            continue;
        const QString refusal = moveRefusal(construct, axis);
        if (!refusal.isEmpty()) {
            emit notice(refusal);
            continue;
        }
        double target = 0;
        const double max = axis->getSetting(1).toDouble();
        const double min = axis->getSetting(5).toDouble();
        // The target is worked out from the position without offset, with setting 5 as lower and
        // setting 1 as upper limit. On false no move is sent and the notice gives both limits.
        // There, arg() applies to the literal alone, so a construct name containing %1 stays
        // intact.
        if (ManualMoveRules::target(mode, axis->positionWithoutOffset(), max, min, value, target))
            axis->move(target, speed, accel, decel, 0, true, false);
        else
            emit notice(axisName(construct, axis) +
                        QStringLiteral(" does not move: no room for this move within its limits (%1 to %2)")
                            .arg(StatusTableCells::groupNumber(min), StatusTableCells::groupNumber(max)));
    }
}

QString ConstructTable::axisName(const Construct *construct, const Axis *axis)
{
    return construct->getSetting(0).toString() + QLatin1Char(' ') + axis->typeText().toUpper();
}

QString ConstructTable::axisCellHint(const Construct *construct)
{
    QStringList axes;
    for (const Axis *axis : construct->axes()) {
        // Inactive axes are left out, since moveRefusal would refuse them as well. With X and Z
        // active the hint ends in "(X, Z)".
        if (axis->getSetting(0).toBool())
            axes << axis->typeText().toUpper();
    }
    const QString name = construct->getSetting(0).toString();
    if (axes.isEmpty())
        return name + QStringLiteral(" does not move: none of its axes is active");
    return name + QStringLiteral(" does not move: select the cell of the axis to move (") +
           axes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ConstructTable::moveRefusal(const Construct *construct, const Axis *axis) const
{
    // The tests run in order and the first match gives the text: inactive axis, then construct
    // status, then foreign driver. manualMove takes an empty string as permission to go on.
    const QString name = axisName(construct, axis);
    if (!axis->getSetting(0).toBool())
        return name + QStringLiteral(" does not move: the axis is not active");
    // The back end drops the move of an axis whose construct is in Error,
    // Warning or Offline.
    const int level = construct->statusLevel();
    if (level == Utils::StatusError || level == Utils::StatusWarning || level == Utils::StatusOffline)
        return name + QStringLiteral(" does not move: ") + construct->getSetting(0).toString() +
               QStringLiteral(" is ") + construct->statusText();
    const Device *drive = axis->directDrive();
    // Refuses when a driver is set and it is not this construct. A drive without a driver, or one
    // this construct already drives, passes.
    if (drive && !drive->driverUuid().isNull() && drive->driverUuid() != construct->uuid()) {
        QString driver = StatusTableCells::driverName(items, drive);
        if (driver.isEmpty())
            driver = QStringLiteral("another driver");
        return name + QStringLiteral(" does not move: ") + drive->getSetting(Device::Name).toString() +
               QStringLiteral(" is controlled by ") + driver;
    }
    return QString();
}

void ConstructTable::controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                                       QLineEdit *decelEdit)
{
    if (!items)
        return;
    double speed = 0;
    double accel = 0;
    double decel = 0;
    // A stop must not fail on a bad typed text: when the check fails, all axes get the plain stop
    // instead.
    if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, nullptr, speed, accel, decel)) {
        stopAllAxes();
        return;
    }
    const QList<Construct *> constructs = *items->constructs();
    for (Construct *construct : constructs) {
        for (int type = 0; type < 7; ++type) {
            Axis *axis = construct->findAxis(type);
            // Of the three values the controlled stop uses just decel. An axis whose values cannot
            // be had gets the plain stop, so an existing axis receives one of the two commands
            // either way; a type the construct lacks is passed over.
            if (axis &&
                manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, axis, speed, accel, decel))
                axis->controlledStop(decel, true);
            else if (axis)
                axis->stop(true);
        }
    }
}

void ConstructTable::stopAllAxes()
{
    if (!items)
        return;
    const QList<Construct *> constructs = *items->constructs();
    for (Construct *construct : constructs) {
        // Neither selection, activity nor status is considered, so the stop goes to inactive axes
        // too.
        for (Axis *axis : construct->axes())
            axis->stop(true);
    }
}

void ConstructTable::referenceSelected(double position)
{
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (Axis *axis = constructTableAxisOf(constructAtRow(index.row()), index.column()))
            axis->reference(position, true);
    }
}

void ConstructTable::resetSelected()
{
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        // Any selected cell counts, whichever its column, since the row alone names the construct.
        if (Construct *construct = constructAtRow(index.row()))
            construct->sendReset(true);
    }
}

void ConstructTable::bypassCollisionSelected()
{
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (Construct *construct = constructAtRow(index.row()))
            construct->bypassCollision(true, true);
    }
}

QList<Construct *> ConstructTable::selectedConstructs() const
{
    return selectedObjects<Construct>([this](int row) { return constructAtRow(row); }, true);
}

void ConstructTable::copySelected()
{
    for (Construct *construct : selectedConstructs())
        items->copyConstruct(construct, true);
}

void ConstructTable::removeSelected()
{
    // selectedConstructs hands over a finished list, so removals cannot disturb the walk.
    for (Construct *construct : selectedConstructs())
        items->removeConstruct(construct, true);
}

void ConstructTable::addConstruct()
{
    // Without a bound container the request is dropped.
    if (items)
        items->addConstruct(true);
}
