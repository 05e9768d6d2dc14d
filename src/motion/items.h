#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Construct;
class Device;
class Group;
class IO;
class MeasurementLog;
class ScenicObject;
class ShowSettings;

// The container of a show's devices, IO devices, constructs, scenic objects and groups.
// Currently holds only what the show document and the items container use.
//
// Thread: lives in the thread of its show document. The motion engine reads
// the device and construct lists under the engine mutex, which the show
// document holds around clear() and around "items" commands.
class Items final : public QObject
{
    Q_OBJECT
public:
    Items(bool clientMode, ShowSettings *showSettings, QObject *parent);

    // The member lists, in display order; owned by the container and shared
    // by pointer for as long as it lives.
    QList<Device *> *devices() { return &m_devices; }
    QList<IO *> *ios() { return &m_ios; }
    QList<Construct *> *constructs() { return &m_constructs; }
    QList<Construct *> *constructRoots() { return &m_constructRoots; }
    QList<ScenicObject *> *scenicObjects() { return &m_scenicObjects; }
    QList<ScenicObject *> *scenicRoots() { return &m_scenicRoots; }
    QList<Group *> *groups() { return &m_groups; }

    // The item command router.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

    // With remote set only ask the back end; otherwise take the member out
    // of the container, delete it (deferred) and announce the removal.
    void removeIo(IO *io, bool remote);
    void removeConstruct(Construct *construct, bool remote);
    void removeScenicObject(ScenicObject *scenicObject, bool remote);
    void removeGroup(Group *group, bool remote);

    // Removes every group, IO device, construct and scenic object (devices
    // are left to the complete container).
    void clear();

    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void ioRemoved(QUuid ioUuid);
    void constructRemoved(QUuid constructUuid);
    void scenicObjectRemoved(QUuid scenicObjectUuid);
    void groupRemoved(QUuid groupUuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    void log(MeasurementLog *measurement);

private:
    bool m_clientMode;
    ShowSettings *m_showSettings;
    QList<Device *> m_devices;
    QList<IO *> m_ios;
    QList<Construct *> m_constructs;
    QList<Construct *> m_constructRoots;
    QList<ScenicObject *> m_scenicObjects;
    QList<ScenicObject *> m_scenicRoots;
    QList<Group *> m_groups;
};
