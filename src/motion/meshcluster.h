#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class MeshObject;

// The ordered list of mesh objects that gives a construct or a scenic object
// its 3D appearance.
// Currently holds only what the items container uses (its default scenery):
// creating and appending mesh objects and relaying their commands; no Qt 3D.
//
// Commands leave the cluster as prefix + "-" + the mesh command, with the
// mesh command's payload under "meshcluster"; the owner adds its "uuid".
//
// Thread: lives in the thread of its owner.
class MeshCluster final : public QObject
{
    Q_OBJECT
public:
    // prefix: the owner's command word ("construct", "scenicobject").
    MeshCluster(QObject *parent, bool clientMode, const QString &prefix);

    QList<MeshObject *> meshObjects() const { return m_meshObjects; }

    // A new mesh object named "Mesh 1", or "Mesh n+1" when the last object's
    // name is a word, a blank and the integer n. With remote set only sends
    // "meshobject-add" {"name"} and returns null; otherwise appends it
    // (addMeshObject) and returns it.
    MeshObject *newMeshObject(bool remote);
    // Null gives null. With remote set sends "meshobject-new" and leaves the
    // object with the caller; otherwise appends it, emits meshObjectAdded and
    // "meshobject-new" with its JSON, and relays its commands from then on.
    MeshObject *addMeshObject(MeshObject *meshObject, bool remote);

signals:
    void meshObjectAdded(MeshObject *meshObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    const bool m_clientMode;
    const QString m_prefix;
    QList<MeshObject *> m_meshObjects; // children of the cluster
};
