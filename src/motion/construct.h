#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <functional>

#include "core/pendingedits.h"
#include "motion/axis.h"
#include "motion/link.h"
#include "motion/statusobjectcache.h"
#include "motion/treenode.h"

class Device;
class MeasurementLog;
class MeshCluster;
class QTimer;
class ShowSettings;

// A moving object of the show: seven axes (x, y, z, pitch, tilt, rotate and
// a circuit along a path), the links that turn its motion into drive moves,
// a mesh cluster for its appearance, and a place in the tree of constructs,
// so that a child rides on its parent.
//
// Roles: the back end (client mode off) runs the simulators, follows its
// parent, maps the circuit, feeds its links and computes its status; a
// front-end mirror sends every change as a command and takes its status from
// the back end's deltas. Mutators with remote set only emit
// clientRemoteCommand; otherwise they apply the change, emit the change
// signal and serverRemoteCommand.
//
// Units: mm for x, y, z and circuit, cdeg for pitch, tilt and rotate, ms for
// premove and postmove.
//
// Threads: the construct lives in its show document's thread; every slot
// runs there. The engine thread calls links(), getAxis(), updateLinkAnchor
// and updateLinkEndPoint under the engine mutex; those read axis positions
// and the base pose. The link list therefore changes only under the engine
// mutex (through the items container that owns the construct, or without a
// lock before the construct is listed). statusLevel() is read by the axes
// from any thread.
//
// Split by concern: construct.cpp (model, settings, tree, JSON),
// construct_commands.cpp (links, commands, relays) and construct_status.cpp
// (pose, status, collision, stop and reset).
class Construct final : public QObject, public TreeNode<Construct>
{
    Q_OBJECT
public:
    enum Setting {
        Name = 0,
        Premove,
        Postmove,
        MediaOutput,
        Plumb,
        PositionX,
        PositionY,
        PositionZ,
        RotationX,
        RotationY,
        RotationZ,
        Type,
        SettingCount
    };
    enum CollisionState {
        CollisionNone = 0,
        CollisionError = 1,
        CollisionWarning = 2,
        CollisionBypassed = 3
    };
    static constexpr int SettingsDelay = 250;    // ms
    static constexpr int FirstResetDelay = 6000; // ms after creation, back end

    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Appends itself to roots, where it stays while it has no parent.
    Construct(QObject *parent, const QString &name, bool clientMode, ShowSettings *showSettings,
              QList<Device *> *devices, QList<Construct *> *roots, const QString &uuidText);

    // Null unless "name" and "uuid" are strings. Values of the wrong JSON type
    // keep their defaults; "parent_uuid" and "index" are left to the caller.
    static Construct *fromJson(const QJsonObject &json, bool clientMode, ShowSettings *showSettings,
                               QList<Device *> *devices, QList<Construct *> *roots, QObject *parent);
    static Construct *findByUuid(const QUuid &uuid, QList<Construct *> *list);
    static Axis *getAxis(Construct *construct, int type);

    QUuid uuid() const { return m_uuid; }
    bool isClientMode() const { return m_clientMode; }
    QList<Device *> *devices() const { return m_devices; }
    MeshCluster *meshCluster() const { return m_meshCluster; }
    // The seven axes x, y, z, pitch, tilt, rotate, circuit. The engine calls
    // these from its thread, so they return unshared copies: a shared copy
    // would let a later non-const access on the show thread detach the list
    // while the engine reads it.
    QList<Axis *> axes() const { return unsharedCopy(m_axes); }
    // The axis of that type (0-6), or null.
    Axis *getAxis(int type) const;
    Axis *findAxis(int type) const { return getAxis(type); }
    // The links in insertion order (engine: under the engine mutex).
    QList<Link *> links() const { return unsharedCopy(m_links); }

