#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class ShowSettings;
class SimpleCue;
class TimeCue;

// The holder of the show's 32 playbacks.
// Currently holds only what the show document and the items container use.
class PBHolder final : public QObject
{
    Q_OBJECT
public:
    PBHolder(SimpleCue *simpleCue, TimeCue *timeCue, ShowSettings *showSettings, QObject *parent);

    // Hands a "playback" command to the playback numbered by "playback"
    // (1 to 32), with the user who sent it.
    void processCommand(const QString &command, const QJsonObject &data, const QString &user);

    // Drops the master cue of every playback; the playbacks stay.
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
