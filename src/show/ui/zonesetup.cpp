/*
 * Joins the zone table to its window: buttons call the table, and the table's openUuid is passed
 * on as the window's own signal.
 */
#include "zonesetup.h"

#include "show/area.h"
#include "ui_zonesetup.h"
#include "zonetable.h"

#include <QHeaderView>

ZoneSetup::ZoneSetup(Area *area, QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ZoneSetup>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Zones Setup"));
    // The table does not connect its own row header, so without this a double-click there would
    // open nothing.
    connect(m_ui->zoneTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, m_ui->zoneTable,
            &ZoneTable::verticalZoneHeaderDoubleClicked);
    m_ui->zoneTable->setArea(area);
    connect(m_ui->zoneTable, &ZoneTable::openUuid, this, &ZoneSetup::receivedOpenUuid);
}

ZoneSetup::~ZoneSetup() = default;

ZoneTable *ZoneSetup::table() const
{
    return m_ui->zoneTable;
}

void ZoneSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void ZoneSetup::on_addZone_clicked()
{
    m_ui->zoneTable->addZone();
}

void ZoneSetup::on_copyZone_clicked()
{
    m_ui->zoneTable->copySelectedZones();
}

void ZoneSetup::on_removeZone_clicked()
{
    m_ui->zoneTable->removeSelectedZones();
}
