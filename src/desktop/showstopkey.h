#pragma once

class ShowData;
class StopKeyFilter;

// The stop key of a program whose windows can start or move machinery:
// Space in any of its windows (message boxes, prompts, menus and popups
// included; a free-text field types it) stops the whole show through the
// front-end mirror ("items-stop-all"), where a window with a stop of its own
// (manual control, its tile panel, the desk) does not serve it first.
namespace ShowStopKey {
// Installs the program's filter once per mirror, as a child of the mirror,
// and returns it (the one already there on a second call). Null for a null
// mirror.
//
// Thread: GUI thread, where the mirror lives.
StopKeyFilter *install(ShowData *mirror);
} // namespace ShowStopKey
