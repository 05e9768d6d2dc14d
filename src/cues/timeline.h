#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class Items;
class ShowSettings;

// The timelines of a show, kept in stores.
// Currently holds only what the show document and the items container use.
class TimeLine final : public QObject
{
    Q_OBJECT
public:
    TimeLine(Items *items, ShowSettings *showSettings, QObject *parent);

    // Applies a command whose first word is "timeline".
    void processCommand(const QString &command, const QJsonObject &data);

    // Removes every timeline store.
    void clear();

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
};
