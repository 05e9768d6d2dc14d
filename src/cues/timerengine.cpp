/*
 * Runs the show clock and triggers cues and timeline points when their time comes. loop advances
 * or reads the time, asks a published schedule whether something may be due and, if so, has
 * runRange do the work on the object's own thread. Cue status changes collect in m_pending; after
 * a short delay organiseCues sorts those cues into m_toTrigger and m_triggered and publishes a new
 * schedule. In mode 0 a change to these lists must be followed by publishSchedule, or loop decides
 * on old times. In other modes loop and processCommand do nothing, and state arrives through
 * statusFromJson.
 */
#include "cues/timerengine.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/cuestore.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "motion/motiongate.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// The delay restarts with each status change, so changes at 0, 30 and 60 ms lead to one
// organisation at 110 ms.
constexpr int kOrganiseDelayMs = 50;
const QJsonObject kTimerError{{QStringLiteral("code"), 101}};

// These values go to Utils::playbackStateName as plain integers and come back from
// playbackStateFromName, so they must keep the numbering used there.
enum TimerState { Playing = 0, Paused = 1, Stopped = 2, AtStart = 3 };

bool isPoint(const Cue *cue)
{
    return cue->kind() == Cue::TimeLineKind;
}

// Points count as running while still Loaded: runRange starts them and feeds them through the same
// test. Holding, completed or skipped points are left out.
bool pointRuns(const Cue *cue)
{
    return cue->status() == Cue::Loaded || cue->status() == Cue::Triggered;
}

QJsonArray uuidTexts(const QList<Cue *> &list)
{
    QJsonArray array;
    for (const Cue *cue : list)
        array.append(cue->uuidText());
    return array;
}

} // namespace

TimerEngine::TimerEngine(int clientMode, TimeCue *timeCue, TimeLine *timeLine, QObject *parent)
    : QObject(parent), m_timeCue(timeCue), m_timeLine(timeLine), m_mode(clientMode), m_organiseTimer(this),
      m_schedule(std::make_shared<Schedule>())
{
    m_organiseTimer.setSingleShot(true);
    m_organiseTimer.setInterval(kOrganiseDelayMs);
    connect(&m_organiseTimer, &QTimer::timeout, this, &TimerEngine::organiseCues);
    // Outside mode 0 no cue signal is connected, so the lists change through statusFromJson and
    // not through organiseCues.
    if (m_mode != 0)
        return;
    // A store loaded or released is organised as a whole: its cues may
    // already have the status it gives them (a playback holding the store
    // loads them) and then signal no change of their own.
    if (m_timeCue) {
        connect(m_timeCue, &TimeCue::cueCreated, this, &TimerEngine::cueAdded);
        connect(m_timeCue, &TimeCue::cueRemoved, this, &TimerEngine::cueRemoved);
        connect(m_timeCue, &TimeCue::storeStatusUpdate, this,
                [this](TimeCue::TimeCueStore *store) { storeStatusChanged(store); });
    }
    if (m_timeLine) {
        connect(m_timeLine, &TimeLine::cueCreated, this, &TimerEngine::cueAdded);
        connect(m_timeLine, &TimeLine::cueRemoved, this, &TimerEngine::cueRemoved);
        connect(m_timeLine, &TimeLine::storeStatusUpdate, this,
                [this](TimeLine::TimeLineStore *store) { storeStatusChanged(store); });
    }
    // Direct: timerChanged may be emitted on the engine thread.
    connect(
        this, &TimerEngine::timerChanged, this, [this] { m_timeChanged = true; }, Qt::DirectConnection);
    // These flags collect what the next partial statusJson has to send. They are atomic because a
    // signal may set one on one thread while statusJson clears it on another.
    connect(
        this, &TimerEngine::statusUpdate, this, [this] { m_statusChanged = true; }, Qt::DirectConnection);
    connect(
        this, &TimerEngine::toTriggerCueListChanged, this, [this] { m_toTriggerChanged = true; },
        Qt::DirectConnection);
    connect(
        this, &TimerEngine::triggeredCueListChanged, this, [this] { m_triggeredChanged = true; },
        Qt::DirectConnection);
}

