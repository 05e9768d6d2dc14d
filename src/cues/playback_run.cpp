/*
 * Triggers cues, watches them through their signals until they end, and decides what follows. A
 * cue in m_running is being watched, and one in m_holdingBay waits for a device to reach a
 * position. The signal that ends a cue lands in a slot that first drops the watch, then starts
 * successors or stops the playback, and calls checkFinished() last. The playback counts as
 * finished once both lists are empty, so successors have to be listed before that check runs.
 */
#include "cues/playback.h"

#include "core/showsettings.h"
#include "cues/cue.h"
#include "motion/device.h"

#include <cmath>

namespace {

const QString kPlaybackRunAutomatic = QStringLiteral("TARVEL");

} // namespace

void Playback::play(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("playback-play"),
                                 QJsonObject{{QStringLiteral("playback"), m_id}});
        return;
    }
    // Cues still held from an earlier run are let go first; otherwise a later position change
    // would start them in the middle of this run.
    clearHoldingBay();
    // Loop counts start over only when playing from the master cue. Playing from a cue further
    // down keeps the loops already done.
    if (m_currentCue && m_currentCue == m_masterCue)
        m_currentCue->resetLoops();
    if (!m_currentCue)
        return;
    // Set before the cue starts: a cue that fails at once sets status 2 from inside startCue(),
    // and setting 0 afterwards would hide that.
    setStatus(0);
    loadCueTree(m_currentCue);
    startCue(m_currentCue);
}

void Playback::pause(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("playback-pause"),
                                 QJsonObject{{QStringLiteral("playback"), m_id}});
        return;
    }
    // Held cues are dropped rather than paused, so no position change can start one during the
    // pause. The watches in m_running stay, because a paused cue still has to report its end.
    clearHoldingBay();
    for (Cue *cue : cueList())
        cue->pause();
    setStatus(1);
}

void Playback::stop(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("playback-stop"),
                                 QJsonObject{{QStringLiteral("playback"), m_id}});
        return;
    }
    clearHoldingBay();
    // The watches go before the cues are stopped, so that a signal sent by cue->stop() no longer
    // reaches the slots here, which could start followers or enter stop() again.
    clearRunningCues();
    for (Cue *cue : cueList()) {
        if (cue->status() != Cue::Completed)
            cue->stop();
    }
    setStatus(2);
}

void Playback::startCue(Cue *cue)
{
    // The four connections are kept with the cue so that exactly these can be undone later,
    // without touching other connections to the same cue.
    CueWatch watch;
    watch.cue = cue;
    watch.done = connect(cue, &Cue::cueIsDone, this, &Playback::cueIsDone);
    watch.error = connect(cue, &Cue::cueError, this, &Playback::cueError);
    watch.notCompleted = connect(cue, &Cue::cueNotCompleted, this, &Playback::cueIsNotCompleted);
    watch.interrupted = connect(cue, &Cue::cueInterrupted, this, &Playback::cueInterrupted);
    // Listed before the trigger: a cue can end within trigger(), and its slot must find the watch
    // to remove it. A watch added afterwards would stay behind and keep checkFinished() from ever
    // seeing an empty list.
    m_running << watch;
    cue->trigger(0);
}

void Playback::stopWatchingCue(Cue *cue)
{
    // Goes backwards so that takeAt() does not shift entries still to be visited, and does not
    // stop at the first match, so a cue watched twice loses both watches.
    for (int i = m_running.size() - 1; i >= 0; --i) {
        if (m_running.at(i).cue != cue)
            continue;
        const CueWatch watch = m_running.takeAt(i);
        disconnect(watch.done);
        disconnect(watch.error);
        disconnect(watch.notCompleted);
        disconnect(watch.interrupted);
    }
}

void Playback::clearRunningCues()
{
    while (!m_running.isEmpty()) {
        const CueWatch watch = m_running.takeLast();
        disconnect(watch.done);
        disconnect(watch.error);
        disconnect(watch.notCompleted);
        disconnect(watch.interrupted);
    }
}

void Playback::clearHoldingBay()
{
    if (m_holdingBay.isEmpty())
        return;
    addHistory(kPlaybackRunAutomatic, QStringLiteral("Has emptied the cues currently on hold"));
    while (!m_holdingBay.isEmpty())
        disconnect(m_holdingBay.takeLast().position);
}

void Playback::checkFinished()
{
    // A held cue counts as unfinished too, since a position change can still start it.
    if (!m_running.isEmpty() || !m_holdingBay.isEmpty())
        return;
    m_status = 2;
    emit statusUpdate(this);
}

void Playback::loadCueTree(Cue *cue)
{
    QList<Cue *> tree;
    Cue::collectTree(tree, cue);
    for (Cue *c : qAsConst(tree))
        c->setLoaded();
}

