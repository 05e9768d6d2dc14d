#pragma once

#include "logic/logic.h"
#include "logic/switchstatus.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QUuid>

#include <atomic>

class Input;
class Output;

// One logic rule of a show: when its condition (an Input) is true its effect
// (an Output) is switched on, when it is false the effect is switched off.
//
// Back-end copy (mode 0): armed once, ArmingDelay ms after construction;
// from then on every evaluation of the condition becomes a switch of the
// effect, and the effect's latch turns repeats into no-ops. Executed
// switches update the status (active flag, last activation and deactivation
// with their times of day), which is sent in the status delta.
// Mirror (any other mode): holds the settings for the editors and the
// status received from the back end; never armed, never switches.
//
// Commands of the condition and the effect leave with "action-" in front
// and arrive with it removed (processMessageFromRemote).
//
// Thread rules: the action, its condition, its effect and its arming timer
// live in the thread of their show document; toggles, the timer and the
// commands arrive there. No lock is taken.
class Action final : public QObject
{
    Q_OBJECT
public:
    static constexpr int ArmingDelay = 10000; // ms after construction

    // uuidText: the Base64 uuid; empty gives a new random uuid.
    Action(QObject *parent, const QString &name, Logic::Models models, int mode, const QString &uuidText);
    ~Action() override;

    // Arming delay of back-end actions built from now on; tests shorten it.
    // A negative value restores ArmingDelay.
    static void setArmingDelayForTests(int ms);
    static int armingDelay();

    // Show-file object {"name", "uuid", "input", "output"}; also reads the
    // nine flat keys of older show files. Null (with a diagnostic) without
    // a "name" and "uuid" string or with a uuid text that names no uuid.
    static Action *fromJson(const QJsonObject &json, Logic::Models models, int mode, QObject *parent);
    QJsonObject toJson() const;
    static Action *findInList(const QUuid &uuid, const QList<Action *> &actions);

    QUuid getUuid() const { return m_uuid; }
    QString getName() const { return m_name; }
    Input *getInput() const { return m_input; }
    Output *getOutput() const { return m_output; }
    int getMode() const { return m_mode; }
    bool isArmed() const { return m_armed; }
    // The effect's description, then " when the " and the condition's.
    QString getDescription() const;

    bool isActive() const { return m_status.isActive(); }
    bool isActiveTriggered() const { return m_status.isActiveTriggered(); }
    QTime getActiveTime() const { return m_status.getActiveTime(); }
    bool isDeactiveTriggered() const { return m_status.isDeactiveTriggered(); }
    QTime getDeactiveTime() const { return m_status.getDeactiveTime(); }

    // remote true: only emits clientRemoteCommand; false: applies, emits
    // settingsChanged and then serverRemoteCommand "action-set-name".
    void setName(const QString &name, bool remote);
    // Condition settings, then effect settings, through their setters
    // (remote false); the name is not copied.
    void copySettings(const Action *source);

    // {"uuid", "is-active", "active-triggered", "active-time",
    // "deactive-triggered", "deactive-time"}; times "HH:mm:ss", a null time
    // "". Changed-only (full false) gives {} when nothing changed since the
    // last changed-only call and lowers the flag; full leaves it alone.
    QJsonObject statusToJson(bool full);
    // Mirror: takes the status fields that are present with the right type;
    // a time pair whose text is not a time of day is refused whole.
    void statusFromJson(const QJsonObject &status);
    bool statusChanged() const { return m_status.changed(); }

    // Detaches a removed action before its deferred deletion: it no longer
    // arms, switches or relays anything. Called by the container.
    void retire();

    // Text form of a time of day in the status; null gives "".
    static QString timeToText(const QTime &time) { return SwitchStatus::timeToText(time); }
    // Inverse; "" gives a null time; false for any other text that is no
    // time of day.
    static bool timeFromText(const QString &text, QTime *time)
    {
        return SwitchStatus::timeFromText(text, time);
    }

signals:
    void statusUpdate(Action *action);
    void settingsChanged(Action *action);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    // Commands of this action with the container's routing done:
    // "action-set-name" and the condition's and effect's commands.
    void processMessageFromRemote(QString command, QJsonObject dataObject);
    // Arming: from now on toggles switch the effect.
    void initActions();
    void receiveSettingsChanged();
    // Clears the effect's latch, then reconnects the condition to its source.
    void createConnection();
    void inputToggle(bool active);
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);

private:
    static std::atomic_int s_armingDelay;

    QUuid m_uuid;
    QString m_uuidText; // Base64 text of m_uuid, made once
    QString m_name;
    const int m_mode;
    Input *m_input = nullptr;   // child
    Output *m_output = nullptr; // child
    QTimer m_armingTimer;       // back end only
    bool m_armed = false;
    bool m_retired = false;
    // Back end: its changed flag is raised by statusUpdate, lowered by the
    // delta.
    SwitchStatus m_status;
};