TimerEngine::~TimerEngine() = default;

// --- Step ------------------------------------------------------------------

void TimerEngine::loop(int period)
{
    if (m_mode != 0)
        return;
    int time = m_time.load();
    const int last = m_lastTime.load();
    if (m_timecodeLoaded.load()) {
        // With timecode loaded the time is taken over as it stands and the period is not used. An
        // unchanged time ends the step, so a halted timecode fires nothing.
        time = int(m_timecodeTime.load());
        m_time.store(time);
        if (time == last)
            return;
        // m_lastTime follows the timecode while the timer is not playing. Play then begins its
        // range at the present time and does not catch up on cues that passed before.
        if (!m_playing.load()) {
            m_lastTime.store(time);
            emit timerChanged();
            return;
        }
    } else if (!m_playing.load()) {
        // Reports a time set while stopped: setReference stores the new value without emitting
        // timerChanged, and the next step finds the difference.
        if (last != time) {
            m_lastTime.store(time);
            emit timerChanged();
        }
        return;
    } else {
        time += period;
        m_time.store(time);
        if (time == last)
            return;
    }
    if (!mayBeDue(last, time)) {
        // While a hand-over waits, m_lastTime belongs to runRange. Moving it here would take the
        // start of the range away from the next hand-over.
        if (!m_handOverPending.load()) {
            m_lastTime.store(time);
            emit timerChanged();
        }
        return;
    }
    // When the loop already runs on the object's thread, the range is handled within the step and
    // no event is queued.
    if (QThread::currentThread() == thread()) {
        runRange(last, time);
        return;
    }
    // One hand-over at a time; while one waits the next range starts where
    // it ends, so nothing is missed.
    if (m_handOverPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this, last, time] { runRange(last, time); }, Qt::QueuedConnection);
}

bool TimerEngine::mayBeDue(int from, int to) const
{
    std::shared_ptr<const Schedule> schedule;
    {
        // The lock covers just the copy of the pointer. The shared pointer keeps this schedule
        // alive when publishSchedule replaces it during the search.
        QMutexLocker lock(&m_scheduleMutex);
        schedule = m_schedule;
    }
    // Once the earliest running point is reached, every later step counts as due, because a
    // running point is given the time at each step and not once.
    if (schedule->firstPoint <= to)
        return true;
    const auto &times = schedule->cueTimes;
    // Finds the first cue time not before the start of the range. With times 1000 and 2500, a step
    // from 980 to 1000 finds 1000 and is due; one from 1020 to 1040 finds 2500 and is not.
    const auto it = std::lower_bound(times.begin(), times.end(), qint64(from));
    return it != times.end() && *it <= to;
}

void TimerEngine::runRange(int from, int to)
{
    // Cleared before the work, so the engine thread can queue the next range while this one is
    // being handled.
    m_handOverPending.store(false);
    // Stopped or paused meanwhile: nothing fires.
    if (!m_playing.load())
        return;
    // Works on a copy, because trigger can emit signals whose handlers change the member lists
    // during the loop.
    const QList<Cue *> triggered = m_triggered;
    // A cue that fails stops the timer; nothing after it is triggered.
    for (Cue *cue : triggered) {
        // A running point gets the present show time at every step, also when it has been
        // triggered before. Points still waiting in m_toTrigger get the same treatment below.
        if (isPoint(cue) && pointRuns(cue) && cue->timeMs() <= to)
            cue->trigger(to);
        // A cue that fails reaches cueError, which stops the timer during the call. The return
        // leaves m_lastTime and the status text of the error untouched.
        if (!m_playing.load())
            return;
    }
    const QList<Cue *> toTrigger = m_toTrigger;
    for (Cue *cue : toTrigger) {
        if (isPoint(cue)) {
            if (pointRuns(cue) && cue->timeMs() <= to)
                cue->trigger(to);
            if (!m_playing.load())
                return;
            continue;
        }
        const qint64 at = cue->timeMs();
        // Both ends of the range count, so neighbouring ranges share a time: a cue at 1000 fits
        // 980 to 1000 and 1000 to 1020. The Loaded test keeps one that has run from running again.
        if (cue->status() != Cue::Loaded || at < from || at > to)
            continue;
        if (cue->isCheckpoint() && !cue->isAtTargets()) {
            emit serverRemoteCommand(QStringLiteral("timer-error"), kTimerError);
            // stop sets its own status text, so the text for the checkpoint has to be written
            // after it.
            stop(false);
            m_statusText = QStringLiteral("Cue Checkpoint Failed - Stopping Timer");
            emit statusUpdate();
            return;
        }
        cue->trigger(0);
        if (!m_playing.load())
            return;
    }
    // Stored only when the whole range has been handled; the next range starts here.
    m_lastTime.store(to);
    emit timerChanged();
}

