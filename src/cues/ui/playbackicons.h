#pragma once

// The icons of the playback panels, the playbacks window and the timer
// view (":/images/play.png", "pause", "stop", "reload", "prevpage",
// "prevunit", "nextunit", "nextpage").
//
// Thread: GUI thread.
class PlaybackIcons final
{
public:
    // Registers the resource once; call before a form that names the icons
    // is built.
    static void registerResource();
};
