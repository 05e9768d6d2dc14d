#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the playback windows: 25 the playbacks
// (the show's 32 playback panels and the control desk's playback buttons
// and lamps), 18 the show timer.
namespace PlaybacksContents {
QHash<int, ContentFactory::Row> rows();
}