// --- Operations ----------------------------------------------------------

void TimerEngine::echo(const QString &command, const QJsonObject &data)
{
    emit serverRemoteCommand(command, data);
}

void TimerEngine::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusUpdate();
}

bool TimerEngine::checkpointFails(bool timeCuesOnly) const
{
    const int now = m_time.load();
    for (const Cue *cue : m_toTrigger) {
        if (timeCuesOnly && isPoint(cue))
            continue;
        // Only cues exactly at the present time are looked at. Those further ahead are tested by
        // runRange when their time comes.
        if (cue->timeMs() == now && cue->isCheckpoint() && !cue->isAtTargets())
            return true;
    }
    return false;
}

void TimerEngine::failCheckpoint()
{
    stop(false);
    m_statusText = QStringLiteral("Cue Checkpoint Failed");
    emit statusUpdate();
    emit serverRemoteCommand(QStringLiteral("timer-error"), kTimerError);
}

// Returns true only when the caller is to start cues now. A remote request, a timer already
// playing, a refusal by the motion gate or a failed checkpoint gives false.
bool TimerEngine::beginPlay(const QString &command, bool timeCuesOnly, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(command, QJsonObject());
        return false;
    }
    if (m_playing.load())
        return false;
    if (m_motionGate && !m_motionGate->admit(QStringLiteral("Timer"), command))
        return false;
    // Set before the checkpoint test, because failCheckpoint goes through stop, which stops cues
    // and sets the status only if the timer was playing or paused.
    m_playing = true;
    if (checkpointFails(timeCuesOnly)) {
        failCheckpoint();
        return false;
    }
    return true;
}

void TimerEngine::playLoaded(bool remote)
{
    const QString command = QStringLiteral("timer-play-loaded");
    if (!beginPlay(command, true, remote))
        return;
    setStatus(Playing);
    m_statusText = QStringLiteral("Timer Playing (Loaded Cues Only)");
    emit statusUpdate();
    const int now = m_time.load();
    const QList<Cue *> toTrigger = m_toTrigger;
    for (Cue *cue : toTrigger) {
        if (cue->status() != Cue::Loaded)
            continue;
        // With the time at 5000, a loaded cue at 4000 is marked skipped, one at 5000 starts at
        // once and one at 6000 waits for loop. Holding cues are passed over, which is the
        // difference from playAll.
        if (cue->timeMs() < now)
            cue->setSkipped();
        else if (cue->timeMs() == now)
            cue->trigger(now);
        // A cue that failed has stopped the timer, which said so.
        if (!m_playing.load())
            return;
    }
    echo(command);
}

