#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "motion/treenode.h"

class MeshCluster;
class QTimer;

// A static scenery object, placed in a tree of scenic objects, that may
// follow the tracking data of an IO cell.
// Currently holds only what the show document and the items container use:
// identity, the settings name, topic and topic-flip-yz, the mesh cluster, the
// place in the tree, the tracked offset and its status.
//
// Tree: an object is either a child of its parent or, with no parent, in the
// container's roots list, never both; its parent is never itself or one of
// its descendants.
class ScenicObject final : public QObject, public TreeNode<ScenicObject>
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Appends itself to roots, where it stays while it has no parent.
    ScenicObject(QObject *parent, const QString &name, bool clientMode, QList<ScenicObject *> *roots,
                 const QString &uuidText);

    // A new object from its settings JSON, appended to roots; its parent is
    // set afterwards by the container ("parent_uuid", "index").
    static ScenicObject *fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                  QObject *parent);
    static ScenicObject *findByUuid(const QUuid &uuid, QList<ScenicObject *> *list);

    QUuid uuid() const { return m_uuid; }
    MeshCluster *meshCluster() const { return m_meshCluster; }
    // Base64 uuid text of the IO cell whose tracking data the object follows.
    QString topic() const { return m_topic; }
    bool topicFlipYz() const { return m_topicFlipYz; }
    // 0 name, 1 topic, 2 topic-flip-yz.
    QVariant getSetting(int index) const;
    // Sets a setting when it differs; a change sends
    // "scenicobject-set-settings" 250 ms later (to the back end with remote
    // set, to the front ends otherwise).
    void setSetting(int index, const QVariant &value, bool remote);

    // World location: the tracked offset (mm for x, y, z; cdeg for p, t, r).
    double locationX() const { return m_tracked[0]; }
    double locationY() const { return m_tracked[1]; }
    double locationZ() const { return m_tracked[2]; }
    double locationP() const { return m_tracked[3]; }
    double locationT() const { return m_tracked[4]; }
    double locationR() const { return m_tracked[5]; }

    ScenicObject *parentObject() const { return treeParent(); }

    void copySettingsFrom(ScenicObject *source);
    // Moves the children to the top level, then the object itself, and
    // deletes it (deferred).
    void deleteObject();
    void processMessageFromRemote(const QString &command, const QJsonObject &data,
                                  QList<ScenicObject *> *scenicObjects);
    // Moves the object in the tree (deliberately hides QObject::setParent);
    // the rules of Construct::setParent, with "scenicobject-moveindex".
    void setParent(ScenicObject *parent, int index, bool remote);
    // Stores the tracked offset and emits statusChanged when any value
    // differs from the stored one by more than 0.1.
    void setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate);

    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    // "position-x" ... "position-r" and "uuid"; empty when nothing changed
    // and all is false.
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void settingsChanged(ScenicObject *scenicObject);
    void statusChanged(ScenicObject *scenicObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // Stamp this object's uuid on a mesh cluster command and pass it on.
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void sendLocalSettings();
    void sendRemoteSettings();

private:
    QString m_name;
    QUuid m_uuid;
    QString m_topic;
    bool m_topicFlipYz = false;
    double m_tracked[6] = {};
    bool m_statusChanged = false;
    MeshCluster *m_meshCluster = nullptr;         // child
    QTimer *m_settingsTimer = nullptr;            // single shot, child
    QMetaObject::Connection m_settingsConnection; // timeout -> the send chosen last
};
