/*
 * Keeps one table row per timeline store, keyed by uuid, and turns edits and selections into calls
 * on the model. Model signals add, rename and remove the rows. In the other direction a row's uuid
 * is looked up again with findStore before a store is used, so a row whose store is gone does
 * nothing.
 */
#include "timelinestoretable.h"

#include "platform/logcategories.h"

#include <QDebug>

TimeLineStoreTable::TimeLineStoreTable(QWidget *parent) : CueListTable(parent) {}

void TimeLineStoreTable::setTimeLine(TimeLine *timeLine, Items *items)
{
    // A second call returns here, so rows are not listed twice and no signal is connected twice. A
    // null timeline leaves the table unbound and a later call can still bind it.
    if (m_timeLine || !timeLine)
        return;
    m_timeLine = timeLine;
    m_items = items;
    const QList<TimeLine::TimeLineStore *> stores = timeLine->stores();
    for (TimeLine::TimeLineStore *store : stores)
        storeAdded(store);
    connect(timeLine, &TimeLine::storeCreated, this, &TimeLineStoreTable::storeAdded);
    connect(timeLine, &TimeLine::storeRemoved, this, &TimeLineStoreTable::storeRemoved);
    connect(timeLine, &TimeLine::storeModified, this, &TimeLineStoreTable::setStoreInformation);
    // Connected after the loop above, so filling in the first rows does not arrive in storeChanged
    // as edits.
    connect(this, &QTableWidget::itemChanged, this, &TimeLineStoreTable::storeChanged);
}

void TimeLineStoreTable::verticalDeviceHeaderDoubleClicked(int row)
{
    qCDebug(lcCues, "header row %d", row);
    if (row < 0 || !m_timeLine)
        return;
    const QUuid uuid = uuidOfRow(row);
    if (m_timeLine->findStore(uuid))
        emit openStore(uuid);
}

void TimeLineStoreTable::cellClicked(int, int) {}

void TimeLineStoreTable::setStoreInformation(TimeLine::TimeLineStore *store)
{
    if (!store)
        return;
    const int row = rowOfUuid(store->uuid);
    if (row >= 0)
        writeName(row, store->name);
}

void TimeLineStoreTable::storeAdded(TimeLine::TimeLineStore *store)
{
    if (!store)
        return;
    // The row must exist first: setStoreInformation finds it by uuid and writes nothing without
    // one.
    appendUuidRow(store->uuid);
    setStoreInformation(store);
}

void TimeLineStoreTable::storeRemoved(QUuid uuid)
{
    removeUuidRow(uuid);
    emit closeStore(uuid);
}

void TimeLineStoreTable::storeChanged(QTableWidgetItem *item)
{
    // A change made while updating() holds is not an operator's edit and must not go back to the
    // model as a rename.
    if (updating() || !item || !m_timeLine || item->column() != 0)
        return;
    TimeLine::TimeLineStore *store = m_timeLine->findStore(uuidOfRow(item->row()));
    if (store)
        m_timeLine->setStoreName(store, item->text(), true);
}

void TimeLineStoreTable::storeModified(TimeLine::TimeLineStore *store)
{
    setStoreInformation(store);
}

QList<TimeLine::TimeLineStore *> TimeLineStoreTable::selectedStores() const
{
    QList<TimeLine::TimeLineStore *> stores;
    if (!m_timeLine)
        return stores;
    const QList<QUuid> uuids = selectedUuids();
    for (const QUuid &uuid : uuids) {
        if (TimeLine::TimeLineStore *store = m_timeLine->findStore(uuid))
            stores << store;
    }
    return stores;
}

void TimeLineStoreTable::addNew()
{
    if (m_timeLine)
        m_timeLine->addNewStore(true);
}

void TimeLineStoreTable::deleteSelected()
{
    // The stores are collected before the first removal, so rows that vanish meanwhile do not
    // disturb the loop. Without a timeline the list is empty, which is why m_timeLine is not
    // tested here.
    const QList<TimeLine::TimeLineStore *> stores = selectedStores();
    for (TimeLine::TimeLineStore *store : stores)
        m_timeLine->removeStore(store, true);
}

void TimeLineStoreTable::loadSelected()
{
    const QList<TimeLine::TimeLineStore *> stores = selectedStores();
    for (TimeLine::TimeLineStore *store : stores)
        m_timeLine->loadStore(store, true);
}

void TimeLineStoreTable::releaseSelected()
{
    const QList<TimeLine::TimeLineStore *> stores = selectedStores();
    for (TimeLine::TimeLineStore *store : stores)
        m_timeLine->releaseStore(store, true);
}
