#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the skin's own contents: 33 the Menu
// window.
namespace SkinContents {
QHash<int, ContentFactory::Row> rows();
}
