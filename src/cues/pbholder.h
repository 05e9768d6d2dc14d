#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Cue;
class Playback;
class ShowSettings;
class SimpleCue;
class TimeCue;

// The holder of the show's 32 playbacks (ids 1 to 32, in id order; the
// list never changes). Routes the "playback" commands, gathers the
// playbacks' show-file and status parts, and keeps the playbacks clear of
// removed cues and stores.
// Thread: the thread of the show document; no lock.
class PBHolder final : public QObject
{
    Q_OBJECT
public:
    static constexpr int PlaybackCount = 32;

    PBHolder(SimpleCue *simpleCue, TimeCue *timeCue, ShowSettings *showSettings, QObject *parent);

    QList<Playback *> playbacks() const { return m_playbacks; }
    // The playback a JSON number names (1 to 32, truncated), or null.
    Playback *playbackFor(const QJsonValue &number) const;

    // Hands a "playback" command to the playback numbered by "playback",
    // with the user who sent it.
    void processCommand(const QString &command, const QJsonObject &data, const QString &user);

    // Releases every playback; the playbacks stay.
    void clear();

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);
    // A tree cue was created: refreshes the playbacks whose tree holds it.
    void cueCreated(Cue *cue);
    // A tree cue is about to go: the playbacks drop it.
    void cueRemoved(QUuid uuid);

private:
    QList<Playback *> m_playbacks;
};
