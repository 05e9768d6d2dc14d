/*
 * Fills a form from one zone and turns the user's edits into requests on that zone. Each edit
 * calls a zone operation with remote set to true, which only emits a command; the form changes
 * later, when settingsChanged arrives and refreshValues rebuilds it all. List items carry just a
 * uuid, so each double-click looks the object up again in the zone's Items. The zone can vanish at
 * any time, so every handler tests m_zone before using it.
 */
#include "zonesettings.h"

#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "show/zone.h"
#include "ui_zonesettings.h"

ZoneSettings::ZoneSettings(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ZoneSettings>())
{
    m_ui->setupUi(this);
    // Opens on the third tab (indexes start at 0), whichever tab the form names as current.
    m_ui->tabWidget->setCurrentIndex(2);
    // The on_... slots are not listed here because setupUi connects them by object name, so slot
    // and widget names must stay in step.
    connect(m_ui->allDevicesList, &QListWidget::itemDoubleClicked, this, &ZoneSettings::addDeviceToZone);
    connect(m_ui->zoneDeviceList, &QListWidget::itemDoubleClicked, this, &ZoneSettings::removeDeviceFromZone);
    connect(m_ui->allGroupsList, &QListWidget::itemDoubleClicked, this, &ZoneSettings::addGroupToZone);
    connect(m_ui->zoneGroupsList, &QListWidget::itemDoubleClicked, this, &ZoneSettings::removeGroupFromZone);
    connect(m_ui->allConstructsList, &QListWidget::itemDoubleClicked, this,
            &ZoneSettings::addConstructToZone);
    connect(m_ui->zoneConstructsList, &QListWidget::itemDoubleClicked, this,
            &ZoneSettings::removeConstructFromZone);
}

ZoneSettings::~ZoneSettings() = default;

Zone *ZoneSettings::zone() const
{
    return m_zone;
}

void ZoneSettings::setZone(Zone *zone)
{
    // The zone shown before (a sibling step) must no longer refresh or
    // close this editor.
    if (m_zone)
        disconnect(m_zone, nullptr, this, nullptr);
    m_zone = zone;
    // Null only detaches the editor: the fields keep the former zone's values, and the handlers do
    // nothing while m_zone is null.
    if (!zone)
        return;
    setWindowTitle(tr("Modify zone ") + zone->name());
    // Setting the same zone again does not double these connections, since the disconnect above
    // removed them first.
    connect(zone, &Zone::settingsChanged, this, &ZoneSettings::refreshValues);
    connect(zone, &QObject::destroyed, this, &ZoneSettings::zoneDestroyed);
    refreshValues();
    show();
    raise();
}

void ZoneSettings::zoneDestroyed()
{
    // QPointers are cleared before destroyed is emitted, so m_zone is already null here and the
    // zone must not be used.
    close();
    emit zoneGone();
}

void ZoneSettings::addListItem(QListWidget *list, const QString &name, const QUuid &uuid)
{
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(name, list);
    item->setData(Qt::UserRole, uuid.toRfc4122());
}

QUuid ZoneSettings::itemUuid(const QListWidgetItem *item)
{
    const QByteArray bytes = item ? item->data(Qt::UserRole).toByteArray() : QByteArray();
    // A null item or data of another length than 16 bytes gives a null uuid.
    return bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid();
}

