#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "motion/enginetickclient.h"

class TimeCue;
class TimeLine;

// The show timer, stepped by the motion engine.
// Currently holds only what the show document and the items container use.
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

public slots:
    // Engine tick (period in ms), called on the engine thread outside the
    // engine mutex.
    void loop(int period);

signals:
    void timerChanged();
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
};
