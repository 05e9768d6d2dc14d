#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

class Construct;
class Device;
class IO;
class Axis;
class Items;
class ShowSettings;
class Target;

// One step of a show program: a named, timed set of targets with its run
// status, its place in a tree of cues, an optional jump link with a loop
// count and an optional hold condition. One class serves the tree cues, the
// time cues and the timeline points, told apart by the kind, whose text is
// the first word of the cue's commands.
//
// Every operation with a trailing remote flag follows the command rule: set
// (a front end asking) it only emits clientRemoteCommand; clear (the back
// end applying, or a mirror applying an echo) it applies the change, emits
// the change signal and echoes the command through serverRemoteCommand.
// Nothing is compared first: an unchanged value is applied and echoed again.
//
// Ownership: the container that creates a cue is its Qt parent and deletes
// it; targets are Qt children of the cue. A cue does not own its children.
// Thread: the thread of its show document; no lock.
class Cue final : public QObject
{
    Q_OBJECT
public:
    enum CueKind { SimpleCueKind = 0, TimeCueKind = 1, TimeLineKind = 2 };
    enum CueStatus { Released = 0, Loaded, Triggered, Skipped, Holding, Interrupted, Completed };
    enum ActiveWhen { Equal = 0, Greater, Lower, Different, NotSetWhen };

    // A condition on a device position that holds the cue back.
    struct HoldCondition
    {
        Device *device = nullptr; // not owned; null for none
        int activeWhen = NotSetWhen;
        double value = 0; // in the device's unit
    };

    struct CueTime
    {
        quint16 hours = 0;
        quint16 minutes = 0;
        quint16 seconds = 0;
        quint16 milliseconds = 0;
    };

    // Appends itself to ownerList (not owned; the container's list of cues
    // without a parent). A new random uuid when uuidText is empty.
    Cue(QObject *parent, const QString &name, int kind, QList<Cue *> *ownerList, QList<Device *> *devices,
        ShowSettings *settings, const QString &uuidText);
    ~Cue() override;

    // --- Fields -------------------------------------------------------------
    QString name() const { return m_name; }
    int kind() const { return m_kind; }
    QUuid uuid() const { return m_uuid; }
    // Utils::uuidToText of the uuid, kept for the command payloads.
    const QString &uuidText() const { return m_uuidText; }
    int status() const { return m_status; }
    bool isCheckpoint() const { return m_checkpoint; }
    bool isAutorun() const { return m_autorun; }
    Cue *link() const { return m_link; }
    int loops() const { return m_loops; }
    Cue *parentCue() const { return m_parent; }
    HoldCondition heldBy() const { return m_heldBy; }
    CueTime time() const { return m_time; }
    QList<Cue *> *ownerList() const { return m_ownerList; }
    QString kindText() const { return kindText(m_kind); }
    QString statusText() const { return statusToText(m_status); }
    qint64 timeMs() const { return timeFromParts(m_time); }
    // 01:02:03.040
    QString timeText() const;
    Cue *childAt(int index) const { return m_children.value(index, nullptr); }
    Target *targetAt(int index) const { return m_targets.value(index, nullptr); }
    int childCount() const { return m_children.size(); }
    int childIndex(const Cue *cue) const;
    int targetCount() const { return m_targets.size(); }
    QList<Cue *> children() const { return m_children; }
    QList<Target *> targets() const { return m_targets; }
    int deviceTargetIndex(const Device *device) const;
    int constructTargetIndex(const Construct *construct, int axisType) const;
    int ioTargetIndex(const IO *io, const QUuid &output) const;
    Target *deviceTarget(const Device *device) const;
    // Position among the parent's children, or in the owner list; -1 when absent.
    int index() const;
    // True when this cue is met walking up the parents of cue (not itself).
    bool isAncestorOf(const Cue *cue) const;
    int loopsDone() const;

    // --- Mutators without a command ----------------------------------------
    // Emits cueStatusChanged only on a change.
    void setStatus(int status);
    void setReleased() { setStatus(Released); }
    void setLoaded() { setStatus(Loaded); }
    void setSkipped() { setStatus(Skipped); }
    void setHolding() { setStatus(Holding); }
    void setInterrupted() { setStatus(Interrupted); }
    void setCompleted() { setStatus(Completed); }
    void resetLoops();
    bool nextLoop();
    // Inserts (or appends for an index outside the list) without setting
    // the child's parent; emits cueModified.
    void insertChild(Cue *cue, int index);
    void removeChild(Cue *cue);
    void removeTarget(Target *target);

