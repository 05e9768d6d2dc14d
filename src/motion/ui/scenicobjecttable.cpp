/*
 * Shows the scenic objects of a bound container as rows found by uuid. setItems has to come first:
 * it fills the rows from the current list, then lets the container's signals drive additions,
 * removals and reorders. Adding, copying and removing go the other way, as calls on the container,
 * and those methods touch no row themselves.
 */
#include "scenicobjecttable.h"

#include "statustablecells.h"

#include "motion/items.h"
#include "motion/scenicobject.h"

namespace {
const StatusTableCells::Column kScenicColumns[] = {{"Name", 200, StatusTableCells::Left, true}};
} // namespace

ScenicObjectTable::ScenicObjectTable(QWidget *parent)
    : StatusTable(QStringLiteral("scenic-object-table"), true, Keys::Own, parent)
{
    StatusTableCells::setColumns(this, kScenicColumns, 1);
}

void ScenicObjectTable::setItems(Items *newItems, bool)
{
    // The rows are already filled when this returns true, so the connections only deliver later
    // changes.
    if (!bindItems(newItems, false, nullptr))
        return;
    connect(items, &Items::scenicObjectAdded, this, &ScenicObjectTable::scenicObjectAdded);
    connect(items, &Items::scenicObjectRemoved, this, &ScenicObjectTable::scenicObjectRemoved);
    connect(items, &Items::scenicObjectReordered, this, &ScenicObjectTable::scenicObjectReordered);
}

ScenicObject *ScenicObjectTable::scenicObjectAtRow(int row) const
{
    return objectAtRow(row, &Items::findScenicObject);
}

int ScenicObjectTable::rowOf(ScenicObject *scenicObject)
{
    return scenicObject ? rowOf(scenicObject->uuid()) : -1;
}

int ScenicObjectTable::rowOf(const QUuid &uuid)
{
    return rowOfKey(StatusTableCells::key(uuid));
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
    rebuildAfterReorder();
}

void ScenicObjectTable::requestReorder(int row, int from, int to)
{
    reorderRow(row, from, to, &Items::findScenicObject, &Items::reorderScenicObject);
}

void ScenicObjectTable::horitzontalScenicObjectHeaderClicked(int row)
{
    headerClicked(row);
}

void ScenicObjectTable::verticalScenicObjectHeaderDoubleClicked(int row)
{
    headerDoubleClicked(row);
}

void ScenicObjectTable::openRow(int row)
{
    if (ScenicObject *object = scenicObjectAtRow(row))
        emit openUuid(object->uuid());
}

void ScenicObjectTable::setScenicObjectInformation(ScenicObject *scenicObject)
{
    // The row must already be in the index, so scenicObjectAdded appends it before calling here.
    const int row = rowOf(scenicObject);
    if (row < 0)
        return;
    item(row, 0)->setText(scenicObject->getSetting(0).toString());
    // A hidden row stays in the table and the index, so row numbers hold and a later
    // settingsChanged can show it again.
    setRowHidden(row, !scenicObject->isInZone());
}

void ScenicObjectTable::scenicObjectAdded(ScenicObject *scenicObject)
{
    if (!scenicObject)
        return;
    appendObjectRow(scenicObject->uuid(), QUuid(), kScenicColumns, 1);
    setScenicObjectInformation(scenicObject);
    // A rebuild runs this again for objects already connected; without UniqueConnection each
    // rebuild would add one more update per change.
    connect(scenicObject, &ScenicObject::settingsChanged, this,
            &ScenicObjectTable::setScenicObjectInformation, Qt::UniqueConnection);
}

void ScenicObjectTable::scenicObjectRemoved(QUuid uuid)
{
    removeRowOf(uuid);
}

QList<ScenicObject *> ScenicObjectTable::selectedScenicObjects() const
{
    return StatusTable::selectedObjects<ScenicObject>([this](int row) { return scenicObjectAtRow(row); },
                                                      true);
}

void ScenicObjectTable::addScenicObject()
{
    if (items)
        items->addScenicObject(true);
}

void ScenicObjectTable::copySelected()
{
    // Without a container no row resolves to an object, so the list is empty and items is not
    // dereferenced.
    for (ScenicObject *object : selectedScenicObjects())
        items->copyScenicObject(object, true);
}

void ScenicObjectTable::removeSelected()
{
    // The list is complete before the first removal, so rows that vanish meanwhile do not disturb
    // the loop.
    for (ScenicObject *object : selectedScenicObjects())
        items->removeScenicObject(object, true);
}
