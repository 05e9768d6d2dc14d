#include "motion/meshcluster.h"

#include "motion/meshobject.h"

#include <QStringList>

MeshCluster::MeshCluster(QObject *parent, bool clientMode, const QString &prefix)
    : QObject(parent), m_clientMode(clientMode), m_prefix(prefix)
{
}

MeshObject *MeshCluster::newMeshObject(bool remote)
{
    QString name = QStringLiteral("Mesh 1");
    if (!m_meshObjects.isEmpty()) {
        const QStringList parts = m_meshObjects.last()->value(0).toString().split(QLatin1Char(' '));
        bool ok = false;
        const int n = parts.size() == 2 ? parts.at(1).toInt(&ok, 10) : 0;
        if (ok)
            name = QStringLiteral("Mesh ") + QString::number(qint64(n) + 1);
    }
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-add"),
                                QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    return addMeshObject(new MeshObject(this, name, m_clientMode, QString()), false);
}

MeshObject *MeshCluster::addMeshObject(MeshObject *meshObject, bool remote)
{
    if (!meshObject)
        return nullptr;
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-new"), meshObject->toJson());
        return meshObject;
    }
    m_meshObjects.append(meshObject);
    emit meshObjectAdded(meshObject);
    receiveCommandForServer(QStringLiteral("meshobject-new"), meshObject->toJson());
    connect(meshObject, &MeshObject::clientRemoteCommand, this, &MeshCluster::receiveCommandForClient);
    connect(meshObject, &MeshObject::serverRemoteCommand, this, &MeshCluster::receiveCommandForServer);
    return meshObject;
}

void MeshCluster::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(m_prefix + QLatin1Char('-') + command,
                             QJsonObject{{QStringLiteral("meshcluster"), jsonObject}});
}

void MeshCluster::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(m_prefix + QLatin1Char('-') + command,
                             QJsonObject{{QStringLiteral("meshcluster"), jsonObject}});
}