    // --- Text forms and helpers --------------------------------------------
    static QString kindText(int kind);
    static QString statusToText(int status);
    static int statusFromText(const QString &text);
    static QString activeWhenToText(int activeWhen);
    static int activeWhenFromText(const QString &text);
    static QString activeWhenToLabel(int activeWhen);
    // Inline: a timeline store walks every point's time on each insertion.
    static qint64 timeFromParts(const CueTime &time)
    {
        return ((qint64(time.hours) * 60 + time.minutes) * 60 + time.seconds) * 1000 + time.milliseconds;
    }
    // Parses a time text into time in place; fields that do not read keep
    // their values. Hours stay at most 99.
    static void timeFromText(const QString &text, CueTime &time);
    // True when timeFromText reads the whole text: "s", "m:s" or "h:m:s" of
    // decimal digits only (minutes and seconds after the first field at
    // most 59), optionally followed by "." and 1 to 3 digits. The editors
    // send a time only when this holds.
    static bool isTimeText(const QString &text);
    // Appends the parent, its parent and so on up to the top cue.
    static void collectAncestors(QList<Cue *> &list, const Cue *cue);
    // Appends the cue and then each child's subtree, depth first.
    static void collectTree(QList<Cue *> &list, Cue *cue);
    static void sortByTime(QList<Cue *> &list, bool descending);
    static double limitDeviceValue(const Device *device, int parameter, double value);
    static double limitAxisValue(const Construct *construct, int axisType, int parameter, double value);
    // The first cue of the list with that uuid; null for a null list or none.
    static Cue *findCueIn(const QUuid &uuid, const QList<Cue *> *list);
    // The name after lastName in a numbered series: numbered + (n + 1) when
    // lastName is two words whose second is the integer n, fallback for two
    // words otherwise, first for no last name or another number of words.
    static QString nextName(const QString &lastName, bool hasLast, const QString &numbered,
                            const QString &fallback, const QString &first);
    // Calls clearOn with each device, construct and IO device that items is
    // about to remove (while it can still be found), in context's thread.
    static void watchItemRemovals(Items *items, QObject *context,
                                  const std::function<void(QObject *)> &clearOn);

