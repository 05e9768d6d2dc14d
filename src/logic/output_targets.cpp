// Output: execution on the targets, target names and option lists.
#include "logic/output.h"

#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/timerengine.h"
#include "io/io.h"
#include "motion/items.h"

namespace {
// Digital output modes of IO::setDigitalOutput.
constexpr int CellOn = 0;
// The values run against the usual boolean sense: on is 0 and off is 1, so a bool cannot be passed
// in their place.
constexpr int CellOff = 1;
} // namespace

// The result reports whether the target was found, not whether something ran. An action without a
// branch for the type or the direction calls nothing and still returns true, for example StopOnly
// at switch-off or Reload on a playback.
bool Output::execute(bool switchOn)
{
    const int v = m_variable;
    switch (m_type) {
    case TypeTimer: {
        TimerEngine *timer = m_logic->timerEngine;
        if (!timer)
            return false;
        // The three play actions do the same at switch-on and differ only at switch-off, where
        // PlayAndPause pauses, PlayAndStop stops and PlayOnly leaves the timer alone.
        if (switchOn) {
            if (v == PlayAndPause || v == PlayAndStop || v == PlayOnly)
                timer->playLoaded(false);
            else if (v == PauseOnly)
                timer->pause(false);
            else if (v == StopOnly)
                timer->stop(false);
            else if (v == Reload)
                timer->restart(false);
        } else if (v == PlayAndPause) {
            timer->pause(false);
        } else if (v == PlayAndStop) {
            timer->stop(false);
        }
        return true;
    }
    case TypePlayback: {
        bool found = false;
        // The local list keeps its own handle on the shared data, so a change to the holder's list
        // while a playback is being switched does not disturb this loop. Without a holder the list
        // is empty and the target counts as missing.
        const QList<::Playback *> playbacks =
            m_logic->pbHolder ? m_logic->pbHolder->playbacks() : QList<::Playback *>();
        // The loop does not end at the first match: each playback with this id is switched.
        for (::Playback *playback : playbacks) {
            if (!playback || playback->id() != m_id.index)
                continue;
            found = true;
            if (switchOn) {
                if (v == PlayAndPause || v == PlayAndStop || v == PlayOnly)
                    playback->play(false);
                else if (v == PauseOnly)
                    playback->pause(false);
                else if (v == StopOnly)
                    playback->stop(false);
            } else if (v == PlayAndPause) {
                playback->pause(false);
            } else if (v == PlayAndStop) {
                playback->stop(false);
            }
        }
        return found;
    }
    case TypeTreeCue: {
        if (!m_logic->simpleCue || !m_logic->pbHolder)
            return false;
        const QList<::Playback *> playbacks = m_logic->pbHolder->playbacks();
        // For cue targets m_value is the playback's position in the list counted from 1, not its
        // id. With four playbacks 1 to 4 pass and 4 reads at(3); the initial -1 and 0 are refused
        // here, before at() could be called out of range.
        if (m_value < 1 || m_value > playbacks.size())
            return false;
        ::Playback *playback = playbacks.at(m_value - 1);
        bool found = false;
        // Only the list from topCues() is searched. A null playback at the chosen position skips
        // each cue, so the result is false as for a missing cue.
        for (Cue *cue : m_logic->simpleCue->topCues()) {
            if (!cue || cue->uuid() != m_id.uuid || !playback)
                continue;
            found = true;
            if (switchOn && (v == LoadAndRelease || v == Load))
                playback->setMasterCue(cue, false);
            else if ((switchOn && v == Release) || (!switchOn && v == LoadAndRelease))
                playback->setMasterCue(nullptr, false);
        }
        return found;
    }
    case TypeDigitalOutput: {
        // Two keys are needed: uuid picks the IO and subUuid the cell in it. If either lookup
        // fails, no output is written.
        IO *io = m_logic->items ? m_logic->items->findIo(m_id.uuid) : nullptr;
        if (!io || !io->cellValue(m_id.subUuid))
            return false;
        // Clear acts at switch-on, so switching on writes CellOff and switching off writes
        // nothing. SetAndClear writes CellOn at switch-on and CellOff at switch-off.
        if (switchOn && (v == SetAndClear || v == Set))
            io->setDigitalOutput(m_id.subUuid, CellOn, 0, 0, false);
        else if ((switchOn && v == Clear) || (!switchOn && v == SetAndClear))
            io->setDigitalOutput(m_id.subUuid, CellOff, 0, 0, false);
        return true;
    }
    case TypeTimeStore: {
        TimeCue *timeCue = m_logic->timeCue;
        bool found = false;
        // Without a time cue object the loop runs over an empty list, so the body can use timeCue
        // without testing it again.
        for (TimeCue::TimeCueStore *store : timeCue ? timeCue->stores() : QList<TimeCue::TimeCueStore *>()) {
            if (!store || store->uuid != m_id.uuid)
                continue;
            found = true;
            if (switchOn && (v == LoadAndRelease || v == Load))
                timeCue->loadStore(store, false);
            else if ((switchOn && v == Release) || (!switchOn && v == LoadAndRelease))
                timeCue->releaseStore(store, false);
        }
        return found;
    }
    default:
        return true; // time cues and not-set outputs have nothing to run
    }
}

