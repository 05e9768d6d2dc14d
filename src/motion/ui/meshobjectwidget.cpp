#include "meshobjectwidget.h"

#include "motion/meshcluster.h"
#include "motion/meshobject.h"

#include <QListWidget>
#include <QVBoxLayout>

MeshObjectWidget::MeshObjectWidget(QWidget *parent) : QWidget(parent), m_list(new QListWidget(this))
{
    m_list->setObjectName(QStringLiteral("meshObjectList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &MeshObjectWidget::itemDoubleClicked);
}

void MeshObjectWidget::setMeshCluster(MeshCluster *cluster, Library *library)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_cluster = cluster;
    m_library = library;
    if (cluster) {
        m_connections << connect(cluster, &MeshCluster::meshObjectAdded, this, &MeshObjectWidget::refresh)
                      << connect(cluster, &MeshCluster::meshObjectRemoved, this,
                                 &MeshObjectWidget::objectRemoved)
                      << connect(cluster, &MeshCluster::meshObjectReordered, this,
                                 &MeshObjectWidget::refresh);
    }
    refresh();
}

MeshCluster *MeshObjectWidget::meshCluster() const
{
    return m_cluster.data();
}

void MeshObjectWidget::refresh()
{
    m_list->clear();
    if (!m_cluster)
        return;
    for (MeshObject *object : m_cluster->meshObjects()) {
        auto *item = new QListWidgetItem(object->value(MeshObject::Name).toString(), m_list);
        item->setData(Qt::UserRole, object->uuid().toRfc4122());
    }
}

// The cluster announces a removal before the object leaves its list.
void MeshObjectWidget::objectRemoved(const QUuid &uuid)
{
    const QByteArray bytes = uuid.toRfc4122();
    for (int row = m_list->count() - 1; row >= 0; --row) {
        if (m_list->item(row)->data(Qt::UserRole).toByteArray() == bytes)
            delete m_list->takeItem(row);
    }
}

void MeshObjectWidget::itemDoubleClicked(QListWidgetItem *item)
{
    const QByteArray bytes = item ? item->data(Qt::UserRole).toByteArray() : QByteArray();
    if (bytes.size() == 16)
        emit openUuid(QUuid::fromRfc4122(bytes));
}
