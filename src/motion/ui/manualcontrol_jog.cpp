// The keyboard jog and the held jogs (jog keys, "Up"/"Down", the align
// button) with the stops that end them when their release cannot arrive.

#include "manualcontrol.h"

#include "constructtable.h"
#include "devicetable.h"
#include "grouptable.h"
#include "linktable.h"
#include "manualmovemode.h"
#include "motion/items.h"
#include "motionpanel.h"
#include "ui_manualcontrol.h"

#include <QApplication>
#include <QKeyEvent>

// --- held jogs -------------------------------------------------------------

void ManualControl::startHeldJog(HeldJog jog)
{
    // Records which stop is owed and sends nothing itself. One jog is tracked at a time, so a
    // button pressed during a key jog replaces Key with Button.
    m_heldJog = jog;
}

void ManualControl::endHeldJog()
{
    const HeldJog jog = m_heldJog;
    if (jog == HeldJog::None)
        return;
    // Cleared before the stop goes out. Should the stop lead back here, through a focus change for
    // example, the second call finds None and returns.
    m_heldJog = HeldJog::None;
    switch (jog) {
    case HeldJog::Key:
        jogKeyReleaseStop();
        break;
    case HeldJog::Button:
        if (m_items)
            m_items->stopAll(true);
        break;
    case HeldJog::Align:
        ui->linkTable->stopAligned();
        break;
    case HeldJog::None:
        break;
    }
    // The panel's moves of this jog (already covered by a stop of the whole
    // show, but not by the align stop).
    ui->motionTile->stopMovedDevices();
    // The stop just sent may not have got through on a lost link, so another is owed on
    // reconnection. This also covers a jog started while the link was already down.
    if (!m_linkConnected)
        m_stopOnReconnect = true;
}

void ManualControl::setLinkConnected(bool connected)
{
    // Stored first, because endHeldJog() reads it. Losing the link with F9 held notes the owed
    // stop, tries the normal one and clears the jog; the next connected report sends one full
    // stop.
    m_linkConnected = connected;
    if (!connected) {
        if (m_heldJog != HeldJog::None) {
            m_stopOnReconnect = true;
            endHeldJog();
        }
        return;
    }
    if (m_stopOnReconnect) {
        // Reset before sending, so repeated connected reports do not repeat the stop.
        m_stopOnReconnect = false;
        if (m_items)
            m_items->stopAll(true);
    }
}

void ManualControl::keyboardLeft()
{
    // The jog ends first, while the group key still counts: with Control held this gives the
    // controlled stop. Swapping the two lines would turn it into a full stop.
    endHeldJog();
    m_groupKey = false;
}

// --- held buttons ------------------------------------------------------------

void ManualControl::on_upManualButton_pressed()
{
    // Held even without a selection: its release, or whatever ends it,
    // sends the stop as always.
    startHeldJog(HeldJog::Button);
    if (hasSelection())
        jogDispatch(JogUp, 0);
}

void ManualControl::on_upManualButton_released()
{
    // The release does not rely on a jog still being held. If the jog was ended early, the stop
    // goes out again here.
    m_heldJog = HeldJog::None;
    if (m_items)
        m_items->stopAll(true);
}

void ManualControl::on_downManualButton_pressed()
{
    // Held even without a selection: its release, or whatever ends it,
    // sends the stop as always.
    startHeldJog(HeldJog::Button);
    if (hasSelection())
        jogDispatch(JogDown, 0);
}

void ManualControl::on_downManualButton_released()
{
    m_heldJog = HeldJog::None;
    if (m_items)
        m_items->stopAll(true);
}

void ManualControl::on_alignButton_pressed()
{
    if (m_kind != Links)
        return;
    startHeldJog(HeldJog::Align);
    // Aligning concerns links alone, so the link table is called directly instead of through
    // jogDispatch().
    if (hasSelection())
        ui->linkTable->manualMove(Align, useTypedValues(), ui->speedEdit, ui->accelEdit, ui->decelEdit, 0);
}

void ManualControl::on_alignButton_released()
{
    // A key or button jog that replaced the align stays recorded, so its own stop is still owed.
    if (m_heldJog == HeldJog::Align)
        m_heldJog = HeldJog::None;
    ui->linkTable->stopAligned();
}

// --- keyboard jog ------------------------------------------------------------

void ManualControl::jogKeyReleaseStop()
{
    // With the group key the tables and tiles are stopped one after another, using the typed
    // deceleration if the parameter box is checked.
    if (m_groupKey) {
        const bool custom = useTypedValues();
        ui->deviceTable->controlledStopAll(custom, ui->speedEdit, ui->accelEdit, ui->decelEdit);
        ui->groupTable->controlledStopAll(custom, ui->speedEdit, ui->accelEdit, ui->decelEdit);
        ui->constructTable->controlledStopAll(custom, ui->speedEdit, ui->accelEdit, ui->decelEdit);
        ui->linkTable->controlledStopAll(custom, ui->speedEdit, ui->accelEdit, ui->decelEdit);
        ui->motionTile->stopAllTiles();
    } else if (m_items) {
        m_items->stopAll(true);
    }
}

void ManualControl::keyPressEvent(QKeyEvent *event)
{
    // A key held down arrives as a stream of presses; without this check the jog would be started
    // again with every repeat.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    // -1 stands for a key that does not jog; the test below relies on JogUp and JogDown not being
    // negative.
    int mode = -1;
    if (key == Qt::Key_Control) {
        m_groupKey = true;
    } else if (key == Qt::Key_Space) {
        stopAll();
    } else if (key == Qt::Key_F9 || (key == Qt::Key_Up && shift)) {
        mode = JogUp;
    } else if (key == Qt::Key_F10 || (key == Qt::Key_Down && shift)) {
        mode = JogDown;
    }
    if (mode >= 0) {
        const int count = selectionCount();
        if (!hasSelection())
            return;
        // With three objects selected, F9 alone leaves the hint and moves nothing, while Alt+F9
        // moves the three.
        if (count > 1 && !(modifiers & Qt::AltModifier)) {
            showNotice(
                QStringLiteral("Use group Key or ALT+F9 or ALT+F10 or SHIFT+ALT+UP or SHIFT+ALT+DOWN"));
            return;
        }
        // Recorded before the moves go out, so that losing the keyboard during the dispatch
        // already finds a jog to end.
        startHeldJog(HeldJog::Key);
        jogDispatch(mode, 0);
    }
    event->ignore();
}

void ManualControl::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    // Alt is what permits a jog of several objects, so letting go of it stops the show even if the
    // jog key stays down.
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        stopAll();
        break;
    case Qt::Key_Control:
        m_groupKey = false;
        break;
    // Shift is not asked for, since it may be released before the arrow key. Requiring it would
    // leave such a jog running.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F9:
    case Qt::Key_F10:
        if (m_heldJog == HeldJog::Key)
            m_heldJog = HeldJog::None;
        jogKeyReleaseStop();
        break;
    default:
        break;
    }
}
