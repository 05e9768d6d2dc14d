/*
 * Remembers which hotkeys are down, so that a press sent to a keypad can still be matched by a
 * release when Ctrl or Shift goes up before the key.
 */
#include "logic/hotkeytracker.h"

#include "logic/button.h"
#include "logic/keypad.h"

HotkeyTracker &HotkeyTracker::process()
{
    static HotkeyTracker tracker;
    return tracker;
}

bool HotkeyTracker::ctrlShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
}

void HotkeyTracker::keyPressed(Keypad *keypad, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (autoRepeat || !keypad || !ctrlShift(modifiers))
        return;
    const QString hotkey = Button::hotkeyForKey(key);
    if (hotkey.isEmpty())
        return;
    m_active = true;
    keypad->checkHotkey(true, hotkey, true);
    // A hotkey is listed once, so a repeated press does not make releaseAll send two releases for
    // it.
    if (!m_held.contains(hotkey))
        m_held.append(hotkey);
}

void HotkeyTracker::keyReleased(Keypad *keypad, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (autoRepeat || !keypad)
        return;
    if (ctrlShift(modifiers)) {
        const QString hotkey = Button::hotkeyForKey(key);
        if (hotkey.isEmpty())
            return;
        keypad->checkHotkey(false, hotkey, true);
        m_held.removeAll(hotkey);
        return;
    }
    if (m_active)
        releaseAll(keypad);
}

void HotkeyTracker::releaseAll(Keypad *keypad)
{
    if (!keypad)
        return;
    // The list is copied and cleared before the checks are sent, so a call back into the tracker
    // meanwhile finds nothing left to release.
    const QStringList held = m_held;
    m_held.clear();
    m_active = false;
    for (const QString &hotkey : held)
        keypad->checkHotkey(false, hotkey, true);
}
