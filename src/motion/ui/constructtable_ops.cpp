// Manual-control operations of the construct table: every call sends a
// command (remote true); the rows change when the echo arrives.
#include "constructtable.h"

#include "manualmoverules.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"

#include <QItemSelectionModel>

namespace {
// The axis a construct-table cell shows, or null (not an axis column).
Axis *constructTableAxisOf(Construct *construct, int column)
{
    if (!construct || column < 1 || column > 7)
        return nullptr;
    return construct->findAxis(column - 1);
}
} // namespace

bool ConstructTable::manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                                  bool useTypedValues, Axis *axis, double &speed, double &accel,
                                  double &decel)
{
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
    if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, nullptr, speed, accel, decel))
        return;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (index.row() < 0)
            continue;
        Axis *axis = constructTableAxisOf(constructAtRow(index.row()), index.column());
        if (!axis ||
            !manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, axis, speed, accel, decel))
            continue;
        double target = 0;
        if (ManualMoveRules::target(mode, axis->positionWithoutOffset(), axis->getSetting(1).toDouble(),
                                    axis->getSetting(5).toDouble(), value, target))
            axis->move(target, speed, accel, decel, 0, true, false);
    }
}

void ConstructTable::controlledStopAll(bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                                       QLineEdit *decelEdit)
{
    if (!items)
        return;
    double speed = 0;
    double accel = 0;
    double decel = 0;
    if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, nullptr, speed, accel, decel)) {
        stopAllAxes();
        return;
    }
    const QList<Construct *> constructs = *items->constructs();
    for (Construct *construct : constructs) {
        for (int type = 0; type < 7; ++type) {
            Axis *axis = construct->findAxis(type);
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
    for (Construct *construct : selectedConstructs())
        items->removeConstruct(construct, true);
}

void ConstructTable::addConstruct()
{
    if (items)
        items->addConstruct(true);
}
