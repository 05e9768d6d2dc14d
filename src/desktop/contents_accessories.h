#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the desk accessories: each builds its
// accessory with the window as parent; the accessory talks to nothing else.
namespace AccessoriesContents {
QHash<int, ContentFactory::Row> rows();
}
