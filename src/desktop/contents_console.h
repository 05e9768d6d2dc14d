#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the control desk: 42 the console mapping
// page on the application's console mapping.
namespace ConsoleContents {
QHash<int, ContentFactory::Row> rows();
}
