#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class Construct;
class Device;
class Group;
class Items;

// One zone of a show: a named set of operator stations (clients, listed by
// their application id) and the devices, groups and constructs they work
// with. The area owns its zones and works out the in-zone flags from them.
//
// Mutators take a final remote flag: with it set they only emit
// clientRemoteCommand; without it they apply the change, emit
// settingsChanged and then serverRemoteCommand with the same command.
//
// JSON: {"clients", "constructs", "devices", "groups": arrays of Base64
// uuid texts in list order, "name", "uuid"}.
//
// The item lists hold guarded pointers: an item deleted behind the zone's
// back (a mirror out of step) drops out of the lists instead of dangling.
//
// Thread: lives in the thread of its show document; nothing is locked.
class Zone final : public QObject
{
    Q_OBJECT
public:
    // mode 0 back end, 1 front-end mirror. An empty uuidText gives a new
    // random uuid, otherwise the uuid its Base64 text names. A back-end
    // zone follows removals of devices, groups and constructs from items.
    Zone(QObject *parent, const QString &name, Items *items, const QUuid &localClientUuid, int mode,
         const QString &uuidText);

    // A zone built from its JSON, its mutators run before anyone listens.
    // Null when "name" or "uuid" is not a string, or "uuid" is neither empty
    // nor a valid uuid text. List entries that are not strings, or name no
    // item of the show, are skipped.
    static Zone *fromJson(const QJsonObject &json, Items *items, const QUuid &localClientUuid, int mode,
                          QObject *parent);
    QJsonObject toJson() const;

    // Zones carry no status: an empty object, and nothing to apply.
    QJsonObject statusToJson(bool all) const;
    void statusFromJson(const QJsonObject &status);

    QUuid uuid() const { return m_uuid; }
    QUuid localClientUuid() const { return m_localClientUuid; }
    // The items container the zone's devices, groups and constructs belong
    // to (not owned).
    Items *items() const { return m_items; }
    QString name() const { return m_name; }
    int mode() const { return m_mode; }
    // The same client may stand in the list more than once.
    QList<QUuid> clients() const { return m_clients; }
    bool containsClient(const QUuid &client) const { return m_clients.contains(client); }
    // Copies of the lists, in list order, without items deleted meanwhile.
    QList<Device *> devices() const;
    QList<Group *> groups() const;
    QList<Construct *> constructs() const;

    void setName(const QString &name, bool remote);
    // Appends the client even when it is listed already.
    void addClient(const QUuid &client, bool remote);
    // Removes every entry of the client.
    void removeClient(const QUuid &client, bool remote);
    // Adding an item that is listed already does nothing at all (no signal,
    // no command); removing one that is not listed still announces it.
    void addDevice(Device *device, bool remote);
    void removeDevice(Device *device, bool remote);
    void addGroup(Group *group, bool remote);
    void removeGroup(Group *group, bool remote);
    void addConstruct(Construct *construct, bool remote);
    void removeConstruct(Construct *construct, bool remote);

    // Adds the source's clients, devices, groups and constructs, in this
    // order, through the mutators with remote false.
    void copyFrom(const Zone *source);

signals:
    // Declared for the zone views; zones carry no status and never emit it.
    void statusUpdate(Zone *zone);
    void settingsChanged(Zone *zone);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // Applies one "zone-" command addressed to this zone (whole command,
    // case-sensitive); malformed commands and unknown items are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &dataObject);
    // Back end: the items container is removing the item with that uuid
    // (it is still in the container's list).
    void groupRemoved(const QUuid &uuid);
    void deviceRemoved(const QUuid &uuid);
    void constructRemoved(const QUuid &uuid);

private:
    // {"uuid": this zone, key: value}
    QJsonObject commandData(const QString &key, const QJsonValue &value) const;
    // With remote set emits clientRemoteCommand and returns true: the
    // caller changes nothing.
    bool askBackEnd(const QString &command, const QJsonObject &data, bool remote);
    // After a local change: settingsChanged, then serverRemoteCommand.
    void announce(const QString &command, const QJsonObject &data);

    // Adds (add set) or removes item in list as "zone-add-…"/"zone-remove-…";
    // an item already listed is not added again and sends nothing.
    template <typename T>
    void changeItem(QList<QPointer<T>> &list, T *item, bool add, const char *command, const char *key,
                    bool remote);

    Items *const m_items; // not owned
    QUuid m_uuid;
    const int m_mode;
    const QUuid m_localClientUuid;
    QString m_name;
    QList<QUuid> m_clients;
    QList<QPointer<Device>> m_devices;
    QList<QPointer<Group>> m_groups;
    QList<QPointer<Construct>> m_constructs;
};
