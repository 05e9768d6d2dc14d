#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the motion status windows: 5 to 9 the
// motion viewers (devices, wagons, groups, constructs, links), 10 the scene
// set-up window.
namespace MotionTablesContents {
QHash<int, ContentFactory::Row> rows();
}
