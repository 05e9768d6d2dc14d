/*
 * Shows the zones of an area as rows and turns clicks into requests to the area and its zones.
 * setArea makes the first rows through zoneAdded, the same slot that later additions use, and each
 * zone's settingsChanged then leads to setZoneInformation, which finds the row by uuid. In the
 * other direction a row gives a uuid, which the area resolves to a zone. No row number is stored,
 * since a removal shifts the rows below it.
 */
#include "zonetable.h"

#include "motion/ui/statustablecells.h"
#include "platform/logcategories.h"
#include "show/area.h"
#include "show/zone.h"
#include "showuiresources.h"

#include <QDebug>
#include <QHeaderView>
#include <QIcon>

namespace {
const QString kInZone = QStringLiteral("IN ZONE");
const QString kNotInZone = QStringLiteral(" -- ");

QString zoneTableStatusText(const Zone *zone)
{
    return zone->containsClient(zone->localClientUuid()) ? kInZone : kNotInZone;
}
} // namespace

ZoneTable::ZoneTable(QWidget *parent) : QTableWidget(parent)
{
    registerShowUiResources();
    setColumnCount(2);
    setHorizontalHeaderLabels({tr("Name"), tr("Status")});
    setColumnWidth(NameColumn, 240);
    setColumnWidth(StatusColumn, 150);
    connect(this, &QTableWidget::cellDoubleClicked, this, &ZoneTable::oneCellDoubleClicked);
}

Area *ZoneTable::area() const
{
    return m_area;
}

Zone *ZoneTable::currentZone() const
{
    return m_currentZone;
}

void ZoneTable::setArea(Area *area)
{
    m_area = area;
    if (!area)
        return;
    // Neither old rows nor old connections are dropped here, hence the single call.
    const QList<Zone *> zones = area->zones();
    for (Zone *zone : zones)
        zoneAdded(zone);
    connect(area, &Area::zoneAdded, this, &ZoneTable::zoneAdded);
    connect(area, &Area::zoneRemoved, this, &ZoneTable::zoneRemoved);
}

QUuid ZoneTable::rowUuid(int row) const
{
    // Null for a row out of range or without a header item.
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header)
        return QUuid();
    const QByteArray bytes = header->data(Qt::UserRole).toByteArray();
    return bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid();
}

int ZoneTable::rowOf(const QUuid &uuid) const
{
    // rowUuid also gives a null uuid for a row without a usable header, so a search for null could
    // match such a row.
    if (uuid.isNull())
        return -1;
    for (int row = 0; row < rowCount(); ++row)
        if (rowUuid(row) == uuid)
            return row;
    return -1;
}

void ZoneTable::zoneAdded(Zone *zone)
{
    if (!zone)
        return;
    // The count before the insertion is the new row's index: with rows 0 to 2 it is 3.
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem(StatusTableCells::rowIcon(), QString());
    header->setData(Qt::UserRole, zone->uuid().toRfc4122());
    setVerticalHeaderItem(row, header);

    auto *name = new QTableWidgetItem;
    // Without the editable flag a double-click starts no text editing. Only Name cells are
    // selectable, so selectedZones works from those.
    name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItem(row, NameColumn, name);
    auto *status = new QTableWidgetItem;
    status->setFlags(Qt::ItemIsEnabled);
    setItem(row, StatusColumn, status);

    // Must follow the header and both cells: it finds the row by the header's uuid and writes to
    // the cells without a null check.
    setZoneInformation(zone);
    // UniqueConnection keeps a zone that is reported twice from being connected twice.
    connect(zone, &Zone::settingsChanged, this, &ZoneTable::setZoneInformation, Qt::UniqueConnection);
    connect(zone, &Zone::statusUpdate, this, &ZoneTable::setStatusInformation, Qt::UniqueConnection);
}

void ZoneTable::zoneRemoved(QUuid uuid)
{
    const int row = rowOf(uuid);
    if (row >= 0)
        removeRow(row);
}

void ZoneTable::setZoneInformation(Zone *zone)
{
    // A zone whose row is already removed can still signal; rowOf then gives -1 and nothing is
    // written.
    const int row = zone ? rowOf(zone->uuid()) : -1;
    if (row < 0)
        return;
    item(row, NameColumn)->setText(zone->name());
    item(row, StatusColumn)->setText(zoneTableStatusText(zone));
}

void ZoneTable::setStatusInformation(Zone *) {}

void ZoneTable::verticalZoneHeaderDoubleClicked(int row)
{
    qCDebug(lcShow, "header row %d", row);
    if (row < 0 || !m_area)
        return;
    Zone *zone = m_area->zoneByUuid(rowUuid(row));
    if (!zone)
        return;
    // Set before the signal, so that a receiver of openUuid already sees this zone in
    // currentZone().
    m_currentZone = zone;
    emit openUuid(zone->uuid());
}

void ZoneTable::oneCellDoubleClicked(int row, int column)
{
    if (column != StatusColumn || row < 0 || row >= rowCount() || !m_area)
        return;
    Zone *zone = m_area->zoneByUuid(rowUuid(row));
    if (!zone)
        return;
    const QUuid station = zone->localClientUuid();
    // The cell keeps its text until the zone's settingsChanged arrives.
    if (zone->containsClient(station))
        zone->removeClient(station, true);
    else
        zone->addClient(station, true);
}

void ZoneTable::addZone()
{
    if (m_area)
        m_area->newZone(true);
}

QList<Zone *> ZoneTable::selectedZones() const
{
    QList<Zone *> zones;
    // The empty list without an area is what lets the copy and remove loops use m_area unchecked.
    if (!m_area)
        return zones;
    const QList<QTableWidgetItem *> items = selectedItems();
    for (const QTableWidgetItem *cell : items) {
        Zone *zone = m_area->zoneByUuid(rowUuid(cell->row()));
        if (zone && !zones.contains(zone))
            zones << zone;
    }
    return zones;
}

void ZoneTable::copySelectedZones()
{
    const QList<Zone *> zones = selectedZones();
    for (Zone *zone : zones)
        m_area->copyZone(zone, true);
}

void ZoneTable::removeSelectedZones()
{
    // The list is complete before the first request, so rows that vanish meanwhile cannot shift
    // the remaining choices.
    const QList<Zone *> zones = selectedZones();
    for (Zone *zone : zones)
        m_area->removeZone(zone, true);
}

void ZoneTable::step(int offset)
{
    if (!m_area || !m_currentZone)
        return;
    const QList<Zone *> zones = m_area->zones();
    if (zones.isEmpty())
        return;
    // A current zone that is not in the list counts as the first one.
    const int index = qMax(0, zones.indexOf(m_currentZone.data()));
    const int n = zones.size();
    // In C++ the remainder keeps the sign of the left side, hence the added n. With n = 3, index 0
    // and offset -1 this is (-1 + 3) % 3 = 2, the last zone; index 2 and offset 1 give 0.
    Zone *next = zones.at(((index + offset) % n + n) % n);
    m_currentZone = next;
    emit openUuid(next->uuid());
}

void ZoneTable::nextZone()
{
    step(1);
}

void ZoneTable::previousZone()
{
    step(-1);
}
