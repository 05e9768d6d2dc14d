#pragma once

#include <QPointer>
#include <QTableWidget>
#include <QUuid>

class Area;
class Zone;

// The table of the zone list: one row per zone of an area, in the area's
// order when filled and later zones appended, with the columns "Name" and
// "Status" ("IN ZONE" when this station is one of the zone's clients, else
// " -- "). A row's header item carries the zone's uuid as its 16 bytes
// (RFC 4122 order) under Qt::UserRole; that is the only link from a row to
// its zone.
//
// Every change goes to the back end through the remote form of the area's
// and zones' operations; a row changes only when the mirror reports the
// change. A row-header double-click makes the zone current and emits
// openUuid; a double-click on a Status cell joins or leaves the zone.
//
// Thread: GUI thread only.
class ZoneTable final : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, StatusColumn = 1 };

    explicit ZoneTable(QWidget *parent = nullptr);

    // Keeps the area (not owned), adds a row per zone and follows the
    // area's zoneAdded and zoneRemoved. Called once.
    void setArea(Area *area);
    Area *area() const;
    // The zone last opened from the table (or stepped to), or null.
    Zone *currentZone() const;

    // The uuid a row's header carries; null for none.
    QUuid rowUuid(int row) const;
    // The first row whose header carries uuid, or -1.
    int rowOf(const QUuid &uuid) const;

    // Asks the back end for a new zone.
    void addZone();
    // The zones of the selected cells, each once, in selection order, are
    // copied (removed) through the back end. Nothing selected: nothing.
    void copySelectedZones();
    void removeSelectedZones();

signals:
    void openUuid(QUuid uuid);

public slots:
    void verticalZoneHeaderDoubleClicked(int row);
    void oneCellDoubleClicked(int row, int column);
    void setZoneInformation(Zone *zone);
    // Zones carry no status: changes nothing.
    void setStatusInformation(Zone *zone);
    void zoneAdded(Zone *zone);
    void zoneRemoved(QUuid uuid);
    // Make the zone after (before) the current one in the area's list
    // current, wrapping, and emit openUuid for it. Without a current zone
    // or without zones nothing happens. Not connected inside the list.
    void nextZone();
    void previousZone();

private:
    QList<Zone *> selectedZones() const;
    void step(int offset);

    QPointer<Area> m_area;        // not owned
    QPointer<Zone> m_currentZone; // not owned
};
