#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the IO and logic object setup windows: 12
// the IO setup, 34 the actions setup, 38 the indicators setup and 40 the
// buttons setup, each bound to its container of the window's show; 73
// the IO editor of one device.
namespace IOSetupContents {
QHash<int, ContentFactory::Row> rows();
}