void TimerEngine::playAll(bool remote)
{
    const QString command = QStringLiteral("timer-play-all");
    if (!beginPlay(command, false, remote))
        return;
    const int now = m_time.load();
    // Cues paused within the last organisation window may still stand in
    // the triggered list; they are holding all the same.
    const QList<Cue *> cues = m_toTrigger + m_triggered;
    for (Cue *cue : cues) {
        // A timeline point runs from the present show time.
        const qint64 at = isPoint(cue) ? now : 0;
        if (cue->status() == Cue::Holding) {
            cue->trigger(at);
        } else if (cue->status() == Cue::Loaded) {
            if (cue->timeMs() < now)
                cue->setSkipped();
            else if (cue->timeMs() == now)
                cue->trigger(at);
        }
        // A cue that failed has stopped the timer, which said so.
        if (!m_playing.load())
            return;
    }
    // Set after the cues have started. Set earlier, it would show Playing for a moment even when a
    // cue fails and stops the timer.
    setStatus(Playing);
    m_statusText = QStringLiteral("Timer Playing all Cues (holding and loaded)");
    emit statusUpdate();
    echo(command);
}

void TimerEngine::pause(bool remote)
{
    const QString command = QStringLiteral("timer-pause");
    if (remote) {
        emit clientRemoteCommand(command, QJsonObject());
        return;
    }
    // The exchange makes a second pause leave cues and status alone; it just repeats the text and
    // the echo.
    if (m_playing.exchange(false)) {
        // Only running cues hold; completed and skipped cues keep their
        // status so that play all does not run them again.
        const QList<Cue *> triggered = m_triggered + m_toTrigger;
        // Both lists are searched, since a cue triggered within the last organisation delay may
        // still stand in m_toTrigger.
        for (Cue *cue : triggered) {
            if (cue->status() == Cue::Triggered)
                cue->pause();
        }
        setStatus(Paused);
    }
    m_statusText = QStringLiteral("Timer Paused");
    emit statusUpdate();
    echo(command);
}

void TimerEngine::stop(bool remote)
{
    const QString command = QStringLiteral("timer-stop");
    if (remote) {
        emit clientRemoteCommand(command, QJsonObject());
        return;
    }
    const bool wasPlaying = m_playing.exchange(false);
    // A paused timer is no longer playing but still has holding cues, so the status is tested as
    // well. In other states the cues are left alone.
    if (wasPlaying || m_status == Paused) {
        const QList<Cue *> cues = m_triggered + m_toTrigger;
        for (Cue *cue : cues) {
            if (cue->status() == Cue::Triggered || cue->status() == Cue::Holding)
                cue->stop();
        }
        setStatus(Stopped);
    }
    m_statusText = QStringLiteral("Timer Stopped");
    emit statusUpdate();
    echo(command);
}

void TimerEngine::setReference(int newTime, bool remote)
{
    const QString command = QStringLiteral("timer-reference");
    const QJsonObject data{{QStringLiteral("new-time"), newTime}};
    if (remote) {
        emit clientRemoteCommand(command, data);
        return;
    }
    // The time does not change while the timer plays; only the echo goes out then.
    if (!m_playing.load()) {
        // Zero works in two steps: from 5000, the first request rewinds the time and keeps the
        // cues as they are, and a second one, with the time already 0, loads the cues again. Any
        // other value just moves the time.
        if (newTime != 0 || m_time.load() != 0) {
            m_time.store(newTime);
            if (newTime == 0) {
                m_status = AtStart;
                emit statusUpdate();
            }
        } else {
            const QList<Cue *> cues = m_toTrigger + m_triggered;
            for (Cue *cue : cues)
                cue->setLoaded();
            m_time.store(0);
            m_status = AtStart;
            emit statusUpdate();
        }
    }
    echo(command, data);
}

void TimerEngine::restart(bool remote)
{
    const QString command = QStringLiteral("timer-restart");
    if (remote) {
        emit clientRemoteCommand(command, QJsonObject());
        return;
    }
    // With timecode loaded the time comes from outside and cannot be rewound, so restart stops the
    // timer and loads the cues again in one step.
    if (m_timecodeLoaded.load()) {
        stop(false);
        const QList<Cue *> cues = m_toTrigger + m_triggered;
        for (Cue *cue : cues)
            cue->setLoaded();
        m_statusText = QStringLiteral("Timer Stopped and cues re-loaded");
    } else if (m_playing.load()) {
        m_statusText = QStringLiteral("Timer Playing. Stop the timer to reload");
    } else {
        // Follows the two steps of setReference, so a first restart rewinds and a second one loads
        // the cues again.
        setReference(0, false);
        setStatus(AtStart);
        m_statusText.clear();
    }
    emit statusUpdate();
    echo(command);
}

