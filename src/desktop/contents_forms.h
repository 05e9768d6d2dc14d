#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the show's own forms: 26 About, 30 the show
// wizard (reset to its start page each time it is shown), 31 the show
// properties, 35 the zone list and 74 the zone editor (per zone; previous
// and next rebind the same editor).
namespace FormsContents {
QHash<int, ContentFactory::Row> rows();
}
