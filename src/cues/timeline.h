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

// The timelines of a show: stores of points (cues of the timeline kind) in
// time order, each store driving one construct axis, its line.
//
// Every mutator with a remote flag follows the command rule: set, it only
// emits clientRemoteCommand; clear, it applies the change, emits its
// signals and echoes the command through serverRemoteCommand. On the
// applying side a store's points stay in time order: an inserted point goes
// to its place behind the points of its time (one "-move" echo for it
// alone, none when it already stands there); a point whose time changes
// re-sorts the store (one "-move" echo per point).
//
// Ownership: every point is a Qt child of the container; a removed point is
// deleted by the event loop after its holders have seen cueRemoved. Store
// records belong to the container; a removed record is freed the same way
// after storeRemoved has been handled. Targets on a device, construct or IO
// device are cleared (echoed) before the items container lets it go.
// Thread: the thread of the show document; no lock.
class TimeLine final : public QObject
{
    Q_OBJECT
public:
    // The construct axis a store drives.
    struct StoreLine
    {
        QUuid uuid;    // the construct; null for none
        int axis = -1; // Axis::AxisType
        int index = 0; // carried, without meaning here
    };

    struct TimeLineStore : CueStore
    {
        StoreLine line;
    };

    TimeLine(Items *items, ShowSettings *showSettings, QObject *parent);

    // --- Queries ----------------------------------------------------------
    QList<TimeLineStore *> stores() const { return m_stores.list(); }
    int storeCount() const { return m_stores.size(); }
    TimeLineStore *findStore(const QUuid &uuid) const { return m_stores.find(uuid); }
    Cue *findCueInStore(const TimeLineStore *store, const QUuid &uuid) const;
    Cue *findCue(const QUuid &uuid) const { return m_stores.findCue(uuid); }
    TimeLineStore *findStoreOfCue(const QUuid &uuid) const { return m_stores.storeOfCue(uuid); }
    StoreLine lineOf(const TimeLineStore *store) const;
    // {"uuid", "axis", "index"}
    static QJsonObject lineToJson(const StoreLine &line);
    // Keys that are absent or of another type keep a new line's values.
    static StoreLine lineFromJson(const QJsonObject &json);
    // The compact JSON text of lineToJson.
    static QString lineToText(const StoreLine &line);

    // --- Mutators ---------------------------------------------------------
    void addNewStore(bool remote);
    void addStore(TimeLineStore *store);
    void removeStore(TimeLineStore *store, bool remote);
    void setStoreName(TimeLineStore *store, const QString &name, bool remote);
    void setStoreLine(TimeLineStore *store, const StoreLine &line, bool remote);
    void loadStore(TimeLineStore *store, bool remote);
    void releaseStore(TimeLineStore *store, bool remote);
    void sortStore(TimeLineStore *store, bool remote);
    void sortAll(bool remote);
    Cue *addCue(TimeLineStore *store, bool remote);
    // Remote: only sends the point, which stays with the caller.
    Cue *insertCue(TimeLineStore *store, Cue *point, bool remote);
    void removeCue(TimeLineStore *store, Cue *point, bool remote);
    void clear();
    // Points keep their targets whatever the show type or logic module.
    void showTypeChanged() {}
    void logicModuleChanged() {}

    // Applies a command whose first word is "timeline".
    void processCommand(const QString &command, const QJsonObject &data);

    // --- Show file and status ---------------------------------------------
    QJsonObject toJson() const;
    QJsonObject storeToJson(const TimeLineStore *store) const;
    void fromJson(const QJsonObject &json);
    TimeLineStore *storeFromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    void cueCreated(Cue *cue);
    void cueCreatedinStore(Cue *cue, TimeLine::TimeLineStore *store);
    void cueRemoved(QUuid uuid);
    void storeCreated(TimeLine::TimeLineStore *store);
    void storeRemoved(QUuid uuid);
    void storeModified(TimeLine::TimeLineStore *store);
    void storeStatusUpdate(TimeLine::TimeLineStore *store);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);

private:
    void clearTargetsOn(QObject *object);
    Cue *createCue(TimeLineStore *store, const QJsonObject &json);
    // A point-level command on a point of the store; re-sorts the store when
    // the point's time changed.
    void applyToPoint(TimeLineStore *store, Cue *point, const QString &command, const QJsonObject &data);
    // Puts a point just added to the store at its place by time.
    void placeByTime(TimeLineStore *store, Cue *point);

    CueStoreList<TimeLineStore> m_stores;
    ShowSettings *m_showSettings; // not owned
    Items *m_items;               // not owned
};

Q_DECLARE_METATYPE(TimeLine::TimeLineStore *)
