/*
 * Keeps one table row per mesh object of the bound cluster and turns user actions into requests to
 * that cluster. Binding fills the rows through meshObjectAdded, the same slot that later serves
 * the cluster's added signal, so both paths build a row alike. A row is found again by comparing
 * the bytes kept in its vertical header item, which is how setting changes and removals reach the
 * right row. Two flags steer the drag path: one silences header moves during a rebuild, the other
 * tells the table's own reorder from a foreign one.
 */
#include "meshobjecttable.h"

#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHeaderView>

MeshObjectTable::MeshObjectTable(QWidget *parent)
    : QTableWidget(parent), m_rowIcon(QStringLiteral(":/images/settings.png"))
{
    setColumnCount(1);
    setColumnWidth(0, 200);
    setHorizontalHeaderItem(0, new QTableWidgetItem(tr("Name")));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &MeshObjectTable::sectionMoved);
}

void MeshObjectTable::setMeshCluster(MeshCluster *cluster, bool remote)
{
    m_cluster = cluster;
    m_remote = remote;
    // A move still pending with the former cluster is forgotten; otherwise the first reorder
    // reported by the new cluster would pass for its echo and leave the rows in the old order.
    m_ownMove = false;
    rebuildRows();
    // The stored handles cut just these three links and leave the settingsChanged links of single
    // objects in place. On the first call the handles are empty, and disconnecting an empty handle
    // does nothing.
    disconnect(m_addedConnection);
    disconnect(m_removedConnection);
    disconnect(m_reorderedConnection);
    if (!cluster)
        return;
    m_addedConnection =
        connect(cluster, &MeshCluster::meshObjectAdded, this, &MeshObjectTable::meshObjectAdded);
    m_removedConnection =
        connect(cluster, &MeshCluster::meshObjectRemoved, this, &MeshObjectTable::meshObjectRemoved);
    m_reorderedConnection =
        connect(cluster, &MeshCluster::meshObjectReordered, this, &MeshObjectTable::meshObjectReordered);
}

void MeshObjectTable::setMeshCluster(MeshCluster *cluster, bool remote, bool hideColumn)
{
    setMeshCluster(cluster, remote);
    horizontalHeader()->setVisible(!hideColumn);
}

void MeshObjectTable::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    verticalHeader()->setSectionsMovable(!readOnly);
}

MeshObject *MeshObjectTable::addMeshObject()
{
    return m_cluster && !m_readOnly ? m_cluster->newMeshObject(m_remote) : nullptr;
}

QList<MeshObject *> MeshObjectTable::selectedOnce() const
{
    QList<MeshObject *> objects;
    for (MeshObject *object : selectedMeshObjects()) {
        if (!objects.contains(object))
            objects.append(object);
    }
    return objects;
}

void MeshObjectTable::copySelected()
{
    if (m_readOnly)
        return;
    // Without a cluster meshObjectAt finds nothing, so the list is empty and m_cluster is not
    // dereferenced.
    for (MeshObject *object : selectedOnce())
        m_cluster->copyMeshObject(object, m_remote);
}

void MeshObjectTable::deleteSelected()
{
    if (m_readOnly)
        return;
    // The list is complete before the first request, so row numbers that shift as rows disappear
    // do not matter to the loop.
    for (MeshObject *object : selectedOnce())
        m_cluster->removeMeshObject(object, m_remote);
}

QList<MeshObject *> MeshObjectTable::selectedMeshObjects() const
{
    QList<MeshObject *> objects;
    const QList<QTableWidgetItem *> items = selectedItems();
    for (const QTableWidgetItem *item : items) {
        if (MeshObject *object = meshObjectAt(item->row()))
            objects.append(object);
    }
    return objects;
}

