#include "logic/hotkeytracker.h"

#include "logic/button.h"
#include "logic/keypad.h"

HotkeyTracker::HotkeyTracker(Keypad *keypad) : m_keypad(keypad) {}

bool HotkeyTracker::ctrlShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
}

bool HotkeyTracker::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

void HotkeyTracker::keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (autoRepeat || !m_keypad || !ctrlShift(modifiers) || isModifierKey(key))
        return;
    const QString hotkey = Button::hotkeyForKey(key);
    if (hotkey.isEmpty())
        return;
    m_pressedSinceRelease = true;
    m_keypad->checkHotkey(true, hotkey, true);
    if (!m_held.contains(hotkey))
        m_held.append(hotkey);
}

void HotkeyTracker::keyReleased(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (autoRepeat || !m_keypad)
        return;
    if (ctrlShift(modifiers)) {
        if (isModifierKey(key))
            return;
        const QString hotkey = Button::hotkeyForKey(key);
        if (hotkey.isEmpty())
            return;
        m_keypad->checkHotkey(false, hotkey, true);
        m_held.removeAll(hotkey);
        return;
    }
    if (!m_pressedSinceRelease)
        return;
    const QStringList held = m_held;
    m_held.clear();
    m_pressedSinceRelease = false;
    for (const QString &hotkey : held)
        m_keypad->checkHotkey(false, hotkey, true);
}
