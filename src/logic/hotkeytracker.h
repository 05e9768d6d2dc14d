#pragma once

#include <QStringList>
#include <Qt>

class Keypad;

// Turns the key events of operator windows into hotkey checks on the keypad
// of a front-end mirror (always remote, so the check runs on the back end).
// A hotkey is any key pressed while Ctrl and Shift are held:
//   - a press (not an automatic repeat) with Ctrl+Shift held switches the
//     key's buttons on and remembers the key as held;
//   - its release with Ctrl+Shift still held switches them off;
//   - the release of any key while Ctrl and Shift are not both held, after
//     a Ctrl+Shift press, switches off every held key in the order pressed,
//     so letting go of Ctrl or Shift first releases every held hotkey.
// The modifier keys are keys like any other: a Shift or Ctrl event that
// reports both modifiers held is a hotkey named after that key ("shift").
//
// The skins of a process share one tracker (process()), so a key pressed
// in one skin is released by a release in any of them. The keypad is given
// with each event: the one of the show the receiving window shows.
//
// Thread rules: GUI thread only; the keypads given must be alive at the
// call.
class HotkeyTracker final
{
public:
    HotkeyTracker() = default;

    // The tracker of the process's skins.
    static HotkeyTracker &process();

    // key: a Qt key code; modifiers: those held at the event, as the
    // window's key event reports them. Null keypad: the event is ignored.
    void keyPressed(Keypad *keypad, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void keyReleased(Keypad *keypad, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // Switches off every held key in the order pressed, as letting go of
    // Ctrl or Shift does; nothing when none is held. For a window that
    // loses the keyboard while keys are held (their releases go elsewhere).
    void releaseAll(Keypad *keypad);

    // The keys (in the hotkey form) switched on and not yet released.
    QStringList heldHotkeys() const { return m_held; }
    // Whether a Ctrl+Shift press came since the last release of all.
    bool isActive() const { return m_active; }

private:
    static bool ctrlShift(Qt::KeyboardModifiers modifiers);

    QStringList m_held;
    bool m_active = false;
};
