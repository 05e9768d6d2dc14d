#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class TimerEngine;

// The linear timecode module that can drive the show timer.
// Currently holds only what the show document and the items container use.
class Timecodes final : public QObject
{
    Q_OBJECT
public:
    Timecodes(int clientMode, TimerEngine *timerEngine, QObject *parent);

    bool isEnabled() const;
    // Applies "timecode-load", "timecode-release", "timecode-readltc".
    void processCommand(const QString &command, const QJsonObject &data);

    // Nothing of the module belongs to the show: clear does nothing, the
    // show-file form is always the empty object.
    void clear();
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
};