void TimerEngine::setTimecodeLoaded(bool loaded)
{
    // Stops first, so that no cue keeps running while the source of the time changes.
    stop(false);
    m_timecodeLoaded.store(loaded);
}

void TimerEngine::processCommand(const QString &command, const QJsonObject &data)
{
    if (m_mode != 0 || command.split(QLatin1Char('-')).value(0) != QLatin1String("timer"))
        return;
    if (command == QLatin1String("timer-play-all")) {
        playAll(false);
    } else if (command == QLatin1String("timer-play-loaded")) {
        playLoaded(false);
    } else if (command == QLatin1String("timer-pause")) {
        pause(false);
    } else if (command == QLatin1String("timer-stop")) {
        stop(false);
    } else if (command == QLatin1String("timer-restart")) {
        restart(false);
    } else if (command == QLatin1String("timer-reference")) {
        const QJsonValue value = data.value(QStringLiteral("new-time"));
        // A missing or non-numeric time is logged and dropped; taken as 0 it would rewind the
        // show.
        if (value.isDouble())
            setReference(Utils::truncateToInt(value.toDouble()), false);
        else
            qCDebug(lcCues) << "TimerEngine: timer-reference without a numeric new-time";
    }
}

// --- Cue lists -----------------------------------------------------------

void TimerEngine::cueAdded(Cue *cue)
{
    if (!cue)
        return;
    // A unique connection keeps a cue that is announced twice from reporting each change twice.
    connect(cue, &Cue::cueStatusChanged, this, &TimerEngine::cueStatusChanged, Qt::UniqueConnection);
    connect(cue, &Cue::cueError, this, &TimerEngine::cueError, Qt::UniqueConnection);
}

void TimerEngine::cueRemoved(QUuid uuid)
{
    const auto matches = [&uuid](const Cue *cue) { return cue->uuid() == uuid; };
    const auto drop = [&matches](QList<Cue *> &list) {
        const int before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
        return list.size() != before;
    };
    // The lists hold plain pointers and the cue is about to be deleted, so it has to leave all
    // three. The pending list feeds no schedule or signal, so its result is not needed.
    drop(m_pending);
    const bool toTriggerChanged = drop(m_toTrigger);
    const bool triggeredChanged = drop(m_triggered);
    // Published before the signals, so loop no longer counts on the cue by the time handlers run.
    if (toTriggerChanged || triggeredChanged)
        publishSchedule();
    if (toTriggerChanged)
        emit toTriggerCueListChanged();
    if (triggeredChanged)
        emit triggeredCueListChanged();
}

void TimerEngine::cueStatusChanged(Cue *cue)
{
    if (!cue)
        return;
    const CueStore *store = nullptr;
    if (m_timeCue)
        store = m_timeCue->findStoreOfCue(cue->uuid());
    if (!store && m_timeLine)
        store = m_timeLine->findStoreOfCue(cue->uuid());
    if (!store)
        return;
    // In a released store only the change to Released goes through, which takes the cue out of the
    // lists. Other changes would bring it back into them.
    if (cue->status() != Cue::Released && store->state == Utils::StoreReleased)
        return;
    // Queued once however often it changes, because organiseCues reads the status when it runs and
    // not when the signal came.
    if (!m_pending.contains(cue))
        m_pending.append(cue);
    m_organiseTimer.start();
}

void TimerEngine::storeStatusChanged(const CueStore *store)
{
    if (!store)
        return;
    const QList<Cue *> cues = store->tree();
    for (Cue *cue : cues)
        cueStatusChanged(cue);
}