    // --- Status and show file ----------------------------------------------
    // all: {"status", "uuid"}; otherwise the same once after a status
    // change (the flag is cleared) and {} while nothing changed.
    QJsonObject statusJson(bool all);
    void statusFromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The same with the index given by a caller that knows it (index()
    // looks the cue up in its list).
    QJsonObject toJson(int index) const;
    // First pass of a load: a new cue with its name, uuid, targets, time,
    // checkpoint and hold condition, or null when a key is missing or of
    // the wrong type.
    static Cue *fromJson(const QJsonObject &json, int kind, Items *items, QList<Cue *> *ownerList,
                         ShowSettings *settings, QObject *parent);
    // Later passes: the place in the tree, the link, the loops and autorun of
    // the cue of the list that json names.
    static void linksFromJson(const QJsonObject &json, const QList<Cue *> *list);
    // The same with the cues looked up by find (a store's index).
    static void linksFromJson(const QJsonObject &json, const std::function<Cue *(const QUuid &)> &find);

    // --- Commands (cue_commands.cpp) ----------------------------------------
    void setName(const QString &name, bool remote);
    // The echo carries the text itself.
    void setTime(const QString &text, bool remote);
    // Setting the flag moves every child out to the end of the owner list.
    void setCheckpoint(bool checkpoint, bool remote);
    // Under newParent at index, or at index of the owner list for none (an
    // index outside the list appends). A new parent that is the cue itself
    // or one of its descendants is refused with a diagnostic and no echo.
    void move(Cue *newParent, int index, bool remote);
    void setHeldBy(const HoldCondition &condition, bool remote);
    // Only a cue with a parent holds a link, and only one within its tree.
    void setLoop(Cue *link, int times, bool remote);
    void setAutorun(bool autorun, bool remote);
    void setDeviceTargetValue(Device *device, int parameter, double value, bool remote);
    void setAxisTargetValue(Construct *construct, int axisType, int parameter, double value, bool remote);
    void setIoTargetValue(IO *io, const QUuid &output, int parameter, double value, bool remote);
    void setIoTriggerMode(IO *io, const QUuid &output, int mode, bool remote);
    // Echoed also when no such target was found.
    void clearTarget(int type, QObject *object, int axisType, const QUuid &output, bool remote);
    void clearDeviceTargets();
    void clearConstructTargets();
    void clearIoTargets();
    // Clears (echoed) every target on that device, construct or IO device,
    // and drops a hold condition on that device (echoed), before it goes.
    void clearTargetsOn(QObject *object);
    // Applies one target's values through the set-target operations.
    void copyTargetFrom(const Target *source);
    // Applies one incoming command (remote clear). Parent and link uuids
    // are looked up in cueList.
    void processCommand(const QString &command, const QJsonObject &data, const QList<Cue *> *cueList,
                        Items *items);
    // The same with parent and link uuids looked up by find (a store's index).
    void processCommand(const QString &command, const QJsonObject &data,
                        const std::function<Cue *(const QUuid &)> &find, Items *items);

signals:
    void cueModified(Cue *cue);
    void targetModified(Target *target);
    void targetCleared();
    void cueIsDone(Cue *cue);
    void cueStatusChanged(Cue *cue);
    void cueError(Cue *cue);
    void cueNotCompleted(Cue *cue);
    // A stop that was not the cue's own acted on a device or construct-axis
    // target while the cue ran: the cue stopped its targets, is interrupted,
    // and why names the stop ("stop all", "Hoist 1 stopped").
    void cueInterrupted(Cue *cue, QString why);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private slots:
    void markStatusChanged() { m_statusChanged = true; }

public slots:
    // Acts only while the run is on: tests whether every target is reached.
    void checkCueDone();
    // A watched device, axis or IO device reported an error.
    void errorInCue();
    // A watched device or axis was stopped (its stopped signal): acts only
    // while the run is on; then stop and cueInterrupted.
    void targetStopped(const QString &why);

public:
    // --- Run (cue_run.cpp) ---------------------------------------------------
    // Starts a run. now (show time, ms) is used only by timeline points; the
    // show timer passes the show time for them, 0 otherwise.
    void trigger(qint64 now);
    // Holding, then stopTargets.
    void pause();
    // Interrupted, then stopTargets.
    void stop();
    // Stops the device and axis targets (IO targets stay) and ends the run.
    void stopTargets();
    // Drops every watch, the last made first.
    void disconnectWatches();
    // The checkpoint test; changes nothing.
    bool isAtTargets() const;
    bool isRunning() const { return m_running; }
    // Why the last run failed before moving anything, when the cue knows:
    // the motion gate's refusal text (MotionGate::RefusalText) while the
    // motion engine is not running yet; empty otherwise. Set by each run.
    QString errorReason() const { return m_errorReason; }

private:
    // Emits the command to the back end (remote) and reports whether the
    // caller should stop there.
    bool sendIfRemote(const QString &suffix, const QJsonObject &payload, bool remote);
    void echo(const QString &suffix, const QJsonObject &payload);
    QJsonObject payload() const;
    void clearTargetsOfType(int type);
    // Applies a set-target value: the target found by index, or a new one
    // from create().
    template <typename Create> void applyTargetValue(int found, Create create, int parameter, double value);
    // --- Run (cue_run.cpp) ---------------------------------------------------
    void execute(qint64 now);
    // The streaming step of a timeline point for one construct-axis target;
    // false when the point failed (stopped, cueError emitted).
    bool streamStep(Axis *axis, qint64 now);
    // Gives back the direct drives of the construct-axis targets: all, or
    // (all clear) those whose axis still has the target's position.
    void releaseDrives(bool all);

    ShowSettings *m_settings; // not owned
    int m_status = Released;
    QString m_name;
    const int m_kind;
    CueTime m_time;
    bool m_checkpoint = false;
    Cue *m_link = nullptr; // not owned
    int m_loops = 0;
    int m_loopsLeft = 0;
    int m_loopsDone = 0;
    bool m_autorun = false;
    HoldCondition m_heldBy;
    Cue *m_parent = nullptr;    // not owned
    QList<Cue *> *m_ownerList;  // not owned
    QList<Device *> *m_devices; // not owned
    QUuid m_uuid;
    QString m_uuidText;
    QList<Target *> m_targets; // children of the cue
    QList<Cue *> m_children;   // not owned
    bool m_statusChanged = false;
    // Payload of the last move, reused by the next one to the same place.
    // Run state; the cue's thread.
    bool m_running = false;
    QString m_errorReason;
    QList<QMetaObject::Connection> m_watches;
    QJsonObject m_moveEcho;
    QString m_moveEchoParent;
    int m_moveEchoIndex = 0;
};
