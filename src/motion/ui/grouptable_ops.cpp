// Manual-control operations of the group table: moves act on the member
// devices of the selected groups; every call sends a command (remote true).
#include "grouptable.h"

#include "manualmoverules.h"

#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"

#include <QItemSelectionModel>

// Sends manual moves, activation and removal for the groups selected in the table, and adds new
// ones. selectedGroups() turns the selected rows into groups through groupAtRow(), and the
// operations on a selection loop over its result. A move goes down to the member devices one by
// one, with the target picked by the jog rules for a jog and by the plain device move otherwise.
// Activation and removal act on the group as a whole.
QList<Group *> GroupTable::selectedGroups(bool distinct) const
{
    return selectedObjects<Group>([this](int row) { return groupAtRow(row); }, distinct);
}

void GroupTable::manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                            QLineEdit *decelEdit, double value)
{
    // Checked once before the loops, so a refused entry leaves every selected group without a
    // command.
    if (!ManualMoveRules::validate(this, speedEdit, accelEdit, decelEdit))
        return;
    for (Group *group : selectedGroups(false)) {
        if (!group->allowMovement())
            continue;
        double block = 0;
        const bool blockJog = ManualMoveRules::blockTarget(mode, group, block);
        // A block jog whose boundary is out of range moves nothing.
        if (!blockJog && (mode == JogUp || mode == JogDown) && group->isBlockActive() &&
            group->blockValue() > 0)
            continue;
        for (Device *device : group->devices()) {
            if (!device)
                continue;
            if (blockJog) {
                // Each member is tested against its own position, so one group can have some
                // members sent to the block value and others left alone.
                if (ManualMoveRules::jogHolds(mode, block, device->position()))
                    ManualMoveRules::moveDeviceTo(this, device, block, useTypedValues, speedEdit, accelEdit,
                                                  decelEdit);
            } else if (mode == JogUp || mode == JogDown) {
                // The member's own limit, truncated to a whole number.
                double whole = 0;
                // The target is computed per member, so members of one group may get different
                // ones. A member whose target is refused is skipped while the loop goes on to the
                // others.
                if (ManualMoveRules::memberJogTarget(mode, device, ManualMoveRules::OutOfRange::Refuse,
                                                     whole) &&
                    ManualMoveRules::jogHolds(mode, whole, device->position()))
                    ManualMoveRules::moveDeviceTo(this, device, whole, useTypedValues, speedEdit, accelEdit,
                                                  decelEdit);
            } else {
                ManualMoveRules::moveDevice(this, device, mode, useTypedValues, speedEdit, accelEdit,
                                            decelEdit, value);
            }
        }
    }
}

void GroupTable::activateSelected()
{
    for (Group *group : selectedGroups(true))
        group->setActive(true, true);
}

void GroupTable::deactivateSelected()
{
    for (Group *group : selectedGroups(true))
        group->setActive(false, true);
}

void GroupTable::removeSelected()
{
    for (Group *group : selectedGroups(true))
        items->removeGroup(group, true);
}

void GroupTable::addGroup()
{
    if (items)
        items->addGroup(true);
}
