#pragma once

#include <QIcon>
#include <QString>

class Cue;

// The status icons of cues, shared by the cue trees and the timer lists: a
// checkpoint cue shows the check whatever its status; any other cue the
// icon of its status, a status outside 0 to 6 the released one.
//
// Thread: GUI thread (QIcon).
class CueIcons final
{
public:
    // ":/images/cue-….png"; the resource is registered on first use.
    static QString path(const Cue *cue);
    static QString statusPath(int status);
    static QString checkpointPath();
    // Loaded once per path.
    static QIcon icon(const Cue *cue);
    // What the icon says, for the row's tooltip: the status's name and
    // what it means ("Interrupted: ...").
    static QString toolTip(const Cue *cue);
};
