#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the cue editing windows: 14 the time-cue
// builder of one store, 15 the time-cue store list (the time-cue creator in
// the single-window mode), 17 the timeline store list, 20 the tree-cue
// builder (the tree-cue creator when tree cues are combined).
namespace CueBuildersContents {
QHash<int, ContentFactory::Row> rows();
}
