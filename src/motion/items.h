#pragma once

#include "core/prioritymutex.h"
#include "io/io.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <QString>
#include <QUuid>

#include <functional>

class Construct;
class Device;
class Group;
class MeasurementLog;
class MotionGate;
class QTimer;
class ScenicObject;
class ShowSettings;

// The container of a show's devices, IO devices, constructs, scenic objects
// and groups. It owns them (Qt parent), keeps them in display order, finds
// them by uuid, writes and reads them as the "items" part of the show file
// and of the status transfer, routes the item commands to them and relays
// their commands and log lines to the show document.
//
// Role, fixed at construction: the back-end copy (clientMode false) also runs
// the default-scenery check, IO discovery, the media receiver reports and the
// tracking handler; the front-end mirror (clientMode true) does none of
// these. Operations with a remote flag look only at the flag: set, they only
// emit clientRemoteCommand; clear, they apply the change and (where stated)
// emit serverRemoteCommand.
//
// Thread: the container and its members live in the thread of their show
// document (the core worker thread in the back end, the GUI thread in a
// mirror); every operation, timer and slot runs there. IO tracking reports
// from other threads arrive queued.
//
// Engine mutex rule. The motion engine thread copies and walks the device and
// construct lists under the engine mutex (non-recursive, priority-inheriting,
// handed in with setEngineMutex). Every change of a member list is made
// under that mutex:
//  - clear() and fromJson() must be called with the mutex held by the caller
//    (the show document holds it around both); nothing inside takes it again,
//    and container operations reached from slots during those calls do not
//    take it either.
//  - every other operation that changes a list takes the mutex itself, only
//    around the change of the list, and releases it before any signal,
//    command or member deletion. Do not call these with the mutex held.
//  - processMessageFromRemote() with an "items-" command changes no list and
//    is called with the mutex held (the show document holds it around
//    "items" commands), like clear(); with any other command it may change
//    lists and must be called without it.
//  - Members leave the engine's lists before their drive links, simulators
//    and axes are stopped or deleted, so a tick never reaches a member that
//    is going away.
//  - Outside those changes the lists are read through const access only
//    (qAsConst, at(), constLast()): a non-const access detaches a list
//    whose data is shared with a copy, and that detach is a write made
//    without the mutex.
class Items final : public QObject
{
    Q_OBJECT
public:
    // The back-end copy also arms the default-scenery check 500 ms later.
    Items(bool clientMode, ShowSettings *showSettings, QObject *parent);
    // Stops every member's drivers and deletes every member; no signal and
    // no command is emitted.
    ~Items() override;

    // The delay of the default-scenery check that a new back-end copy and
    // every removal of a scenic object arm (500 ms); negative: never armed.
    // Applies to checks armed afterwards. Tests and fuzzing only.
    static void setDefaultSceneryDelayForTests(int ms);

    // The engine mutex (see the rule above); null for none. Not owned; set
    // it to null before the mutex goes.
    void setEngineMutex(PriorityMutex *mutex);
    // The engine mutex handed in, or null. Readers in other threads (the
    // tracking sender) hold it while they copy from the member lists.
    PriorityMutex *engineMutex() const { return m_engineMutex; }

    // The gate every member asks before it starts motion (see MotionGate);
    // owned, open until an engine takes charge of it. Any thread.
    MotionGate *motionGate() const { return m_motionGate; }

    bool isClientMode() const { return m_clientMode; }
    // Runs change (a change of a list the engine walks, such as a
    // construct's links) under the engine mutex, unless this thread holds it
    // already through clear() or fromJson(). Emit nothing from change.
    void changeMemberList(const std::function<void()> &change);

    // The one receiver of serverRemoteCommand that only passes it on (the
    // show document) and whether anything receives what it passes on. An
    // echo that writes out a whole member ("-new") is built only while an
    // echo reaches anyone: a receiver besides the relay, or the relay's own
    // receivers. Without a relay every receiver counts.
    void setEchoRelay(const std::function<bool()> &relayHasReceivers);

    // The member lists, in display order; owned by the container and shared
    // by pointer for as long as it lives. Change them only through the
    // container's operations.
    QList<Device *> *devices() { return &m_devices; }
    QList<IO *> *ios() { return &m_ios; }
    QList<Construct *> *constructs() { return &m_constructs; }
    QList<Construct *> *constructRoots() { return &m_constructRoots; }
    QList<ScenicObject *> *scenicObjects() { return &m_scenicObjects; }
    QList<ScenicObject *> *scenicRoots() { return &m_scenicRoots; }
    QList<Group *> *groups() { return &m_groups; }

    // The first member of the kind with that uuid, or null.
    Device *findDevice(const QUuid &uuid) const;
    IO *findIo(const QUuid &uuid) const;
    Construct *findConstruct(const QUuid &uuid) const;
    ScenicObject *findScenicObject(const QUuid &uuid) const;
    Group *findGroup(const QUuid &uuid) const;

