#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class Items;
class ShowSettings;

// The tree cues of a show.
// Currently holds only what the show document and the items container use.
class SimpleCue final : public QObject
{
    Q_OBJECT
public:
    SimpleCue(Items *items, ShowSettings *showSettings, QObject *parent);

    // Applies a command whose first word is "simplecue".
    void processCommand(const QString &command, const QJsonObject &data);

    // Removes every cue.
    void clear();
    void clearDeviceTargets();
    void clearConstructTargets();
    void clearIoTargets();

    int topCueCount() const;
    int cueCount() const;

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
};