// Moves the trigger cue on first, to the first child or, from a leaf, back to the master cue. With
// autorun the cue then either jumps to its link or starts all its children together. For example,
// with two children of which the second is held until a device is above 5, the first starts now,
// the second goes to the holding bay, and the trigger cue is the first child.
void Playback::cueIsDone(Cue *myCue)
{
    stopWatchingCue(myCue);
    QStringList lines{myCue->name() + QStringLiteral(" is Done")};
    if (m_masterCue) {
        if (Cue *child = myCue->childAt(0)) {
            lines << QStringLiteral("Changed trigger cue to ") + child->name();
            setCurrentCue(child, false);
        } else {
            lines << QStringLiteral("Changed trigger master cue to ") + m_masterCue->name();
            setCurrentCue(m_masterCue, false);
        }
        if (myCue->isAutorun()) {
            lines << myCue->name() + QStringLiteral(" has autorun enabled");
            Cue *link = myCue->link();
            // nextLoop() is asked only when there is a link. Once it returns false the loops are
            // used up and the children are played instead.
            if (link && myCue->nextLoop()) {
                const QString of =
                    myCue->loops() == 0 ? QStringLiteral("infinite") : QString::number(myCue->loops());
                lines << QStringLiteral("Jumping to %1, loop %2 of %3")
                             .arg(link->name())
                             .arg(myCue->loopsDone())
                             .arg(of);
                lines << QStringLiteral("Playing ") + link->name();
                startCue(link);
            } else {
                for (Cue *child : myCue->children()) {
                    const Cue::HoldCondition hold = child->heldBy();
                    // A hold needs both a device and a condition; with either one missing the
                    // child starts at once.
                    if (hold.device && hold.activeWhen != Cue::NotSetWhen) {
                        lines << QStringLiteral("Added %1 to the holding bay until %2 is %3 %4")
                                     .arg(child->name(), hold.device->getSetting(0).toString(),
                                          Cue::activeWhenToLabel(hold.activeWhen))
                                     .arg(hold.value, 0, 'g', 6);
                        HoldEntry entry;
                        entry.cue = child;
                        // Each entry keeps its own connection, so releasing one cue leaves others
                        // held by the same device connected.
                        entry.position =
                            connect(hold.device, &Device::positionChanged, this, &Playback::positionChanged);
                        m_holdingBay << entry;
                        child->setHolding();
                    } else {
                        lines << QStringLiteral("Playing ") + child->name();
                        startCue(child);
                    }
                }
            }
        }
    } else if (m_store && !m_store->cues.isEmpty()) {
        // Cues of a store follow in list order and wrap around: in a store of three, index 2 gives
        // 3 < 3, which is false, so the first cue is next. A cue not in the list (index -1) also
        // leads to the first. The next cue only becomes the trigger cue; it is not started here.
        const int index = m_store->cues.indexOf(myCue);
        Cue *next = index >= 0 && index + 1 < m_store->cues.size() ? m_store->cues.at(index + 1)
                                                                   : m_store->cues.first();
        lines << QStringLiteral("Changed trigger cue to ") + next->name();
        setCurrentCue(next, false);
    }
    addHistory(kPlaybackRunAutomatic, lines.join(QStringLiteral("---")));
    checkFinished();
}

void Playback::cueError(Cue *myCue)
{
    stopWatchingCue(myCue);
    // The stop below marks every unfinished cue of the list interrupted; the
    // entry says why when the cue knows (a start refused while the motion
    // engine is not running yet), on a line of its own.
    // "interrupted": the cue's status from now on, as its icon names it.
    QString text = myCue->name() + QStringLiteral(" is interrupted");
    if (!myCue->errorReason().isEmpty())
        text += QStringLiteral("---") + myCue->errorReason() + QStringLiteral(": play it again in a moment");
    addHistory(kPlaybackRunAutomatic, text);
    stop(false);
    checkFinished();
}

void Playback::cueInterrupted(Cue *myCue, const QString &why)
{
    stopWatchingCue(myCue);
    addHistory(kPlaybackRunAutomatic, myCue->name() + QStringLiteral(" interrupted: ") + why);
    // Shown stopped, so that the next PLAY starts the trigger cue again.
    stop(false);
    checkFinished();
}

void Playback::cueIsNotCompleted(Cue *myCue)
{
    // Unlike an error or an interruption, this leaves the other running cues alone. No child is
    // started and the trigger cue stays where it is.
    stopWatchingCue(myCue);
    addHistory(kPlaybackRunAutomatic, myCue->name() + QStringLiteral(" is not Completed"));
    checkFinished();
}

bool Playback::holdHolds(const Cue *cue, const Device *device) const
{
    const Cue::HoldCondition hold = cue->heldBy();
    if (hold.device != device)
        return false;
    const double p = device->position();
    // The window applies to Equal and Different only. With a window of 0.5 and a hold value of 10,
    // position 10.4 is Equal (0.4 <= 0.5) and 10.6 is Different. Without settings the window is 0,
    // and Equal needs the exact value.
    const double window = m_settings ? m_settings->cueCompleteWindow() : 0;
    switch (hold.activeWhen) {
    case Cue::Equal:
        return std::fabs(p - hold.value) <= window;
    case Cue::Greater:
        return p > hold.value;
    case Cue::Lower:
        return p < hold.value;
    case Cue::Different:
        return std::fabs(p - hold.value) > window;
    default:
        return false;
    }
}

void Playback::positionChanged(Device *device)
{
    QList<int> released;
    for (int i = 0; i < m_holdingBay.size(); ++i) {
        // Copied, because startCue() below can change the bay while the entry is still in use.
        const HoldEntry entry = m_holdingBay.at(i);
        if (!device || !holdHolds(entry.cue, device))
            continue;
        disconnect(entry.position);
        addHistory(kPlaybackRunAutomatic, QStringLiteral("Playing ") + entry.cue->name());
        startCue(entry.cue);
        // Only noted here, so that the loop index stays valid. Removal then runs from the highest
        // index down: with 0 and 2 released, entry 2 goes first and entry 0 has not moved.
        released << i;
    }
    // startCue may have emptied the bay (a cue failing at once stops all).
    for (int k = released.size() - 1; k >= 0; --k) {
        if (released.at(k) < m_holdingBay.size())
            m_holdingBay.removeAt(released.at(k));
    }
}
