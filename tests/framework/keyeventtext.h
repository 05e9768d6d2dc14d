#pragma once

#include <QString>
#include <Qt>

// One key event of a test's table, written
// "press|release <key> <modifiers> [repeat]": <key> one of A, B, M, 7, F5,
// F12, Space, Shift, Control (any other gives key 0); <modifiers> holds C
// (Ctrl) and S (Shift), or is "-"; a fourth word marks an automatic repeat.
struct KeyEventText
{
    bool press = false;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool repeat = false;

    static KeyEventText parse(const QString &event);
};
