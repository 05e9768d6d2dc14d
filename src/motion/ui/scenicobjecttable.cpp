#include "scenicobjecttable.h"

#include "statustablecells.h"

#include "motion/items.h"
#include "motion/scenicobject.h"

#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {
const StatusTableCells::Column kScenicColumns[] = {{"Name", 200, StatusTableCells::Left, true}};
} // namespace

ScenicObjectTable::ScenicObjectTable(QWidget *parent)
    : QTableWidget(parent), rowIcon(StatusTableCells::rowIcon()), m_index(this)
{
    StatusTableCells::setColumns(this, kScenicColumns, 1);
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &ScenicObjectTable::sectionMoved);
}

void ScenicObjectTable::setItems(Items *newItems, bool)
{
    items = newItems;
    if (!items)
        return;
    fillRows();
    connect(items, &Items::scenicObjectAdded, this, &ScenicObjectTable::scenicObjectAdded);
    connect(items, &Items::scenicObjectRemoved, this, &ScenicObjectTable::scenicObjectRemoved);
    connect(items, &Items::scenicObjectReordered, this, &ScenicObjectTable::scenicObjectReordered);
}

ScenicObject *ScenicObjectTable::scenicObjectAtRow(int row) const
{
    if (!items || row < 0 || row >= rowCount())
        return nullptr;
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header)
        return nullptr;
    return items->findScenicObject(StatusTableCells::uuidOf(header->data(StatusTableCells::UuidRole)));
}

int ScenicObjectTable::rowOf(ScenicObject *scenicObject)
{
    return scenicObject ? rowOf(scenicObject->uuid()) : -1;
}

int ScenicObjectTable::rowOf(const QUuid &uuid)
{
    return m_index.find(StatusTableCells::key(uuid));
}

void ScenicObjectTable::fillRows()
{
    if (!items)
        return;
    const QList<ScenicObject *> objects = *items->scenicObjects();
    for (ScenicObject *object : objects)
        scenicObjectAdded(object);
}

void ScenicObjectTable::scenicObjectReordered(ScenicObject *, int, int)
{
    if (!reorderedHere) {
        rebuilding = true;
        ++m_rebuilds;
        m_index.clear();
        while (rowCount() > 0)
            removeRow(0);
        fillRows();
        rebuilding = false;
    }
    reorderedHere = false;
}

void ScenicObjectTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (rebuilding)
        return;
    ScenicObject *object = scenicObjectAtRow(logicalIndex);
    if (!object)
        return;
    items->reorderScenicObject(object, oldVisualIndex, newVisualIndex, true);
    reorderedHere = true;
}

void ScenicObjectTable::horitzontalScenicObjectHeaderClicked(int row)
{
    qDebug("header row %d", row);
    if (row >= 0)
        clearSelection();
}

void ScenicObjectTable::verticalScenicObjectHeaderDoubleClicked(int row)
{
    qDebug("header row %d", row);
    if (row < 0)
        return;
    if (ScenicObject *object = scenicObjectAtRow(row))
        emit openUuid(object->uuid());
}

void ScenicObjectTable::setScenicObjectInformation(ScenicObject *scenicObject)
{
    const int row = rowOf(scenicObject);
    if (row < 0)
        return;
    item(row, 0)->setText(scenicObject->getSetting(0).toString());
    setRowHidden(row, !scenicObject->isInZone());
}

void ScenicObjectTable::scenicObjectAdded(ScenicObject *scenicObject)
{
    if (!scenicObject)
        return;
    const int row =
        StatusTableCells::appendRow(this, rowIcon, scenicObject->uuid(), QUuid(), kScenicColumns, 1);
    m_index.appended(row);
    setScenicObjectInformation(scenicObject);
    connect(scenicObject, &ScenicObject::settingsChanged, this,
            &ScenicObjectTable::setScenicObjectInformation, Qt::UniqueConnection);
}

void ScenicObjectTable::scenicObjectRemoved(QUuid uuid)
{
    const int row = rowOf(uuid);
    if (row < 0)
        return;
    removeRow(row);
    m_index.rebuild();
}

QList<ScenicObject *> ScenicObjectTable::selectedObjects() const
{
    QList<ScenicObject *> objects;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        ScenicObject *object = scenicObjectAtRow(index.row());
        if (object && !objects.contains(object))
            objects.append(object);
    }
    return objects;
}

void ScenicObjectTable::addScenicObject()
{
    if (items)
        items->addScenicObject(true);
}

void ScenicObjectTable::copySelected()
{
    for (ScenicObject *object : selectedObjects())
        items->copyScenicObject(object, true);
}

void ScenicObjectTable::removeSelected()
{
    for (ScenicObject *object : selectedObjects())
        items->removeScenicObject(object, true);
}