MeshObject *MeshObjectTable::meshObjectAt(int row) const
{
    const QTableWidgetItem *header = row >= 0 ? verticalHeaderItem(row) : nullptr;
    if (!header || !m_cluster)
        return nullptr;
    const QByteArray bytes = header->data(Qt::UserRole).toByteArray();
    // Header data of any length other than 16 bytes becomes a null uuid for the lookup.
    return m_cluster->meshObject(bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid());
}

int MeshObjectTable::rowOfMeshObject(const MeshObject *meshObject) const
{
    return meshObject ? rowOfUuid(meshObject->uuid()) : -1;
}

int MeshObjectTable::rowOfUuid(const QUuid &uuid) const
{
    const QByteArray bytes = uuid.toRfc4122();
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        if (header && header->data(Qt::UserRole).toByteArray() == bytes)
            return row;
    }
    return -1;
}

void MeshObjectTable::meshObjectReordered(MeshObject *meshObject, int from, int to)
{
    Q_UNUSED(meshObject)
    Q_UNUSED(from)
    Q_UNUSED(to)
    if (!m_ownMove)
        rebuildRows();
    // Cleared after each report, so one drag excuses one report and the next foreign one rebuilds
    // again.
    m_ownMove = false;
}

void MeshObjectTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (m_reloading || !m_cluster || m_readOnly)
        return;
    // Items stay at their logical row while a drag changes the visual order. With rows A, B, C and
    // C dragged to the top, logicalIndex is 2, the visual index goes from 2 to 0, and C is still
    // found at row 2. The cluster is given the visual positions.
    MeshObject *object = meshObjectAt(logicalIndex);
    if (!object)
        return;
    // Set before the request, because the report may arrive while reorderMeshObject is still
    // running.
    m_ownMove = true;
    m_cluster->reorderMeshObject(object, oldVisualIndex, newVisualIndex, m_remote);
}

void MeshObjectTable::horitzontalMeshObjectHeaderClicked(int row)
{
    qCDebug(lcMotion, "header row %d", row);
    if (row >= 0)
        clearSelection();
}

void MeshObjectTable::verticalMeshObjectHeaderDoubleClicked(int row)
{
    qCDebug(lcMotion, "header row %d", row);
    if (row < 0)
        return;
    if (MeshObject *object = meshObjectAt(row))
        emit openUuid(object->uuid());
}

void MeshObjectTable::setMeshObjectInformation(MeshObject *meshObject)
{
    const int row = rowOfMeshObject(meshObject);
    // An object whose row is gone may still report, since its settingsChanged link is not cut
    // here.
    if (row < 0)
        return;
    if (QTableWidgetItem *cell = item(row, 0))
        cell->setText(meshObject->value(MeshObject::Name).toString());
}

void MeshObjectTable::meshObjectAdded(MeshObject *meshObject)
{
    if (!meshObject)
        return;
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem;
    header->setData(Qt::DecorationRole, m_rowIcon);
    header->setData(Qt::UserRole, meshObject->uuid().toRfc4122());
    setVerticalHeaderItem(row, header);
    for (int column = 0; column < columnCount(); ++column) {
        auto *cell = new QTableWidgetItem;
        // Text typed into a cell would not reach the object, so the cells are not editable.
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        if (column == 0)
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row, column, cell);
    }
    setMeshObjectInformation(meshObject);
    // rebuildRows passes objects that are already linked through here again; the unique connection
    // keeps one link per object.
    connect(meshObject, &MeshObject::settingsChanged, this, &MeshObjectTable::setMeshObjectInformation,
            Qt::UniqueConnection);
}

void MeshObjectTable::meshObjectRemoved(QUuid uuid)
{
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        removeRow(row);
}

void MeshObjectTable::rebuildRows()
{
    m_reloading = true;
    setRowCount(0);
    // A fresh header forgets the visual order of earlier drags.
    verticalHeader()->reset();
    if (m_cluster) {
        for (MeshObject *object : m_cluster->meshObjects())
            meshObjectAdded(object);
    }
    m_reloading = false;
}
