#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "motion/enginetickclient.h"

#include <atomic>

class TimeCue;
class TimeLine;

// The show timer, stepped by the motion engine.
// Currently holds only what the show document, the items container and the
// timecode module use: the stop and the timecode hand-over. Running the
// clock and its cues joins it later.
class TimerEngine final : public QObject, public EngineTickClient
{
    Q_OBJECT
public:
    TimerEngine(int clientMode, TimeCue *timeCue, TimeLine *timeLine, QObject *parent);

    // Applies "timer-play-all", "timer-play-loaded", "timer-pause",
    // "timer-stop", "timer-restart", "timer-reference".
    void processCommand(const QString &command, const QJsonObject &data);

    // Empties the lists of cues to trigger and of triggered cues.
    void clear();

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

    void engineTick(int periodMs) override { loop(periodMs); }

    // With remote set only sends "timer-stop". Otherwise: the status becomes
    // stopped when it was playing, the text "Timer Stopped", echo
    // "timer-stop".
    void stop(bool remote);
    // PlaybackState: 0 playing, 1 paused, 2 stopped, 3 at-start.
    int status() const { return m_status; }
    bool isPlaying() const { return m_playing.load(); }
    QString statusText() const { return m_statusText; }

    // Stops the timer, then makes the clock follow the timecode (true) or
    // count engine ticks again (false). Worker thread.
    void setTimecodeLoaded(bool loaded);
    bool isTimecodeLoaded() const { return m_timecodeLoaded.load(); }
    // The last decoded timecode time (ms); nothing else. Worker thread.
    void setTimecodeTime(qint64 ms) { m_timecodeTime.store(ms); }
    qint64 timecodeTime() const { return m_timecodeTime.load(); }

public slots:
    // Engine tick (period in ms), called on the engine thread outside the
    // engine mutex.
    void loop(int period);

signals:
    void timerChanged();
    // Playing state or status changed.
    void statusUpdate();
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    // Read by the engine thread's step, written in the worker thread.
    std::atomic<qint64> m_timecodeTime{0}; // ms
    std::atomic_bool m_timecodeLoaded{false};
    std::atomic_bool m_playing{false};
    // Worker thread.
    int m_status = 2;
    QString m_statusText;
};
