#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "cues/timecue.h"

class Cue;
class Device;
class ShowSettings;
class SimpleCue;

// One of the show's 32 players: loaded with a tree of cues (a master cue
// and its descendants) or a time-cue store, it runs them cue by cue from
// its trigger cue (the current cue) and writes every step into its
// history. The back end's playbacks are authoritative; a mirror's follow
// through the echoed selection commands and the status object.
//
// Ownership: the holder is the Qt parent. Store, cues and devices are not
// owned; a playback drops every reference to a cue or store that is about
// to be removed (forgetCue, forgetStore).
// Thread: the thread of the show document; no lock.
class Playback final : public QObject
{
    Q_OBJECT
public:
    // At most this many history entries (three strings each) are kept.
    static constexpr int MaxHistoryEntries = 1000;

    Playback(SimpleCue *simpleCue, TimeCue *timeCue, int id, ShowSettings *showSettings, QObject *parent);
    ~Playback() override;

    int id() const { return m_id; }
    int status() const { return m_status; }
    int state() const { return m_state; }
    TimeCue::TimeCueStore *store() const { return m_store; }
    Cue *masterCue() const { return m_masterCue; }
    Cue *currentCue() const { return m_currentCue; }
    QList<Cue *> mirroredCueList() const { return m_mirroredCues; }
    QList<Cue *> cueList() const;
    QStringList history() const { return m_history; }
    int runningCount() const { return m_running.size(); }
    int holdingCount() const { return m_holdingBay.size(); }

    // --- Selection (playback.cpp) ---------------------------------------
    void setMasterCue(Cue *cue, bool remote);
    void setStore(TimeCue::TimeCueStore *store, bool remote);
    void setCurrentCue(Cue *cue, bool remote);
    void processCommand(const QString &command, const QJsonObject &data, const QString &user);
    // ["", text, "*from* [hh:mm:ss]"]; also written to the log.
    void addHistory(const QString &from, const QString &text);
    void rebuildCueList();
    // Whether the cue is the master cue or one of its descendants.
    bool treeHolds(const Cue *cue) const;
    // Drops every reference to a cue about to be removed (releasing the
    // selection when it was the master cue).
    void forgetCue(const QUuid &uuid);
    // Releases the store when it is the loaded one.
    void forgetStore(const QUuid &uuid);

    // {"id", "master-cue": the master cue's or store's uuid text, or "empty"}
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    // all: the full status; otherwise only the parts changed since the last
    // delta (empty when none), whose change flags it clears.
    QJsonObject statusJson(bool all);
    void statusFromJson(const QJsonObject &json);

    // --- Run (playback_run.cpp) ------------------------------------------
    void play(bool remote);
    void pause(bool remote);
    void stop(bool remote);
    void startCue(Cue *cue);
    void stopWatchingCue(Cue *cue);
    void clearRunningCues();
    void clearHoldingBay();
    void checkFinished();
    static void loadCueTree(Cue *cue);

signals:
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void statusUpdate(Playback *playback);
    void listOfCuesUpdate(Playback *playback);
    void historyUpdate(Playback *playback);
    void settingsChanged(Playback *playback);
    void log(QString from, QString to, QString data);

public slots:
    void positionChanged(Device *device);
    void cueError(Cue *myCue);
    void cueIsNotCompleted(Cue *myCue);
    // A stop that was not this playback's interrupted a cue it runs: the
    // play ends as a STOP ends it, and the history says why.
    void cueInterrupted(Cue *myCue, const QString &why);
    void cueIsDone(Cue *myCue);
    void refreshPlaybackData();

private:
    struct CueWatch
    {
        QMetaObject::Connection done, error, notCompleted, interrupted;
        Cue *cue = nullptr;
    };
    struct CueEntry
    {
        QMetaObject::Connection modified;
        Cue *cue = nullptr;
    };
    struct HoldEntry
    {
        Cue *cue = nullptr;
        QMetaObject::Connection position;
    };

    QJsonObject selectionData(const QString &key, const QString &uuidText) const;
    void setState(int state);
    void setStatus(int status);
    void releaseList();
    void trimHistory();
    Cue *findAnyCue(const QUuid &uuid) const;
    bool holdHolds(const Cue *cue, const Device *device) const;

    TimeCue::TimeCueStore *m_store = nullptr;
    Cue *m_masterCue = nullptr;
    Cue *m_currentCue = nullptr;
    QList<CueWatch> m_running;
    const int m_id;
    int m_status = 2; // PlaybackState
    int m_state = 2;  // StoreState
    QStringList m_history;
    QList<Cue *> m_mirroredCues;
    QList<CueEntry> m_cueList;
    SimpleCue *m_simpleCue;   // not owned
    TimeCue *m_timeCue;       // not owned
    ShowSettings *m_settings; // not owned
    QList<HoldEntry> m_holdingBay;
    bool m_statusChanged = false;
    bool m_historyChanged = false;
    bool m_cueListChanged = false;
    // toJson() without a master cue or store: the same for the playback's
    // whole life, so written once (a show writes out all 32 playbacks,
    // mostly empty, at every save, backup and login).
    QJsonObject m_emptyJson;
    // The last full status written while the cue list and history were
    // empty, and the status and state it was written for: it depends on
    // nothing else then.
    QJsonObject m_idleStatus;
    int m_idleStatusOf[2] = {0, 0};
};
