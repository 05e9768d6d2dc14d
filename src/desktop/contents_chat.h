#pragma once

#include "contentfactory.h"

#include <QHash>

// The chat panel (window kind 19).
namespace ChatContents {
QHash<int, ContentFactory::Row> rows();
}
