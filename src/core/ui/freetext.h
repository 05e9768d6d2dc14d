#pragma once

#include <QVariant>
#include <QWidget>

// Marks a text field for the stop key of the programs that move machinery:
// in a field where text with spaces is typed (a name, a note, a chat line,
// a search, a password) Space types a space; in any other widget it stops.
// A field that holds a number or a code (a position, a speed, an address)
// is marked false or left unmarked (see StopKeyFilter for the fields it
// takes as text by themselves).
//
// Thread: GUI thread only.
namespace FreeText {
// The dynamic property that holds the mark (bool).
inline constexpr const char *Property = "freeText";

inline void mark(QWidget *field, bool freeText = true)
{
    if (field)
        field->setProperty(Property, freeText);
}
} // namespace FreeText