    // Appends a member at the end of its list, emits the kind's added signal
    // and its "-new" command with the member's settings JSON (built only
    // while an echo reaches anyone, see setEchoRelay), and relays the
    // member's commands (and log lines) from then on. Null, or a member
    // already listed, is refused and gives null.
    Device *appendDevice(Device *device);
    IO *appendIo(IO *io);
    Construct *appendConstruct(Construct *construct);
    ScenicObject *appendScenicObject(ScenicObject *scenicObject);
    Group *appendGroup(Group *group);

    // The show-file form: "devices", "ios", "constructs", "scenicobjects",
    // "groups", each an array of the members' settings JSON (always
    // written). Devices, constructs and scenic objects add the library
    // entries they use to a non-null usedLibraries, each once.
    QJsonObject toJson(QList<QUuid> *usedLibraries) const;
    // Appends the members of the show-file form: IO devices, devices,
    // constructs, scenic objects, groups, with the trees of constructs and
    // scenic objects resolved in a second pass. A parent that names no
    // member, the member itself or one of its descendants puts the member at
    // the top level. Caller holds the engine mutex.
    void fromJson(const QJsonObject &json);
    // Full status (all) or the changes since the previous call: an array per
    // kind of the members' non-empty status objects, a kind left out when
    // its array is empty; nothing changed gives {}.
    QJsonObject statusToJson(bool all);
    // The same status as compact JSON text appended to out, the devices
    // and IO devices written straight as text; false, and nothing appended,
    // for {}.
    // devicesGathered: the devices' part already gathered in steps
    // (appendDeviceStatusText), used instead of reading the devices here.
    bool appendStatusText(bool all, QByteArray &out, const QByteArray *devicesGathered = nullptr);
    // One step of gathering the devices' part of the status: the status
    // text of up to count devices from index from on is appended to
    // devices (the elements of the "devices" array, comma separated, no
    // brackets), their flags handled as by appendStatusText. Returns the
    // index to go on from; the device count when every device was read.
    // The list may change between steps: a device skipped that way keeps
    // its changes for the next delta.
    int appendDeviceStatusText(int from, int count, bool all, QByteArray &devices);
    // Applies each element of the five arrays to the member its "uuid"
    // names; anything else is skipped.
    void statusFromJson(const QJsonObject &status);
    // Stops every member's drivers, then removes the members (remote off):
    // groups, devices, IO devices, constructs, scenic objects, each list
    // last member first. Caller holds the engine mutex.
    void clear();

    // Adds the names and uuids of the cells of every IO device whose format
    // matches the mask.
    void collectIoCells(int formatMask, QHash<QString, QUuid> *cells) const;
    // Back end: emits mediaClientReport with the numbers of IO devices of
    // the protocols "mpr-psn", "mpr-k" and "mpr-dk". The mirror emits
    // nothing.
    void reportMediaClients();
    bool isDiscovering() const { return m_discovering; }

    // --- Item commands (items_commands.cpp, items_tracking.cpp) ----------

    // The item command router; see items_commands.cpp for the table.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

    // Quick-stops every device, whatever drives it, releasing its driver (an
    // operator's stop always acts), and every construct. Remote: only
    // "items-stop-all" to the back end.
    void stopAll(bool remote);
    // Front end: the back end refused the motion of a command this station
    // sent (its reply's refusal text); emits motionRefused for the windows
    // that move machinery.
    void reportMotionRefused(const QString &text) { emit motionRefused(text); }

    // A new member named (and for devices and IO devices addressed) after
    // the last one of its list. Remote: only the "-add" request, null.
    Device *addDevice(bool remote);
    IO *addIo(bool remote);
    Construct *addConstruct(bool remote);
    ScenicObject *addScenicObject(bool remote);
    void addGroup(bool remote);

    // A new member as by add, then the source's settings copied into it.
    // Remote: only the "-copy" request, null.
    Device *copyDevice(Device *source, bool remote);
    IO *copyIo(IO *source, bool remote);
    Construct *copyConstruct(Construct *source, bool remote);
    ScenicObject *copyScenicObject(ScenicObject *source, bool remote);

    // Takes the member out of the container (out of every group first, for a
    // device), deletes it (deferred) and sends its "-remove" command. The
    // removed signal comes first, while the member can still be found.
    void removeDevice(Device *device, bool remote);
    void removeIo(IO *io, bool remote);
    void removeConstruct(Construct *construct, bool remote);
    void removeScenicObject(ScenicObject *scenicObject, bool remote);
    void removeGroup(Group *group, bool remote);

    // Moves the list entry at from so that it ends at to. Positions outside
    // the list are refused with a message and change nothing.
    void reorderDevice(Device *device, int from, int to, bool remote);
    void reorderIo(IO *io, int from, int to, bool remote);
    void reorderConstruct(Construct *construct, int from, int to, bool remote);
    void reorderScenicObject(ScenicObject *scenicObject, int from, int to, bool remote);
    void reorderGroup(Group *group, int from, int to, bool remote);

