#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include "logic/logic.h"

class Items;
class Zone;

// The ordered list of a show's zones, and the in-zone flags of the show's
// devices, groups and constructs that follow from the zones listing this
// station.
//
// Operations with a remote flag only ask the back end (clientRemoteCommand)
// when it is set; otherwise they apply the change and announce it
// (serverRemoteCommand). Commands: "zone-add" {"name"}, "zone-new" {zone
// JSON}, "zone-remove" {"uuid"}, "zone-copy" {"uuid"}; every other "zone-"
// command goes to the zone its "uuid" names.
//
// In-zone rule: with no zone listing this station every item is in zone;
// otherwise exactly the devices, groups and constructs of the zones that
// list it are. The flags are worked out again on every change of a zone,
// after zones are taken in or removed, and on recomputeInZone(), which the
// owner of the items calls after every item add or remove.
//
// Thread: lives in the thread of its show document, with its zones and the
// items container; nothing is locked.
class Area final : public QObject
{
    Q_OBJECT
public:
    // stationUuid is this installation's application id; clientMode 0 back
    // end, 1 front-end mirror. Only models.items is used, not owned.
    Area(Logic::Models models, QUuid stationUuid, int clientMode, QObject *parent);

    QList<Zone *> zones() const { return m_zones; }
    // The first zone with that uuid, or null.
    Zone *zoneByUuid(const QUuid &uuid) const;
    QUuid stationUuid() const { return m_stationUuid; }
    int mode() const { return m_mode; }

    // A zone named after the last one ("Zone n" gives "Zone n+1"). Null
    // when remote is set.
    Zone *newZone(bool remote);
    // A new zone (named as newZone does) with the source's clients and
    // items. Null when remote is set or the source is null.
    Zone *copyZone(Zone *zone, bool remote);
    // The zone leaves the list at once and is deleted when control returns
    // to the event loop. Zones of other areas are refused.
    void removeZone(Zone *zone, bool remote);
    // Takes a zone (parented to this area) into the list and announces it as
    // "zone-new". Null for a null zone, a zone already listed, or a zone
    // whose uuid another zone has (that zone is then deleted).
    Zone *addZone(Zone *zone);
    // Removes every zone, the last one first.
    void clear();

    // {"zones": [zone JSON in list order]}. fromJson adds the zones of the
    // object to those already there.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &area);
    // Zones carry no status, so this is always an empty object.
    QJsonObject statusToJson(bool all) const;
    void statusFromJson(const QJsonObject &status);

    // The zone router for commands whose first word is "zone".
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

signals:
    void zoneAdded(Zone *zone);
    void zoneRemoved(QUuid zoneUuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // Re-emit a zone's command unchanged as the area's.
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    // A zone changed: the in-zone flags are worked out again.
    void zoneSettingsChanged();
    // Works out the in-zone flag of every device, group and construct of the
    // items container. Setting a flag emits the item's settingsChanged only
    // when it changes, and sends no command.
    void recomputeInZone();

private:
    Items *const m_items; // not owned
    const QUuid m_stationUuid;
    const int m_mode;
    QList<Zone *> m_zones; // children of the area
};
