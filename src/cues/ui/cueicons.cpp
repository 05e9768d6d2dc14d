/*
 * Maps a cue, or a bare status number, to an icon path, a cached QIcon and a tooltip. The icon and
 * the tooltip both test for a checkpoint before looking at the status, and both read a null cue as
 * released, so they agree for the same cue. Only icon() registers the resource and touches the
 * cache; the path functions just build strings.
 */
#include "cueicons.h"

#include "cues/cue.h"

#include <QHash>

// Outside any namespace, as the resource's function is global.
static void initCueIconsResource()
{
    Q_INIT_RESOURCE(cueicons);
}

namespace {
void registerCueIcons()
{
    // The static local runs the lambda once, on the first call. The explicit initialisation
    // matters when the resource sits in a static library, where the linker may drop its automatic
    // one.
    static const bool registered = [] {
        initCueIconsResource();
        return true;
    }();
    Q_UNUSED(registered)
}
} // namespace

QString CueIcons::checkpointPath()
{
    return QStringLiteral(":/images/cue-check.png");
}

QString CueIcons::statusPath(int status)
{
    switch (status) {
    case Cue::Loaded:
        return QStringLiteral(":/images/cue-loaded.png");
    case Cue::Triggered:
        return QStringLiteral(":/images/cue-triggered.png");
    case Cue::Skipped:
        return QStringLiteral(":/images/cue-skipped.png");
    case Cue::Holding:
        return QStringLiteral(":/images/cue-holding.png");
    case Cue::Interrupted:
        return QStringLiteral(":/images/cue-interrupted.png");
    case Cue::Completed:
        return QStringLiteral(":/images/cue-completed.png");
    default:
        return QStringLiteral(":/images/cue-released.png");
    }
}

QString CueIcons::path(const Cue *cue)
{
    if (!cue)
        return statusPath(Cue::Released);
    return cue->isCheckpoint() ? checkpointPath() : statusPath(cue->status());
}

QIcon CueIcons::icon(const Cue *cue)
{
    // Must come before the QIcon below is built, as its path lies in the resource.
    registerCueIcons();
    // Keyed by path, so cues with the same status share one QIcon. The hash has no lock, so calls
    // must stay on one thread.
    static QHash<QString, QIcon> loaded;
    const QString file = path(cue);
    auto it = loaded.find(file);
    if (it == loaded.end())
        it = loaded.insert(file, QIcon(file));
    return *it;
}

QString CueIcons::toolTip(const Cue *cue)
{
    if (cue && cue->isCheckpoint())
        return QStringLiteral("Checkpoint: the show timer passes it only while every target is in place");
    switch (cue ? cue->status() : int(Cue::Released)) {
    case Cue::Loaded:
        return QStringLiteral("Loaded: ready to play");
    case Cue::Triggered:
        return QStringLiteral("Triggered: moving to its targets");
    case Cue::Skipped:
        return QStringLiteral("Skipped: the show timer started past its time");
    case Cue::Holding:
        return QStringLiteral("Holding: paused, or waiting for its hold condition");
    case Cue::Interrupted:
        return QStringLiteral("Interrupted: stopped before it was done (a stop, an error of its playback or "
                              "a refused start); the playback's log says why. Play it again to run it");
    case Cue::Completed:
        return QStringLiteral("Completed: every target reached");
    default:
        return QStringLiteral("Released: in no playback and no loaded store");
    }
}
