#pragma once

#include "cues/cuestore.h"
#include "cues/cuestorelist.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Cue;
class Items;
class ShowSettings;

// The time cues of a show, kept in named stores that are loaded into and
// released from the running show as a whole.
//
// Every mutator with a remote flag follows the command rule: set, it only
// emits clientRemoteCommand; clear, it applies the change, emits its
// signals and echoes the command through serverRemoteCommand.
//
// Ownership: every cue is a Qt child of the container; a removed cue is
// deleted by the event loop after its holders have seen cueRemoved. Store
// records belong to the container; a removed record is freed the same way
// after storeRemoved has been handled. Targets on a device, construct or IO
// device are cleared (echoed) before the items container lets it go.
// Thread: the thread of the show document; no lock.
class TimeCue final : public QObject
{
    Q_OBJECT
public:
    struct TimeCueStore : CueStore
    {
    };

    TimeCue(Items *items, ShowSettings *showSettings, QObject *parent);

    // --- Queries ----------------------------------------------------------
    QList<TimeCueStore *> stores() const { return m_stores.list(); }
    int storeCount() const { return m_stores.size(); }
    // Cues of every store at any depth.
    int cueCount() const { return m_stores.cueCount(); }
    TimeCueStore *findStore(const QUuid &uuid) const { return m_stores.find(uuid); }
    // The top cue at that index of the store, or null.
    Cue *cueAt(const TimeCueStore *store, int index) const;
    // The cue with that uuid at any depth of the store, or null.
    Cue *findCueInStore(const TimeCueStore *store, const QUuid &uuid) const;
    Cue *findCue(const QUuid &uuid) const { return m_stores.findCue(uuid); }
    TimeCueStore *findStoreOfCue(const QUuid &uuid) const { return m_stores.storeOfCue(uuid); }

    // --- Mutators ---------------------------------------------------------
    // A store named after the last one ("List n+1", "New List", "List 1").
    void addNewStore(bool remote);
    // Lists a record and announces it with "timecue-new-store".
    void addStore(TimeCueStore *store);
    void removeStore(TimeCueStore *store, bool remote);
    void setStoreName(TimeCueStore *store, const QString &name, bool remote);
    void loadStore(TimeCueStore *store, bool remote);
    void releaseStore(TimeCueStore *store, bool remote);
    // One "-move" echo per cue, nothing else.
    void sortStore(TimeCueStore *store, bool remote);
    Cue *addCue(TimeCueStore *store, bool remote);
    // Announces a cue its constructor already put into the store.
    Cue *insertCue(TimeCueStore *store, Cue *cue);
    void removeCue(TimeCueStore *store, Cue *cue, bool remote);
    Cue *copyCue(TimeCueStore *store, Cue *cue, bool remote);
    void clear();
    void clearDeviceTargets();
    void clearConstructTargets();
    void clearIoTargets();

    // Applies a command whose first word is "timecue".
    void processCommand(const QString &command, const QJsonObject &data);

    // --- Show file and status ---------------------------------------------
    QJsonObject toJson() const;
    QJsonObject storeToJson(const TimeCueStore *store) const;
    void fromJson(const QJsonObject &json);
    // A new record with its cues, or null for a malformed object.
    TimeCueStore *storeFromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void cueCreated(Cue *cue);
    void cueCreatedinStore(Cue *cue, TimeCue::TimeCueStore *store);
    void cueRemoved(QUuid uuid);
    void storeCreated(TimeCue::TimeCueStore *store);
    void storeRemoved(QUuid uuid);
    void storeModified(TimeCue::TimeCueStore *store);
    void storeStatusUpdate(TimeCue::TimeCueStore *store);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    void clearTargetsOn(QObject *object);
    Cue *createCue(TimeCueStore *store, const QJsonObject &json);

    CueStoreList<TimeCueStore> m_stores;
    ShowSettings *m_showSettings; // not owned
    Items *m_items;               // not owned
};

Q_DECLARE_METATYPE(TimeCue::TimeCueStore *)