void TimerEngine::cueError(Cue *cue)
{
    Q_UNUSED(cue)
    emit serverRemoteCommand(QStringLiteral("timer-error"), kTimerError);
    // The stop also ends the loops in runRange, playLoaded and playAll, which test m_playing after
    // each trigger. The text follows because stop writes its own.
    stop(false);
    m_statusText =
        QStringLiteral("Cue Error: Check device or object status, if TimeLine check devices are in path");
    emit statusUpdate();
}

void TimerEngine::organiseCues()
{
    while (!m_pending.isEmpty()) {
        Cue *cue = m_pending.takeLast();
        // Taken out of both lists before it is placed, so a cue stands in one of them at most.
        // Statuses not named in the switch, such as Released, leave it in neither.
        m_toTrigger.removeAll(cue);
        m_triggered.removeAll(cue);
        switch (cue->status()) {
        case Cue::Triggered:
        case Cue::Skipped:
        case Cue::Interrupted:
        case Cue::Completed:
            m_triggered.append(cue);
            break;
        case Cue::Loaded:
        case Cue::Holding:
            m_toTrigger.append(cue);
            break;
        default:
            break;
        }
    }
    Cue::sortByTime(m_toTrigger, false);
    Cue::sortByTime(m_triggered, true);
    publishSchedule();
    emit toTriggerCueListChanged();
    emit triggeredCueListChanged();
}

void TimerEngine::publishSchedule()
{
    auto schedule = std::make_shared<Schedule>();
    schedule->cueTimes.reserve(size_t(m_toTrigger.size()));
    const auto notePoint = [&schedule](const Cue *cue) {
        if (isPoint(cue) && pointRuns(cue))
            schedule->firstPoint = std::min(schedule->firstPoint, cue->timeMs());
    };
    // Time cues enter only while Loaded, so holding ones do not make a step due. Points from both
    // lists are reduced to the earliest running time.
    for (const Cue *cue : qAsConst(m_toTrigger)) {
        if (isPoint(cue))
            notePoint(cue);
        else if (cue->status() == Cue::Loaded)
            schedule->cueTimes.push_back(cue->timeMs());
    }
    for (const Cue *cue : qAsConst(m_triggered))
        notePoint(cue);
    // mayBeDue searches with lower_bound, which needs ascending times.
    std::sort(schedule->cueTimes.begin(), schedule->cueTimes.end());
    // The schedule is built in full before the lock is taken, so loop waits for no more than the
    // swap of a pointer.
    QMutexLocker lock(&m_scheduleMutex);
    m_schedule = std::move(schedule);
}

void TimerEngine::clear()
{
    m_toTrigger.clear();
    m_triggered.clear();
    m_pending.clear();
    // An empty schedule has to be published as well, or loop would go on finding the old times
    // due.
    publishSchedule();
    emit triggeredCueListChanged();
    emit toTriggerCueListChanged();
}

// --- Show file and status ------------------------------------------------

QJsonObject TimerEngine::toJson() const
{
    return QJsonObject();
}

void TimerEngine::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject TimerEngine::statusJson(bool full)
{
    QJsonObject json;
    const auto due = [full](std::atomic_bool &flag) {
        // A full status reports everything and leaves the flags set, so the next partial one still
        // sends the changes. A partial one clears the flag before the value is read, so a change
        // arriving in between is sent next time.
        return full ? (flag.load(), true) : flag.exchange(false);
    };
    if (due(m_timeChanged))
        json.insert(QStringLiteral("current-time"), m_time.load());
    if (due(m_statusChanged)) {
        json.insert(QStringLiteral("is-playing"), m_playing.load());
        json.insert(QStringLiteral("status"), Utils::playbackStateName(m_status));
        json.insert(QStringLiteral("status-text"), m_statusText);
    }
    if (due(m_triggeredChanged))
        json.insert(QStringLiteral("triggered-cues"), uuidTexts(m_triggered));
    if (due(m_toTriggerChanged))
        json.insert(QStringLiteral("totrigger-cues"), uuidTexts(m_toTrigger));
    return json;
}

