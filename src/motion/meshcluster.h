#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class MeshObject;

// The ordered list of mesh objects that gives a construct or a scenic object
// its 3D appearance: it creates, copies, removes and reorders them, writes
// and reads them as the owner's "meshobject" array and carries the
// "meshobject-" commands. This is the model only; no scene is built here.
//
// Commands leave the cluster as prefix + "-" + the mesh command, with the
// mesh command's payload under "meshcluster"; the owner adds its "uuid".
// Operations with remote set change nothing here and only ask the back end.
//
// Thread: lives in the thread of its owner; no locks.
class MeshCluster final : public QObject
{
    Q_OBJECT
public:
    // prefix: the owner's command word ("construct", "scenicobject").
    MeshCluster(QObject *parent, bool clientMode, const QString &prefix);

    QList<MeshObject *> meshObjects() const { return m_meshObjects; }
    // The owner's command word given at construction.
    QString prefix() const { return m_prefix; }
    // The first listed object with that uuid, or null.
    MeshObject *meshObject(const QUuid &uuid) const;

    // A new mesh object named "Mesh 1", or "Mesh n+1" when the last object's
    // name is a word, a blank and the integer n. With remote set only sends
    // "meshobject-add" {"name"} and returns null; otherwise appends it
    // (addMeshObject) and returns it.
    MeshObject *newMeshObject(bool remote);
    // Null gives null. With remote set sends "meshobject-new" and leaves the
    // object with the caller; otherwise appends it, emits meshObjectAdded and
    // "meshobject-new" with its JSON, and relays its commands from then on.
    // An object already listed, or one whose uuid a listed object has (a
    // twin no command could reach), is refused: null, with a diagnostic for
    // the twin, and the object stays with the caller.
    MeshObject *addMeshObject(MeshObject *meshObject, bool remote);
    // A new object (newMeshObject) that takes the source's settings.
    MeshObject *copyMeshObject(MeshObject *source, bool remote);
    // Takes the object out of the list (it stays a child of the cluster).
    void removeMeshObject(MeshObject *meshObject, bool remote);
    // Moves the entry at from so that it ends at to; positions outside the
    // list are refused with a message.
    void reorderMeshObject(MeshObject *meshObject, int from, int to, bool remote);
    // Appends a copy (new uuid, same name and settings) of each object of
    // other, in order.
    void copyFrom(MeshCluster *other, bool remote);

    // Appends an object for each element of a "meshobject" array that has a
    // string "name" (local).
    void fromJson(const QJsonObject &json, bool clientMode);
    // The appearance of an owner saved before mesh clusters existed: one new
    // object (local) named "Imported Mesh (Legacy)" with "deformx/y/z",
    // "object-colour", "gravity-compensation", the library reference
    // "object" and "mesh-positionx" ... "mesh-rotationz", each when present
    // with its JSON type (numbers finite). Returns the object.
    MeshObject *importLegacyMesh(const QJsonObject &json);
    // owner with "meshobject" set to the objects' JSON in list order; the
    // objects add the library entries they use to a non-null libraries.
    QJsonObject templateJson(QJsonObject owner, QList<QUuid> *libraries) const;
    // {"mesh-array": [...]} of the objects' non-empty status, or {}.
    QJsonObject statusJson(bool full) const;
    // Applies the "mesh-array" entries by "uuid"; whether anything changed.
    bool setStatusJson(const QJsonObject &json);
    // An owner's command: acts only when data["meshcluster"] is an object;
    // drops the command's first word and applies "meshobject-add", "-new",
    // and by the inner "uuid" "-copy", "-remove", "-reorder" or the object's
    // own commands (local).
    void applyCommand(const QString &command, const QJsonObject &data);

signals:
    // Declared for the owners' common signal set; never emitted.
    void settingsChanged(MeshCluster *meshCluster);
    void statusChanged(MeshCluster *meshCluster);
    void meshObjectAdded(MeshObject *meshObject);
    void meshObjectRemoved(QUuid meshObject);
    void meshObjectReordered(MeshObject *meshObject, int from, int to);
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
