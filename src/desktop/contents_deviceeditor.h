#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the device editor (kind 65): one editor per
// window, bound to the device of the window's uuid in the front-end show and
// rebound to the previous or next device in the same window.
namespace DeviceEditorContents {
QHash<int, ContentFactory::Row> rows();
}
