#include "cues/timerengine.h"

TimerEngine::TimerEngine(int clientMode, TimeCue *timeCue, TimeLine *timeLine, QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(clientMode)
    Q_UNUSED(timeCue)
    Q_UNUSED(timeLine)
}

void TimerEngine::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void TimerEngine::clear() {}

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
    Q_UNUSED(full)
    return QJsonObject();
}

void TimerEngine::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}

void TimerEngine::loop(int period)
{
    Q_UNUSED(period)
}

void TimerEngine::stop(bool remote)
{
    const QString command = QStringLiteral("timer-stop");
    if (remote) {
        emit clientRemoteCommand(command, QJsonObject());
        return;
    }
    if (m_playing.exchange(false) && m_status != 2) {
        m_status = 2;
        emit statusUpdate();
    }
    m_statusText = QStringLiteral("Timer Stopped");
    emit serverRemoteCommand(command, QJsonObject());
}

void TimerEngine::setTimecodeLoaded(bool loaded)
{
    stop(false);
    m_timecodeLoaded.store(loaded);
}