// Text for display, not a check that execute() would succeed. A playback index is printed without
// a lookup, so index 3 gives "3" even when no playback has that id.
QString Output::getTargetName() const
{
    const QString notFound = QStringLiteral("not found");
    switch (m_type) {
    case TypeTimer:
        return QString();
    case TypePlayback:
        return QString::number(m_id.index);
    case TypeTreeCue: {
        const Cue *cue = m_logic->simpleCue ? m_logic->simpleCue->findCue(m_id.uuid) : nullptr;
        return cue ? cue->name() : notFound;
    }
    case TypeDigitalOutput: {
        IO *io = m_logic->items ? m_logic->items->findIo(m_id.uuid) : nullptr;
        return io ? io->getCellInformationByUuid(1, m_id.subUuid).toString() : notFound;
    }
    case TypeTimeCue: {
        const Cue *cue = m_logic->timeCue ? m_logic->timeCue->findCue(m_id.uuid) : nullptr;
        return cue ? cue->name() : notFound;
    }
    case TypeTimeStore: {
        const TimeCue::TimeCueStore *store =
            m_logic->timeCue ? m_logic->timeCue->findStore(m_id.uuid) : nullptr;
        return store ? store->name : notFound;
    }
    default:
        return QStringLiteral("not set");
    }
}

// Time cues are not offered because execute() runs nothing for them. An output that already has
// that type still gets a target name and an action list from the other methods.
Output::Options Output::getTypeOptions() const
{
    Options options;
    for (int t : {TypeNotSet, TypeTimer, TypePlayback, TypeDigitalOutput, TypeTreeCue, TypeTimeStore})
        options.append({typeLabel(t), typeToString(t)});
    return options;
}

// The lists for types that execute() handles must match its branches: Reload is offered for timers
// alone because playbacks have no branch for it. ActionNotSet comes first for each type and is the
// only entry when no type is set.
Output::Options Output::getVariableOptions() const
{
    QList<int> actions{ActionNotSet};
    switch (m_type) {
    case TypeTimer:
        actions << PlayAndPause << PlayAndStop << PlayOnly << PauseOnly << StopOnly << Reload;
        break;
    case TypePlayback:
        actions << PlayAndPause << PlayAndStop << PlayOnly << PauseOnly << StopOnly;
        break;
    case TypeDigitalOutput:
        actions << SetAndClear << Set << Clear;
        break;
    case TypeTimeCue:
        actions << PlayAndStop << PlayOnly << StopOnly;
        break;
    case TypeTreeCue:
    case TypeTimeStore:
        actions << LoadAndRelease << Load << Release;
        break;
    default:
        break;
    }
    Options options;
    for (int a : actions)
        options.append({actionOnOffLabel(a), actionToString(a)});
    return options;
}

Output::Options Output::getIdOptions() const
{
    const auto target = [](const Logic::TargetId &id) { return Logic::targetIdToText(id); };
    if (m_type == TypeTimer)
        return {{QStringLiteral("Not Applicable"), target({})}};
    // The timer has returned above, so the range lets 1 to 5 through; TypeNotSet (6) and numbers
    // outside the enum end here.
    if (m_type < TypeTimer || m_type > TypeTimeStore)
        return {{QStringLiteral("Output Type not Selected"), target({})}};
    Options options{{QStringLiteral("Not Set"), target({})}};
    switch (m_type) {
    case TypePlayback:
        m_logic->appendPlaybackOptions(&options);
        break;
    case TypeTreeCue:
        if (m_logic->simpleCue) {
            // These are the cues execute() searches, so an offered cue can be found again while it
            // stays in that list. The uuid alone identifies it; the other id parts are fixed
            // fillers.
            for (Cue *cue : m_logic->simpleCue->topCues()) {
                if (cue)
                    options.append({cue->name(), target({cue->uuid(), -1, QUuid(), 0})});
            }
        }
        break;
    case TypeDigitalOutput:
        Logic::appendCellOptions(m_logic->items, true, &options);
        break;
    case TypeTimeStore:
        m_logic->appendStoreOptions(&options);
        break;
    default:
        break;
    }
    return options;
}
