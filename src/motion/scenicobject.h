#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "core/pendingedits.h"
#include "motion/treenode.h"

class MeshCluster;
class QTimer;

// A static piece of scenery: placed at a configured position and rotation,
// drawn from its own mesh cluster, optionally moved by the tracking data of
// an IO cell (its topic) and optionally published by the position tracking
// output. It drives nothing.
//
// Settings by index (Setting): 0 name, 1 topic, 2 topic-flip-yz,
// 3 mediaoutput, 4-6 positionx/y/z (mm), 7-9 rotationx/y/z (cdeg: pitch
// about X, tilt about Y, rotate about Z). A front-end edit (remote set)
// changes the mirror at once and sends the whole settings JSON 50 ms after
// the last edit; until then an echo of the back end's settings leaves the
// edited setting alone (PendingEdits); a local change
// (back end, or a mirror applying the back end's command) announces the
// whole settings JSON 50 ms after the last change.
//
// World location = configured value + tracked offset, per axis; a child's
// location never depends on its parent's (the tree only organises).
//
// Tree: an object is either a child of its parent or, with no parent, in the
// container's roots list, never both; its parent is never itself or one of
// its descendants.
//
// Thread: lives in the thread of its show document; the timers run in that
// thread's event loop; no locks.
class ScenicObject final : public QObject, public TreeNode<ScenicObject>
{
    Q_OBJECT
public:
    enum Setting {
        Name = 0,
        Topic = 1,
        TopicFlipYz = 2,
        MediaOutput = 3,
        PositionX = 4,
        PositionY = 5,
        PositionZ = 6,
        RotationX = 7,
        RotationY = 8,
        RotationZ = 9
    };

    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Appends itself to roots, where it stays while it has no parent.
    ScenicObject(QObject *parent, const QString &name, bool clientMode, QList<ScenicObject *> *roots,
                 const QString &uuidText);

    // A new object from its settings JSON, appended to roots, or null when
    // "name" or "uuid" is not a string. The back end turns the mesh keys of
    // older files into one mesh object. Its parent is set afterwards by the
    // container ("parent_uuid", "index").
    static ScenicObject *fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                  QObject *parent);
    static ScenicObject *findByUuid(const QUuid &uuid, QList<ScenicObject *> *list);

    QUuid uuid() const { return m_uuid; }
    MeshCluster *meshCluster() const { return m_meshCluster; }
    QString topic() const { return m_topic; }
    // The uuid the topic text names (null when it names none); a quick
    // first test before the topic text is compared.
    QUuid topicUuid() const { return m_topicUuid; }
    bool topicFlipYz() const { return m_topicFlipYz; }
    bool mediaOutput() const { return m_mediaOutput; }
    // QString for 0 and 1, bool for 2 and 3, double for 4-9, int 0 else.
    QVariant getSetting(int index) const;
    // See the class comment. A value equal to the stored one (doubles to the
    // hundredth) changes nothing; a new topic resets the tracked offset; a
    // local change while the topic is empty zeroes the offset and emits
    // statusChanged. Ignored: indexes outside 0-9 and local changes while a
    // front-end edit is held. Refused with a diagnostic: a value of 4-9 that
    // is no finite number (a text is read in the C locale; "12,5", letters
    // and the empty text are none).
    void setSetting(int index, const QVariant &value, bool remote);

    // World location (mm for x, y, z; cdeg for p, t, r).
    double locationX() const { return m_settings[0] + m_tracked[0]; }
    double locationY() const { return m_settings[1] + m_tracked[1]; }
    double locationZ() const { return m_settings[2] + m_tracked[2]; }
    double locationP() const { return m_settings[3] + m_tracked[3]; }
    double locationT() const { return m_settings[4] + m_tracked[4]; }
    double locationR() const { return m_settings[5] + m_tracked[5]; }

    ScenicObject *parentObject() const { return treeParent(); }
    // The topmost ancestor; the object itself at the top level.
    ScenicObject *rootObject();

    bool isInZone() const { return m_inZone; }
    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);

    // Settings 4-9, 3, 1, 2 in this order (not the name), then copies of the
    // source's mesh objects are appended.
    void copySettingsFrom(ScenicObject *source);
    // Moves the children to the top level, then the object itself, and
    // deletes it (deferred).
    void deleteObject();
    // "scenicobject-set-settings" (each key of its JSON type, in index
    // order), "scenicobject-moveindex" ("parent_uuid" string, "index"
    // number), then every command to the mesh cluster.
    void processMessageFromRemote(const QString &command, const QJsonObject &data,
                                  QList<ScenicObject *> *scenicObjects);
    // Moves the object in the tree (deliberately hides QObject::setParent):
    // under parent at index, or at index of the roots list for a null parent
    // (a negative index or one beyond the end appends). Nothing happens when
    // parent is the current parent; a parent that is the object itself or
    // one of its descendants is refused with a message. Emits
    // "scenicobject-moveindex": to the back end only with remote set, to the
    // front ends after the change otherwise.
    void setParent(ScenicObject *parent, int index, bool remote);
    // Stores all six values and emits statusChanged when any differs from
    // the stored one by more than 0.1; values that are not finite are
    // refused.
    void setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate);

    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    // "position-x" ... "position-r" (tracked offset), "mesh-cluster" when not
    // empty, and "uuid" with them; {} when nothing changed and all is false.
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void settingsChanged(ScenicObject *device);
    void statusChanged(ScenicObject *scenicObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void sendLocalSettings();
    void sendRemoteSettings();
    // A scenic object follows no axis and no parent: both do nothing.
    void newPositionFromAxis() {}
    void parentPositionChanged(ScenicObject *scenicObject) { Q_UNUSED(scenicObject) }
    // Stamp this object's uuid on a mesh cluster command and pass it on.
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    // The back end's conversion of the mesh keys of older files.
    void importLegacyMesh(const QJsonObject &json);

    QString m_name;
    QUuid m_uuid;
    QString m_uuidText; // Utils::uuidToText(m_uuid), written into every command and status
    QString m_topic;    // uuid text of the IO cell that moves the object; empty: not tracked
    QUuid m_topicUuid;  // Utils::textToUuid(m_topic)
    bool m_topicFlipYz = false;
    bool m_mediaOutput = false;
    double m_settings[6] = {}; // positionx, y, z (mm), rotationx, y, z (cdeg)
    double m_tracked[6] = {};  // tracked offset x, y, z (mm), p, t, r (cdeg)
    const bool m_clientMode;
    bool m_statusChanged = false; // back end: set by statusChanged, cleared by the delta
    bool m_inZone = true;
    MeshCluster *m_meshCluster = nullptr;     // child
    QTimer *m_sendTimer = nullptr;            // single shot 50 ms, child
    PendingEdits m_pendingEdits;              // user edits not yet sent (mirror only)
    QMetaObject::Connection m_sendConnection; // timeout -> the send chosen last
};
