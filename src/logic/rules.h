#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include "logic/logic.h"

class Action;

// The container of the show's actions, one per show document (back end and
// every mirror). Creates, copies, removes and finds actions; keeps the lists
// of back end and mirrors equal through "action-add", "action-copy",
// "action-remove" and "action-new"; relays the actions' commands and log
// entries; reads and writes {"actions": [...]} in the show file; collects
// and applies the actions' status for the status delta.
//
// A uuid names at most one action: an "action-new" or show-file entry whose
// uuid is listed already is refused with a diagnostic.
//
// Thread rules: the container and its actions live in the thread of their
// show document; every operation runs there and takes no lock.
class Rules final : public QObject
{
    Q_OBJECT
public:
    Rules(Logic::Models models, int clientMode, QObject *parent);

    // In the order they were added; the actions are children of the container.
    const QList<Action *> &getActions() const { return m_actions; }
    Action *getAction(const QUuid &uuid) const;

    // Appends an action built for this container and announces it with
    // "action-new". Null for null; a refused duplicate uuid is deleted and
    // gives null.
    Action *addAction(Action *action);
    // The name follows the last action's (nextName). remote true only asks
    // with "action-add" and gives null.
    Action *newAction(bool remote);
    // A new action (named by the rule) with the source's condition and
    // effect settings. remote true only asks with "action-copy".
    Action *copyAction(Action *source, bool remote);
    // remote true only asks with "action-remove"; false removes the action
    // (deferred deletion; it acts no more) and announces "action-remove".
    void removeAction(Action *action, bool remote);
    // Removes every action, the last first.
    void clear();

    // The name a new action gets after lastName (null without actions):
    // "Action n+1" after two words whose second is the integer n, "New
    // Action" after two other words, else "Action 1".
    static QString nextName(const QString *lastName);

    // {"actions": [...]}, also when empty.
    QJsonObject toJson() const;
    // Appends the entries of "actions"; the list is not emptied first.
    void fromJson(const QJsonObject &json);
    // {"actions": [...]} of the actions' non-empty status objects; {} when
    // there are none.
    QJsonObject statusToJson(bool full);
    void statusFromJson(const QJsonObject &status);

    void processMessageFromRemote(const QString &command, const QJsonObject &data);

signals:
    void actionAdded(Action *action);
    void actionRemoved(QUuid actionUuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);

private:
    QList<Action *> m_actions;
    const Logic::Models m_models;
    const int m_mode;
};
