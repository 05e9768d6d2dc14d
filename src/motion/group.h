#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Device;

// A supervised group of devices.
// Currently holds only what the show document and the items container use:
// identity, name, the member list with its two commands, and the "devices"
// key of the settings JSON.
class Group final : public QObject
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // devices: the container's list of all devices (not owned), where
    // "device-uuid" values are looked up.
    Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
          const QString &uuidText);

    // Builds a group from its settings JSON, members resolved in devices;
    // entries of "devices" that name no device are skipped.
    static Group *fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices,
                           QObject *parent);

    QUuid uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    // The members in the order of addition (a copy).
    QList<Device *> devices() const { return m_members; }

    // Applies "group-add-device" and "group-remove-device" {"device-uuid"};
    // other commands are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // False for null or (adding) a member / (removing) a non-member. With
    // remote set only sends the command to the back end; otherwise changes
    // the members, emits settingsChanged and the command to the front ends.
    bool addDevice(Device *device, bool remote);
    bool removeDevice(Device *device, bool remote);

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
    QJsonObject memberData(Device *device) const;

    QString m_name;
    QUuid m_uuid;
    QList<Device *> *m_allDevices = nullptr; // the container's, not owned
    QList<Device *> m_members;               // not owned
    bool m_inZone = true;
};
