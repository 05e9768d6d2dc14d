#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the scenic object editor (kind 11) and the
// group editor (kind 69): each finds its object in the front-end items
// container, builds its editor on the first load and rebinds the same
// editor on later loads; Previous and Next go to the window's sibling
// reload, the scenic editor's mesh requests to the window's editor opening.
namespace ScenicGroupContents {
QHash<int, ContentFactory::Row> rows();
}
