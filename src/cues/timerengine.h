#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include "motion/enginetickclient.h"

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

class Cue;
struct CueStore;
class MotionGate;
class TimeCue;
class TimeLine;

// The show timer: a show clock (ms) that fires the time cues of the loaded
// time-cue stores and streams the points of the loaded timeline stores.
//
// Threads: the timer lives on the back end's worker thread (its own
// thread), which also owns the cues. The motion engine calls loop() on its
// thread outside the engine mutex; the step only moves the atomic clock
// fields and decides from a schedule snapshot whether any cue may be due.
// When one may be, it hands the range over in one queued call per tick;
// the cue calls (trigger, isAtTargets, stop) and every change of cues and
// lists happen in that call on the timer's thread, on the lists as they
// are then, so a cue removed in between is simply not there any more.
// A mirror (mode 1) ignores commands and the step; it shows the state it
// receives.
class TimerEngine final : public QObject, public EngineTickClient
{
    Q_OBJECT
public:
    TimerEngine(int clientMode, TimeCue *timeCue, TimeLine *timeLine, QObject *parent);
    ~TimerEngine() override;

    // Routes the "timer-…" commands; ignored on a mirror.
    void processCommand(const QString &command, const QJsonObject &data);

    // Empties the lists of cues to trigger and of triggered cues.
    void clear();

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    // Delta (full clear) writes the groups whose flag is set and clears them.
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

    void engineTick(int periodMs) override { loop(periodMs); }

    // The gate a play asks first: a timer that cannot move anything does not
    // start (it would run its cues once the engine runs). Null admits every
    // play. Not owned; set before the first command.
    void setMotionGate(MotionGate *gate) { m_motionGate = gate; }

    // Each operation with remote set only sends its command; otherwise it is
    // applied and echoed. Timer thread.
    void playAll(bool remote);
    void playLoaded(bool remote);
    void pause(bool remote);
    void stop(bool remote);
    void restart(bool remote);
    void setReference(int newTime, bool remote);

    // PlaybackState: 0 playing, 1 paused, 2 stopped, 3 at-start.
    int status() const { return m_status; }
    bool isPlaying() const { return m_playing.load(); }
    QString statusText() const { return m_statusText; }
    int time() const { return m_time.load(); }
    int lastTime() const { return m_lastTime.load(); }
    QString currentTimeText() const { return timeToText(m_time.load(), false); }
    QList<Cue *> toTriggerCues() const { return m_toTrigger; }
    QList<Cue *> triggeredCues() const { return m_triggered; }

    // Stops the timer, then makes the clock follow the timecode (true) or
    // count engine ticks again (false). Timer thread.
    void setTimecodeLoaded(bool loaded);
    bool isTimecodeLoaded() const { return m_timecodeLoaded.load(); }
    // The last decoded timecode time (ms); nothing else. Any thread.
    void setTimecodeTime(qint64 ms) { m_timecodeTime.store(ms); }
    qint64 timecodeTime() const { return m_timecodeTime.load(); }

    // hh:mm:ss.zzz of |ms| (hours unbounded), signed "+"/"-" on request.
    static QString timeToText(int ms, bool withSign);
    static int timeToMs(int hours, int minutes, int seconds, int milliseconds);

public slots:
    // Engine tick (period in ms); engine thread, outside the engine mutex.
    // Called on the timer's own thread it runs a due range at once.
    void loop(int period);
    void cueAdded(Cue *cue);
    void cueRemoved(QUuid uuid);
    void cueStatusChanged(Cue *cue);
    void cueError(Cue *cue);
    void organiseCues();

signals:
    void timerChanged();
    // Playing state or status changed.
    void statusUpdate();
    void toTriggerCueListChanged();
    void triggeredCueListChanged();
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    // What the engine thread may read: the times of the loaded time cues
    // (ascending) and the earliest time of a loaded or running timeline
    // point. Rebuilt on the timer thread whenever the lists change.
    struct Schedule
    {
        std::vector<qint64> cueTimes;
        qint64 firstPoint = std::numeric_limits<qint64>::max();
    };

    bool mayBeDue(int from, int to) const;
    // The part of a step that touches cues; timer thread.
    void runRange(int from, int to);
    bool checkpointFails(bool timeCuesOnly) const;
    // The common start of both plays: the remote form, already playing, and
    // the checkpoint test; true when the play goes on.
    bool beginPlay(const QString &command, bool timeCuesOnly, bool remote);
    void failCheckpoint();
    void setStatus(int status);
    // Every cue of a store whose state changed, as if each had changed.
    void storeStatusChanged(const CueStore *store);
    void echo(const QString &command, const QJsonObject &data = QJsonObject());
    void publishSchedule();
    bool rebuildList(QList<Cue *> &list, const QJsonValue &value);
    Cue *findCue(const QUuid &uuid) const;

    TimeCue *m_timeCue;                 // not owned
    TimeLine *m_timeLine;               // not owned
    MotionGate *m_motionGate = nullptr; // not owned; see setMotionGate
    const int m_mode;
    // Timer thread.
    QList<Cue *> m_toTrigger; // loaded or holding, by time ascending
    QList<Cue *> m_triggered; // triggered, skipped, interrupted, completed, by time descending
    QList<Cue *> m_pending;   // status changed since the last organisation
    QTimer m_organiseTimer;
    int m_status = 2;
    QString m_statusText;
    // Shared by the engine thread's step and the timer thread.
    std::atomic_int m_time{0};             // ms
    std::atomic_int m_lastTime{0};         // ms, the show time at the end of the previous step
    std::atomic<qint64> m_timecodeTime{0}; // ms
    std::atomic_bool m_timecodeLoaded{false};
    std::atomic_bool m_playing{false};
    // Set while a handed-over range waits for the timer thread.
    std::atomic_bool m_handOverPending{false};
    // Status-delta flags; set by the signals (timerChanged may come from the
    // engine thread), cleared by a delta.
    std::atomic_bool m_timeChanged{false};
    std::atomic_bool m_statusChanged{false};
    std::atomic_bool m_toTriggerChanged{false};
    std::atomic_bool m_triggeredChanged{false};
    // Guards only the pointer swap; held for a copy, never across cue calls.
    mutable QMutex m_scheduleMutex;
    std::shared_ptr<const Schedule> m_schedule;
};
