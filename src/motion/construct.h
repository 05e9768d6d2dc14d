#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <atomic>

#include "motion/treenode.h"

class Axis;
class Device;
class Link;
class MeasurementLog;
class ShowSettings;

// A moving object with seven axes, placed in a tree of constructs.
// Currently holds only what the show document and the items container use:
// identity, the seven axes, the place in the tree and the settings JSON keys
// the container reads back ("uuid", "name", "parent_uuid", "index").
class Construct final : public QObject, public TreeNode<Construct>
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Appends itself to roots, where it stays while it has no parent.
    Construct(QObject *parent, const QString &name, bool clientMode, ShowSettings *showSettings,
              QList<Device *> *devices, QList<Construct *> *roots, const QString &uuidText);

    // A new construct from its settings JSON, appended to roots; its parent
    // is set afterwards by the container ("parent_uuid", "index").
    static Construct *fromJson(const QJsonObject &json, bool clientMode, ShowSettings *showSettings,
                               QList<Device *> *devices, QList<Construct *> *roots, QObject *parent);
    static Construct *findByUuid(const QUuid &uuid, QList<Construct *> *list);

    QUuid uuid() const { return m_uuid; }
    // The seven axes x, y, z, pitch, tilt, rotate, circuit. The engine calls
    // these two from its thread, so they return unshared copies: a shared
    // copy would let a later non-const access on the show thread detach the
    // list while the engine reads it.
    QList<Axis *> axes() const { return unsharedCopy(m_axes); }
    // The axis of that type (0-6), or null.
    Axis *getAxis(int type) const;
    // Links ending on this construct.
    QList<Link *> links() const { return unsharedCopy(m_links); }
    // Index 0 is the name.
    QVariant getSetting(int index) const;

    Construct *parentConstruct() const { return treeParent(); }

    void copySettingsFrom(Construct *source);
    // Moves the children to the top level, then the construct itself, and
    // deletes it (deferred) with its axes.
    void deleteConstruct();
    void processMessageFromRemote(const QString &command, const QJsonObject &data,
                                  QList<Construct *> *constructs);
    // Moves the construct in the tree (deliberately hides QObject::setParent):
    // under parent at index, or at index of the roots list for a null parent
    // (a negative index or one beyond the end appends). Nothing happens when
    // parent is the current parent. A parent that is the construct itself or
    // one of its descendants is refused with a message. Emits
    // "construct-moveindex" {"uuid", "parent_uuid", "index"}: to the back end
    // only with remote set, to the front ends after the change otherwise.
    void setParent(Construct *parent, int index, bool remote);

    // StatusLevel of the construct; its axes refuse local moves while it is
    // Error, Warning or Offline (the level a construct starts with). Any
    // thread. First form: nothing computes it from the axes yet, so the
    // caller sets it.
    int statusLevel() const { return m_statusLevel; }
    void setStatusLevel(int level) { m_statusLevel = level; }

    bool isInZone() const { return m_inZone; }
    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);

    // Quick-stops every active axis (local); with recursive set also the
    // children.
    void stop(bool recursive);
    // Stops the simulator of every axis (show cleared).
    void stopSimulation();

    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

    // Engine ticks.
    void updateLinkAnchor(Link *link);
    void updateLinkEndPoint(Link *link);

signals:
    void settingsChanged(Construct *device);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    void log(MeasurementLog *measurement);

public slots:
    // The commands of the axes, with "uuid" set to the construct's.
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    template <typename T> static QList<T *> unsharedCopy(const QList<T *> &list)
    {
        QList<T *> copy;
        copy.reserve(list.size());
        for (T *item : list)
            copy.append(item);
        return copy;
    }

    QString m_name;
    QUuid m_uuid;
    std::atomic_int m_statusLevel{4}; // StatusLevel, read live by the axes from any thread
    QList<Axis *> m_axes;             // children of the construct
    QList<Link *> m_links;
    bool m_inZone = true;
};
