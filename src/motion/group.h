#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Device;

// A supervised group of devices.
// Currently holds only what the show document and the items container use.
class Group final : public QObject
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
          const QString &uuidText);

    // Builds a group from its settings JSON, members resolved in devices.
    static Group *fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices,
                           QObject *parent);

    QUuid uuid() const { return m_uuid; }
    QString name() const { return m_name; }

    // Applies the "group-set-" commands and "group-add-device",
    // "group-remove-device"; other commands are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    void removeDevice(Device *device, bool remote);

    bool isInZone() const { return m_inZone; }
    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);

    QJsonObject toJson() const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void settingsChanged(Group *device);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    QString m_name;
    QUuid m_uuid;
    bool m_inZone = true;
};
