#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the notes window: it builds the window with
// the floating window as parent; the notes keep their own store and
// settings and talk to nothing else.
namespace NotesContents {
QHash<int, ContentFactory::Row> rows();
}