    // Starts (or restarts) a 30 s IO discovery: every IO device in discover
    // mode and every position receiver opened. Remote: only the request.
    void discoverAll(bool remote);
    void applyDiscoveringToIos();
    // Adds "Default Scenery" (a top light and a stage floor) when the show
    // has no scenic object.
    void createDefaultScenery();
    // Whether a scenic object's JSON (an element of "scenicobjects") is the
    // default scenery as createDefaultScenery makes it, untouched: equal to
    // it in everything but the uuids of the object and its mesh objects.
    static bool isDefaultScenery(const QJsonObject &scenicObject);

signals:
    // See reportMotionRefused.
    void motionRefused(QString text);
    void deviceAdded(Device *item);
    void ioAdded(IO *io);
    void constructAdded(Construct *construct);
    void scenicObjectAdded(ScenicObject *scenicObject);
    void groupAdded(Group *group);
    void deviceRemoved(QUuid deviceUuid);
    void ioRemoved(QUuid ioUuid);
    void constructRemoved(QUuid constructUuid);
    void scenicObjectRemoved(QUuid scenicObjectUuid);
    void groupRemoved(QUuid groupUuid);
    void deviceReordered(Device *device, int from, int to);
    void ioReordered(IO *io, int from, int to);
    void constructReordered(Construct *construct, int from, int to);
    void scenicObjectReordered(ScenicObject *scenicObject, int from, int to);
    void groupReordered(Group *group, int from, int to);
    void mediaClientReport(int positionPSN, int positionK, int positionDK);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    // Connect directly only: the measurement lives for the emit alone.
    void log(MeasurementLog *measurement);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);
    void processLog(MeasurementLog *measurement);
    // Back end: moves every scenic object whose topic is the cell's uuid
    // text to the six tracked values (x, y, z, pitch, tilt, rotate; with
    // topic-flip-yz: x, z, y, pitch, rotate, -tilt).
    void moveScenicObjectsFromTracking(QUuid cellId, IO::TrackingData values);

private slots:
    // End of an IO discovery.
    void stopDiscovering();

private:
    // Holds the engine mutex for one list change unless this thread already
    // holds it (inside clear() or fromJson()).
    class ListLock;
    // Marks the engine mutex as held by the caller for clear() / fromJson().
    class CallerLock;

    // The stop step of clear() and of destruction.
    void stopMembers();
    // The second pass of fromJson for one tree kind.
    template <typename T> void attachTree(const QJsonArray &array, QList<T *> &list, const char *kind);
    // The reorder of one kind's list.
    template <typename T>
    void reorderIn(QList<T *> &list, T *member, const QUuid &uuid, int from, int to, bool remote,
                   const QString &command, void (Items::*reordered)(T *, int, int));
    void armDefaultScenery();
    // Whether an echo through serverRemoteCommand reaches anyone (see
    // setEchoRelay).
    bool echoWanted() const;

    const bool m_clientMode;
    ShowSettings *const m_showSettings;     // not owned
    PriorityMutex *m_engineMutex = nullptr; // not owned
    MotionGate *const m_motionGate;         // child
    int m_lockDepth = 0;                    // > 0 while the engine mutex is held on this thread
    QList<Device *> m_devices;
    QList<IO *> m_ios;
    QList<Construct *> m_constructs;
    QList<Construct *> m_constructRoots;
    QList<ScenicObject *> m_scenicObjects;
    QList<ScenicObject *> m_scenicRoots;
    QList<Group *> m_groups;
    QTimer *m_discoveryTimer = nullptr; // single shot, child
    bool m_discovering = false;
    std::function<bool()> m_relayHasReceivers;
};

// Holds the engine mutex for the lifetime of the object (one list change),
// unless this thread already holds it through clear() or fromJson().
class Items::ListLock final
{
public:
    explicit ListLock(Items *items) : m_items(items)
    {
        if (m_items->m_lockDepth == 0 && m_items->m_engineMutex) {
            m_mutex = m_items->m_engineMutex;
            m_mutex->lock();
        }
        ++m_items->m_lockDepth;
    }
    ~ListLock()
    {
        --m_items->m_lockDepth;
        if (m_mutex)
            m_mutex->unlock();
    }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

private:
    Items *const m_items;
    PriorityMutex *m_mutex = nullptr;
};

// For the duration of clear() and fromJson(), whose caller holds the engine
// mutex: list changes inside do not take it again.
class Items::CallerLock final
{
public:
    explicit CallerLock(Items *items) : m_items(items) { ++m_items->m_lockDepth; }
    ~CallerLock() { --m_items->m_lockDepth; }
    CallerLock(const CallerLock &) = delete;
    CallerLock &operator=(const CallerLock &) = delete;

private:
    Items *const m_items;
};
