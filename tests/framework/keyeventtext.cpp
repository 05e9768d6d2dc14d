/*
 * Splits the text of one key event at single spaces and fills the fields by position. At least
 * three words are required, since they are read unchecked: "press F5 CS repeat" gives a repeated
 * press of F5 with Ctrl and Shift.
 */
#include "framework/keyeventtext.h"

#include <QHash>
#include <QStringList>

KeyEventText KeyEventText::parse(const QString &event)
{
    static const QHash<QString, int> keys{
        {"A", Qt::Key_A},         {"B", Qt::Key_B},         {"M", Qt::Key_M},
        {"7", Qt::Key_7},         {"F5", Qt::Key_F5},       {"F12", Qt::Key_F12},
        {"Space", Qt::Key_Space}, {"Shift", Qt::Key_Shift}, {"Control", Qt::Key_Control}};
    const QStringList parts = event.split(' ');
    KeyEventText text;
    text.press = parts.at(0) == "press";
    text.key = keys.value(parts.at(1));
    if (parts.at(2).contains('C'))
        text.modifiers |= Qt::ControlModifier;
    if (parts.at(2).contains('S'))
        text.modifiers |= Qt::ShiftModifier;
    text.repeat = parts.size() > 3;
    return text;
}
