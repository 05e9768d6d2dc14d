#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the manual control windows: 0 devices,
// 1 wagons, 2 groups, 3 constructs, 4 links. Each window hears the client
// link's connection state and, before the client access replaces its
// login, the notice that ends a held jog under the login still in force.
namespace ManualControlContents {
QHash<int, ContentFactory::Row> rows();
}
