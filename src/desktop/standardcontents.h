#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the contents that exist: 13 the connection
// window, 27 the log-in form, 29 the settings window.
namespace StandardContents {
QHash<int, ContentFactory::Row> rows();
}
