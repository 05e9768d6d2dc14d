/*
 * Shows a model's stores as rows keyed by uuid and turns edits into model calls. setTimeCue fills
 * the rows and connects both directions: model signals update rows, while itemChanged carries a
 * typed name to setStoreName. The actions on the selection share selectedStores, which turns row
 * uuids back into store pointers.
 */
#include "timecuestoretable.h"

#include "platform/logcategories.h"

#include <QDebug>

TimeCueStoreTable::TimeCueStoreTable(QWidget *parent) : CueListTable(parent) {}

void TimeCueStoreTable::setTimeCue(TimeCue *timeCue, Items *items)
{
    // The first non-null model stays bound, so the connections below are made once. A call with
    // null leaves the table free to be bound later.
    if (m_timeCue || !timeCue)
        return;
    m_timeCue = timeCue;
    m_items = items;
    const QList<TimeCue::TimeCueStore *> stores = timeCue->stores();
    for (TimeCue::TimeCueStore *store : stores)
        storeAdded(store);
    connect(timeCue, &TimeCue::storeCreated, this, &TimeCueStoreTable::storeAdded);
    connect(timeCue, &TimeCue::storeRemoved, this, &TimeCueStoreTable::storeRemoved);
    connect(timeCue, &TimeCue::storeModified, this, &TimeCueStoreTable::setStoreInformation);
    // Connected after the first fill, so writing the initial names does not reach storeChanged.
    connect(this, &QTableWidget::itemChanged, this, &TimeCueStoreTable::storeChanged);
}

void TimeCueStoreTable::verticalDeviceHeaderDoubleClicked(int row)
{
    qCDebug(lcCues, "header row %d", row);
    if (row < 0 || !m_timeCue)
        return;
    const QUuid uuid = uuidOfRow(row);
    if (m_timeCue->findStore(uuid))
        emit openStore(uuid);
}

void TimeCueStoreTable::cellClicked(int, int) {}

void TimeCueStoreTable::setStoreInformation(TimeCue::TimeCueStore *store)
{
    if (!store)
        return;
    const int row = rowOfUuid(store->uuid);
    if (row >= 0)
        writeName(row, store->name);
}

void TimeCueStoreTable::storeAdded(TimeCue::TimeCueStore *store)
{
    if (!store)
        return;
    // The row has to exist first: setStoreInformation looks it up by uuid and does nothing without
    // one.
    appendUuidRow(store->uuid);
    setStoreInformation(store);
}

void TimeCueStoreTable::storeRemoved(QUuid uuid)
{
    removeUuidRow(uuid);
    emit closeStore(uuid);
}

void TimeCueStoreTable::storeChanged(QTableWidgetItem *item)
{
    // itemChanged fires for writes by code as well as by the user. Without the updating() check a
    // name that came from the model could be sent back to it.
    if (updating() || !item || !m_timeCue || item->column() != 0)
        return;
    TimeCue::TimeCueStore *store = m_timeCue->findStore(uuidOfRow(item->row()));
    if (store)
        m_timeCue->setStoreName(store, item->text(), true);
}

void TimeCueStoreTable::storeModified(TimeCue::TimeCueStore *store)
{
    setStoreInformation(store);
}

QList<TimeCue::TimeCueStore *> TimeCueStoreTable::selectedStores() const
{
    QList<TimeCue::TimeCueStore *> stores;
    // An unbound table yields an empty list. The callers therefore use m_timeCue inside their
    // loops without a check of their own.
    if (!m_timeCue)
        return stores;
    const QList<QUuid> uuids = selectedUuids();
    for (const QUuid &uuid : uuids) {
        if (TimeCue::TimeCueStore *store = m_timeCue->findStore(uuid))
            stores << store;
    }
    return stores;
}

void TimeCueStoreTable::addNew()
{
    if (m_timeCue)
        m_timeCue->addNewStore(true);
}

void TimeCueStoreTable::deleteSelected()
{
    // The selection is collected in full before the first removal, so rows that disappear
    // meanwhile do not disturb the loop.
    const QList<TimeCue::TimeCueStore *> stores = selectedStores();
    for (TimeCue::TimeCueStore *store : stores)
        m_timeCue->removeStore(store, true);
}

void TimeCueStoreTable::loadSelected()
{
    const QList<TimeCue::TimeCueStore *> stores = selectedStores();
    for (TimeCue::TimeCueStore *store : stores)
        m_timeCue->loadStore(store, true);
}

void TimeCueStoreTable::releaseSelected()
{
    const QList<TimeCue::TimeCueStore *> stores = selectedStores();
    for (TimeCue::TimeCueStore *store : stores)
        m_timeCue->releaseStore(store, true);
}