    // --- settings ----------------------------------------------------------------
    // JSON key of a setting index; "" outside 0-11.
    static QString settingKey(int index);
    // The value of the table (text, double or bool); an integer 0 otherwise.
    QVariant getSetting(int index) const;
    // Set-if-changed; a change restarts the 250 ms timer that sends one
    // "construct-set-settings". Non-finite numbers are refused.
    // In a mirror, an unsent user (remote) edit keeps the send a client
    // command and its setting safe from local changes (echoes).
    void setSetting(int index, const QVariant &value, bool remote);
    void copySettingsFrom(Construct *other);
    bool isInZone() const { return m_inZone; }
    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);

    // --- tree ----------------------------------------------------------------------
    Construct *parentConstruct() const { return treeParent(); }
    Construct *rootConstruct() const;
    int indexOfChild(Construct *child) const { return treeChildren().indexOf(child); }
    void insertChild(Construct *child, int index);
    bool removeChild(Construct *child);
    static void collectSubtree(const Construct *excluded, QList<Construct *> &out, Construct *start);
    // Every construct outside this construct's own subtree, roots in order.
    void possibleParents(QList<Construct *> &out) const;
    // Moves the construct in the tree (deliberately hides QObject::setParent):
    // under parent at index, or at index of the roots list for a null parent
    // (negative or beyond the end appends). Nothing happens for the current
    // parent; a parent that is the construct itself or one of its
    // descendants is refused with a message.
    void setParent(Construct *parent, int index, bool remote);
    // Children to the top level, then the construct itself; deletes the axes
    // and (deferred) the construct.
    void deleteConstruct();

    // --- JSON ------------------------------------------------------------------------
    QJsonObject toJson(QList<QUuid> *usedLibraries = nullptr) const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

    // --- links and commands (construct_commands.cpp) --------------------------------
    bool addLink(Link *templateLink, bool remote);
    bool addNewLink(bool remote);
    bool copyLink(Link *source, bool remote);
    bool removeLink(Link *link, bool remote);
    void setLinkParameter(Link *link, int index, double value, bool remote);
    void setLinkType(Link *link, int type, bool remote);
    void setLinkMotion(Link *link, Device *device, bool remote);
    Link *findLink(const QUuid &uuid) const;
    int linkIndex(const QUuid &uuid) const;
    int indexOfLink(Link *link) const { return m_links.indexOf(link); }
    Link *hasLink(Link *link) const { return m_links.contains(link) ? link : nullptr; }
    // Unbinds every link from a device that is leaving the show.
    void unbindDevice(Device *device);
    void processMessageFromRemote(const QString &command, const QJsonObject &json,
                                  QList<Construct *> *constructs);

    // --- status and pose (construct_status.cpp) --------------------------------------
    // StatusLevel; any thread.
    int statusLevel() const { return m_statusLevel; }
    // Tests only: the next status computation replaces it.
    void setStatusLevel(int level) { m_statusLevel = level; }
    QString statusText() const { return m_statusText; }
    int linkFlags() const { return m_linkFlags; }
    int collisionState() const { return m_collisionState; }
    void updateStatusText();
    int ancestorStatusLevel(bool includeSelf) const;
    int combinedStatusLevel(bool includeSelf) const;
    bool isMoving() const;
    void setCollisionState(int state);
    void bypassCollision(bool active, bool remote);
    // Quick-stops every active axis (local); with recursive set also the
    // children. why: as Axis::stop.
    void stop(bool recursive, const QString &why = QString());
    // Stops the simulator of every axis (show cleared).
    void stopSimulation();

    // Construct thread: hands each axis whose simulator published since the
    // last call its record (Axis::deliverSimulatorStatus); the engine calls
    // it once per tick.
    void deliverSimulatorStatus();

    // Engine thread, under the engine mutex.
    void updateLinkAnchor(Link *link);
    void updateLinkEndPoint(Link *link);

signals:
    void settingsChanged(Construct *device);
    void statusChanged(Construct *construct);
    void statusChangedNotifyUp();
    void linkModified(Link *link);
    void newLink(Construct *construct, Link *link);
    void linkRemoved(Construct *construct, QUuid link);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    void log(MeasurementLog *measurement);