void ZoneSettings::refreshValues()
{
    if (!m_zone)
        return;
    // The name and client handlers return while this is set, so filling the form sends no command.
    // A return added further down must clear it first, or both handlers stay dead.
    m_updating = true;
    const QString name = m_zone->name();
    m_ui->zoneName->setText(name);
    if (m_zone->containsClient(m_zone->localClientUuid())) {
        m_ui->inZoneInfo->setText(tr("This BRX app belongs to zone ") + name);
        m_ui->addRemoveZone->setText(tr("Remove Client from Zone"));
    } else {
        m_ui->inZoneInfo->setText(tr("This BRX app DOES NOT belong to zone ") + name);
        m_ui->addRemoveZone->setText(tr("Add Client to Zone"));
    }
    // clear() deletes the items, so a double-click handler must read the uuid from its item before
    // it causes a refresh.
    for (QListWidget *list : {m_ui->allDevicesList, m_ui->allGroupsList, m_ui->allConstructsList,
                              m_ui->zoneDeviceList, m_ui->zoneGroupsList, m_ui->zoneConstructsList})
        list->clear();
    // Without Items the lists of everything in the show stay empty, while the zone's own lists are
    // still filled.
    if (Items *items = m_zone->items()) {
        for (const Device *device : qAsConst(*items->devices()))
            addListItem(m_ui->allDevicesList, device->getSetting(0).toString(), device->uuid());
        for (const Group *group : qAsConst(*items->groups()))
            addListItem(m_ui->allGroupsList, group->name(), group->uuid());
        for (const Construct *construct : qAsConst(*items->constructs()))
            addListItem(m_ui->allConstructsList, construct->getSetting(0).toString(), construct->uuid());
    }
    // devices() builds a new list of the devices that still exist, so the loop needs no null
    // check.
    const QList<Device *> devices = m_zone->devices();
    for (const Device *device : devices)
        addListItem(m_ui->zoneDeviceList, device->getSetting(0).toString(), device->uuid());
    const QList<Group *> groups = m_zone->groups();
    for (const Group *group : groups)
        addListItem(m_ui->zoneGroupsList, group->name(), group->uuid());
    const QList<Construct *> constructs = m_zone->constructs();
    for (const Construct *construct : constructs)
        addListItem(m_ui->zoneConstructsList, construct->getSetting(0).toString(), construct->uuid());
    m_updating = false;
}

void ZoneSettings::on_zoneName_editingFinished()
{
    if (m_updating || !m_zone)
        return;
    // The zone keeps its old name until setName runs with remote false.
    m_zone->setName(m_ui->zoneName->text(), true);
}

void ZoneSettings::on_addRemoveZone_clicked()
{
    if (m_updating || !m_zone)
        return;
    const QUuid station = m_zone->localClientUuid();
    // The direction follows the zone's present state, not the button's text.
    if (m_zone->containsClient(station))
        m_zone->removeClient(station, true);
    else
        m_zone->addClient(station, true);
}

void ZoneSettings::on_pushButtonPrevious_clicked()
{
    // The editor knows no zone order: it sends its own zone's uuid and a step of -1, and the
    // receiver picks the neighbour.
    if (m_zone)
        emit openSibling(m_zone->uuid(), -1);
}

void ZoneSettings::on_pushButtonNext_clicked()
{
    if (m_zone)
        emit openSibling(m_zone->uuid(), 1);
}

void ZoneSettings::addDeviceToZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    // A missing zone, missing Items or a uuid that is not found all end here without a request. A
    // device already in the zone is still requested; Zone::changeItem drops the duplicate when the
    // change is carried out.
    if (Device *device = items ? items->findDevice(itemUuid(item)) : nullptr)
        m_zone->addDevice(device, true);
}

void ZoneSettings::removeDeviceFromZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    // The lookup goes through all devices of the show, not through the zone's list.
    if (Device *device = items ? items->findDevice(itemUuid(item)) : nullptr)
        m_zone->removeDevice(device, true);
}

void ZoneSettings::addGroupToZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    if (Group *group = items ? items->findGroup(itemUuid(item)) : nullptr)
        m_zone->addGroup(group, true);
}

void ZoneSettings::removeGroupFromZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    if (Group *group = items ? items->findGroup(itemUuid(item)) : nullptr)
        m_zone->removeGroup(group, true);
}

void ZoneSettings::addConstructToZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    if (Construct *construct = items ? items->findConstruct(itemUuid(item)) : nullptr)
        m_zone->addConstruct(construct, true);
}

void ZoneSettings::removeConstructFromZone(QListWidgetItem *item)
{
    Items *items = m_zone ? m_zone->items() : nullptr;
    // The row stays until the zone reports the change and refreshValues rebuilds the lists.
    if (Construct *construct = items ? items->findConstruct(itemUuid(item)) : nullptr)
        m_zone->removeConstruct(construct, true);
}
