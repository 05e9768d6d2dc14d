#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the logic object windows: the indicator
// panel (kind 37) and the keypad (kind 39), bound to the front end's panel
// display and keypad; the action, indicator and button settings windows
// (kinds 70-72), each finding its object in its container, building the
// editor on the first load and rebinding it on later loads, Previous and
// Next through the window's sibling reload, closing the window when the
// object goes.
namespace LogicSettingsContents {
QHash<int, ContentFactory::Row> rows();
}
