#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the timeline editor: 16 the timeline builder
// of one store (no content for a uuid without a store).
namespace TimeLineContents {
QHash<int, ContentFactory::Row> rows();
}
