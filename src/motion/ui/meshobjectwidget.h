#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class Library;
class MeshCluster;
class MeshObject;
class QListWidget;
class QListWidgetItem;

// The list of the mesh objects of one mesh cluster, in cluster order, each
// item the object's name with its uuid as RFC 4122 bytes in the user role.
// It follows the cluster's added, removed and reordered signals; a double
// click asks for the object's editor through openUuid. Editing (add, copy,
// remove, import, export) is not offered yet.
//
// Thread: GUI thread only.
class MeshObjectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MeshObjectWidget(QWidget *parent = nullptr);

    // Shows and follows cluster (null: an empty list); the library is kept
    // for the entries the editing will offer. Drops the previous cluster's
    // connections.
    void setMeshCluster(MeshCluster *cluster, Library *library);
    MeshCluster *meshCluster() const;
    QListWidget *list() const { return m_list; }

signals:
    void openUuid(QUuid uuid);

public slots:
    void refresh();

private:
    void itemDoubleClicked(QListWidgetItem *item);
    void objectRemoved(const QUuid &uuid);

    QListWidget *m_list = nullptr;
    QPointer<MeshCluster> m_cluster;
    Library *m_library = nullptr; // not owned
    QList<QMetaObject::Connection> m_connections;
};
