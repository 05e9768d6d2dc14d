#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the on-screen keyboard (kind 64): the
// full-size alphanumeric keyboard with zoom on and the echo toggle off. It
// follows the focus: a line edit of another window that takes the focus
// becomes its target, with that window as the active form. Neither the
// keyboard nor its window takes the focus.
namespace KeyboardContents {
QHash<int, ContentFactory::Row> rows();
}