public slots:
    void sendReset(bool remote);
    void sendReset();
    void sendLocalReset();
    void sendSimulatorSettings();
    void setOffsets();
    void sendLocalSettings();
    void sendRemoteSettings();
    void newPositionFromAxis();
    void receiveAxisStatusChanged(Axis *axisPtr);
    void updateConstructInfoUpStream();
    void receiveAxissettingsChanged(Axis *axis);
    void parentPositionChanged(Construct *construct);
    void linkFlagsChanged();
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void receiveMoveCommandUpstream(Axis::AxisType type, double position, double speed, double accel,
                                    double decel, double delay);
    void receiveNewPositionUpstream(Axis::AxisType type, double position);
    void receiveStopCommandUpstream(Axis::AxisType type);
    void receiveControlledStopCommandUpstream(Axis::AxisType type, double decel);
    void processLog(QString from, QString to, QString data);
    void processLog(MeasurementLog *measurement);

private:
    friend class TreeNode<Construct>;
    template <typename T> static QList<T *> unsharedCopy(const QList<T *> &list)
    {
        QList<T *> copy;
        copy.reserve(list.size());
        for (T *item : list)
            copy.append(item);
        return copy;
    }
    // Runs a change of the link list under the engine mutex when the
    // construct belongs to an items container that has one.
    void changeLinks(const std::function<void()> &change);
    Link *appendLinkFromJson(const QJsonObject &linkJson);
    QJsonObject linkCommand(Link *link) const;
    Link::Pose ownPose() const;
    Link::Pose basePose() const;
    void resetLinkDevices();
    // Called by the tree right after a move, before settingsChanged.
    void treeMoved(Construct *oldParent);
    void importLegacyMesh(const QJsonObject &json);

    // --- fixed ---
    bool m_clientMode = false;
    QUuid m_uuid;
    QString m_uuidText;                     // its text, for the status deltas
    ShowSettings *m_showSettings = nullptr; // not owned
    QList<Device *> *m_devices = nullptr;   // the items', not owned

    // --- construct thread ---
    QTimer *m_settingsTimer = nullptr; // single shot, child
    QMetaObject::Connection m_settingsConnection;
    PendingEdits m_pendingEdits; // user edits not yet sent (mirror only)
    QString m_statusText = QStringLiteral("--");
    std::atomic_int m_statusLevel{4}; // StatusLevel, read live by the axes from any thread
    // Settings; the engine reads the base pose (doubles written on this
    // thread only while no tick runs over a half-written pose matters: a
    // torn read is not possible for aligned doubles on the targets we run).
    double m_premove = 500;
    double m_postmove = 5000;
    QString m_type;
    double m_position[3] = {0, 0, 0}; // mm
    double m_rotation[3] = {0, 0, 0}; // cdeg
    bool m_mediaOutput = false;
    bool m_plumb = true;
    QString m_name;
    QMetaObject::Connection m_parentStatusConnection;
    QMetaObject::Connection m_notifyUpConnection;
    QList<Link *> m_links;                // children; changed under the engine mutex
    MeshCluster *m_meshCluster = nullptr; // child
    QList<Axis *> m_axes;                 // children, seven
    // Bit 1 << type for each axis whose simulator published a record since
    // the last delivery; set under the axis's lock on any thread, taken on
    // the construct thread.
    std::atomic_uint m_axesPublished{0};
    int m_linkFlags = 0;
    int m_collisionState = CollisionNone;
    bool m_inZone = true;
    bool m_statusChanged = false;
    bool m_composing = false; // axis reports wait for one recomputation at the end

    // What updateStatusText last computed from its inputs (construct thread).
    // Level and text depend on nothing else, so unchanged inputs reuse the
    // result instead of splitting and joining the axis texts again.
    struct StatusInputs
    {
        int collisionState = -1;
        int linkFlags = 0;
        int ancestors = -1;
        int children = -1;
        int axisLevels[Axis::Circuit + 1] = {};
        quint32 axisTextSerials[Axis::Circuit + 1] = {};
        bool operator==(const StatusInputs &other) const;
    };
    // Level and text of those inputs (the axis texts as they are now).
    void composeStatus(const StatusInputs &inputs, int &level, QString &text) const;
    StatusInputs m_statusInputs;
    bool m_statusInputsValid = false;
    int m_computedLevel = 0;
    QString m_computedText;
    // What updateStatusText last told the links about moving (1 or 0); -1
    // after the link list changed.
    int m_linksToldMoving = -1;

    // The last status object, with the level and text it holds.
    StatusObjectCache m_statusJson;
    int m_statusJsonLevel = -1;
    QString m_statusJsonText;
};
