#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class Items;
class ShowSettings;

// The time cues of a show, kept in stores.
// Currently holds only what the show document and the items container use.
class TimeCue final : public QObject
{
    Q_OBJECT
public:
    TimeCue(Items *items, ShowSettings *showSettings, QObject *parent);

    // Applies a command whose first word is "timecue".
    void processCommand(const QString &command, const QJsonObject &data);

    // Removes every store with its cues.
    void clear();
    void clearDeviceTargets();
    void clearConstructTargets();
    void clearIoTargets();

    int storeCount() const;
    int cueCount() const;

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
};
