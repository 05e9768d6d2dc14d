#pragma once

#include <QStringList>
#include <Qt>

class Keypad;

// Turns the key events of an operator window into hotkey checks on the
// keypad of a front-end mirror (always remote, so the check runs on the
// back end). A hotkey is any key pressed while Ctrl and Shift are held:
//   - a press (not an automatic repeat) with Ctrl+Shift held switches the
//     key's buttons on and remembers the key as held;
//   - its release with Ctrl+Shift still held switches them off;
//   - the release of any key while Ctrl and Shift are not both held, after
//     a Ctrl+Shift press, switches off every held key in the order pressed,
//     so letting go of Ctrl or Shift first releases every held hotkey.
// The modifier keys themselves are never hotkeys.
//
// Thread rules: lives in the GUI thread with the window that feeds it; the
// keypad must outlive it.
class HotkeyTracker final
{
public:
    explicit HotkeyTracker(Keypad *keypad);

    // key: a Qt key code; modifiers: those held at the event, as the
    // window's key event reports them.
    void keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void keyReleased(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

    // The keys (in the hotkey form) switched on and not yet released.
    QStringList heldHotkeys() const { return m_held; }

private:
    static bool ctrlShift(Qt::KeyboardModifiers modifiers);
    static bool isModifierKey(int key);

    Keypad *const m_keypad;
    QStringList m_held;
    bool m_pressedSinceRelease = false; // a Ctrl+Shift press since the last release-all
};
