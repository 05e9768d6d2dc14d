#pragma once

#include <QIcon>
#include <QList>
#include <QTableWidget>
#include <QUuid>

class MeshCluster;
class MeshObject;

// A one-column table ("Name") of the mesh objects of one cluster in cluster
// order. Each row's vertical header item carries the row icon and, in the
// user role, the object's uuid as RFC 4122 bytes; rows hold no pointers.
// The table never changes the cluster: add, copy, delete and drags are
// requests to it with the bound `remote` flag, and the rows follow the
// cluster's added, removed and reordered signals.
//
// A drag sets ownMove and asks the cluster to reorder; the next reorder
// report is taken as the echo of that request and leaves the dragged rows
// as they are. Any other report rebuilds all rows in cluster order with
// reloading set, during which header moves are ignored.
//
// Thread: GUI thread only.
class MeshObjectTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit MeshObjectTable(QWidget *parent = nullptr);

    // Binds the cluster (null: no rows) with remote set, replacing every row
    // and the three links to the previous cluster.
    void setMeshCluster(MeshCluster *cluster, bool remote);
    // The object library editor's form (it passes false, false); hideColumn
    // hides the "Name" header.
    void setMeshCluster(MeshCluster *cluster, bool remote, bool hideColumn);
    MeshCluster *meshCluster() const { return m_cluster; }

    // Asks the cluster for a new object; the row follows its report.
    MeshObject *addMeshObject();
    // Each selected object once, in the order first met.
    void copySelected();
    void deleteSelected();
    // One entry per selected cell, in selection order; cells whose object is
    // not found are left out.
    QList<MeshObject *> selectedMeshObjects() const;
    // The object of a row's stored uuid, or null.
    MeshObject *meshObjectAt(int row) const;
    // The first row holding the uuid, or -1.
    int rowOfMeshObject(const MeshObject *meshObject) const;
    int rowOfUuid(const QUuid &uuid) const;

    // Read-only: no request reaches the cluster (add, copy, delete, drag)
    // and rows cannot be dragged; opening and selecting stay.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    bool isReloading() const { return m_reloading; }
    bool isOwnMovePending() const { return m_ownMove; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void meshObjectReordered(MeshObject *meshObject, int from, int to);
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void horitzontalMeshObjectHeaderClicked(int row);
    void verticalMeshObjectHeaderDoubleClicked(int row);
    void setMeshObjectInformation(MeshObject *meshObject);
    void meshObjectAdded(MeshObject *meshObject);
    void meshObjectRemoved(QUuid uuid);

private:
    QList<MeshObject *> selectedOnce() const;
    void rebuildRows();

    MeshCluster *m_cluster = nullptr; // not owned
    QMetaObject::Connection m_addedConnection;
    QMetaObject::Connection m_removedConnection;
    QMetaObject::Connection m_reorderedConnection;
    bool m_reloading = false;
    bool m_ownMove = false;
    QIcon m_rowIcon;
    bool m_remote = true;
    bool m_readOnly = false;
};
