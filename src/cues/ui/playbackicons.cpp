#include "playbackicons.h"

// Outside any namespace, as the resource's function is global.
static void initPlaybackIconsResource()
{
    Q_INIT_RESOURCE(playbackicons);
}

void PlaybackIcons::registerResource()
{
    static const bool registered = [] {
        initPlaybackIconsResource();
        return true;
    }();
    Q_UNUSED(registered)
}