void TimerEngine::statusFromJson(const QJsonObject &status)
{
    // Stored before the signals below, so a statusUpdate handler already sees the new playing
    // state. A key that is absent or of another type leaves its value as it was.
    const QJsonValue playing = status.value(QStringLiteral("is-playing"));
    if (playing.isBool())
        m_playing = playing.toBool();
    const QJsonValue state = status.value(QStringLiteral("status"));
    if (state.isString()) {
        const int value = Utils::playbackStateFromName(state.toString());
        if (value != m_status) {
            m_status = value;
            emit statusUpdate();
        }
    }
    const QJsonValue text = status.value(QStringLiteral("status-text"));
    if (text.isString() && text.toString() != m_statusText) {
        m_statusText = text.toString();
        emit statusUpdate();
    }
    const QJsonValue current = status.value(QStringLiteral("current-time"));
    if (current.isDouble()) {
        const int time = Utils::truncateToInt(current.toDouble());
        m_time.store(time);
        // The time is compared with the last one announced, so a repeated status does not emit
        // timerChanged again.
        if (time != m_lastTime.load()) {
            m_lastTime.store(time);
            emit timerChanged();
        }
    }
    if (rebuildList(m_toTrigger, status.value(QStringLiteral("totrigger-cues"))))
        emit toTriggerCueListChanged();
    if (rebuildList(m_triggered, status.value(QStringLiteral("triggered-cues"))))
        emit triggeredCueListChanged();
}

Cue *TimerEngine::findCue(const QUuid &uuid) const
{
    Cue *cue = m_timeCue ? m_timeCue->findCue(uuid) : nullptr;
    if (!cue && m_timeLine)
        cue = m_timeLine->findCue(uuid);
    return cue;
}

// Returns whether the list changed, so the caller signals only then. A value that is no array
// leaves the list alone. With A, B, C in the list and A, C in the array, C is cut from the end and
// B is then replaced by C.
bool TimerEngine::rebuildList(QList<Cue *> &list, const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    bool changed = false;
    while (list.size() > array.size()) {
        list.removeLast();
        changed = true;
    }
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        Cue *cue = element.isString() ? findCue(Utils::textToUuid(element)) : nullptr;
        if (!cue) {
            qCDebug(lcCues) << "TimerEngine: cue list names an unknown cue; list emptied";
            // One unknown uuid empties the whole list, since a partial list would show a wrong
            // order. It returns true even if the list was empty before.
            list.clear();
            return true;
        }
        if (i < list.size()) {
            if (list.at(i) != cue) {
                list[i] = cue;
                changed = true;
            }
        } else {
            list.append(cue);
            changed = true;
        }
    }
    return changed;
}

// --- Time texts ----------------------------------------------------------

QString TimerEngine::timeToText(int ms, bool withSign)
{
    // Widened before the sign is dropped, because the lowest int has no positive counterpart in
    // int. For -3723004 the parts are 1, 2, 3 and 4, giving "01:02:03.004", with "-" in front when
    // the sign is asked for; zero gets "+".
    const qint64 value = std::llabs(qint64(ms));
    const QString text = QStringLiteral("%1:%2:%3.%4")
                             .arg(value / 3600000, 2, 10, QLatin1Char('0'))
                             .arg(value % 3600000 / 60000, 2, 10, QLatin1Char('0'))
                             .arg(value % 60000 / 1000, 2, 10, QLatin1Char('0'))
                             .arg(value % 1000, 3, 10, QLatin1Char('0'));
    if (!withSign)
        return text;
    return (ms < 0 ? QLatin1Char('-') : QLatin1Char('+')) + text;
}

int TimerEngine::timeToMs(int hours, int minutes, int seconds, int milliseconds)
{
    // Parts are not limited to their usual range, so 90 minutes count as one and a half hours. The
    // sum is an int, so the total must stay below about 596 hours. 1, 2, 3 and 4 give 3723004.
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + milliseconds;
}
