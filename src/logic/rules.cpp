/*
 * Holds the show's actions in order, owns them, and keeps the copies of the show in step through
 * commands. With remote true a method only asks, through clientRemoteCommand; with remote false it
 * edits the list and reports the result through serverRemoteCommand. processMessageFromRemote()
 * leads incoming commands back into the same methods with remote false. Every new action enters
 * through addAction() and leaves through removeAction(), apart from destruction with the parent,
 * so connecting, announcing and retiring each have one place.
 */
#include "logic/rules.h"

#include "core/utils.h"
#include "logic/action.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QStringList>

namespace {
const char *const RulesPrefix = "Rules:";
const QString ActionsKey = QStringLiteral("actions");
const QString UuidKey = QStringLiteral("uuid");

// The payload of the remove and copy commands; processMessageFromRemote() reads the uuid back
// under the same key.
QJsonObject rulesUuidData(const QUuid &uuid)
{
    return QJsonObject{{UuidKey, Utils::uuidToText(uuid)}};
}
} // namespace

Rules::Rules(Logic::Models models, int clientMode, QObject *parent)
    : QObject(parent), m_models(models), m_mode(clientMode)
{
}

Action *Rules::getAction(const QUuid &uuid) const
{
    return Action::findInList(uuid, m_actions);
}

// Takes ownership. After a null return for a duplicate uuid the action is already deleted, so
// callers must go on with the returned pointer and not with their own.
Action *Rules::addAction(Action *action)
{
    if (!action)
        return nullptr;
    // Must come before the uuid test: a listed action would find itself by its uuid there and be
    // deleted while still in the list.
    if (m_actions.contains(action)) {
        qCWarning(lcLogic) << RulesPrefix << "action" << action->getName() << "is listed already";
        return nullptr;
    }
    if (getAction(action->getUuid())) {
        qCWarning(lcLogic) << RulesPrefix << "action" << action->getName() << "refused: its uuid"
                           << Utils::uuidToText(action->getUuid()) << "names an action of the show already";
        delete action;
        return nullptr;
    }
    // As a child the action is destroyed together with this object, which has no destructor code
    // for its list.
    if (action->parent() != this)
        action->setParent(this);
    m_actions.append(action);
    // Sent after the append, so a listener can already find the action by its uuid.
    emit actionAdded(action);
    emit serverRemoteCommand(QStringLiteral("action-new"), action->toJson());
    // Connected last, so "action-new" goes out before any command relayed from this action.
    connect(action, &Action::clientRemoteCommand, this, &Rules::receiveCommandForClient);
    connect(action, &Action::serverRemoteCommand, this, &Rules::receiveCommandForServer);
    connect(action, &Action::log, this, &Rules::processLog);
    return action;
}

QString Rules::nextName(const QString *lastName)
{
    return Utils::nextMemberName(lastName, QStringLiteral("Action"), QStringLiteral("New Action"));
}

Action *Rules::newAction(bool remote)
{
    const QString lastName = m_actions.isEmpty() ? QString() : m_actions.last()->getName();
    // The null pointer stands for an empty list; a last action with an empty name is passed as a
    // real, empty string.
    const QString name = nextName(m_actions.isEmpty() ? nullptr : &lastName);
    if (remote) {
        // The name is only a proposal: the receiver of "action-add" calls newAction(false), which
        // works out the name from its own list.
        emit clientRemoteCommand(QStringLiteral("action-add"), QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    return addAction(new Action(this, name, m_models, m_mode, QString()));
}

Action *Rules::copyAction(Action *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("action-copy"), rulesUuidData(source->getUuid()));
        return nullptr;
    }
    // The new action is announced first and takes the source's settings afterwards, when its
    // relays are in place to pass on commands it emits.
    Action *copy = newAction(false);
    if (copy)
        copy->copySettings(source);
    return copy;
}

void Rules::removeAction(Action *action, bool remote)
{
    if (!action)
        return;
    const QUuid uuid = action->getUuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("action-remove"), rulesUuidData(uuid));
        return;
    }
    if (!m_actions.contains(action)) {
        qCWarning(lcLogic) << RulesPrefix << "action" << Utils::uuidToText(uuid)
                           << "is not listed and is not removed";
        return;
    }
    emit actionRemoved(uuid);
    // Cutting the relays before retire() keeps anything the action emits while retiring, or until
    // its deferred deletion, from being passed on for an action that is going away.
    disconnect(action, nullptr, this, nullptr);
    action->retire();
    action->deleteLater();
    m_actions.removeOne(action);
    // Sent when the action has left the list, so a toJson() taken in response no longer contains
    // it.
    emit serverRemoteCommand(QStringLiteral("action-remove"), rulesUuidData(uuid));
}

void Rules::clear()
{
    while (!m_actions.isEmpty())
        removeAction(m_actions.last(), false);
}

QJsonObject Rules::toJson() const
{
    QJsonArray list;
    for (const Action *action : m_actions)
        list.append(action->toJson());
    return QJsonObject{{ActionsKey, list}};
}

void Rules::fromJson(const QJsonObject &json)
{
    const QJsonValue list = json.value(ActionsKey);
    if (!list.isArray()) {
        // A show file without the key is accepted silently; only a value of the wrong kind is
        // logged. In both cases the present list stays as it is.
        if (json.contains(ActionsKey))
            qCWarning(lcLogic) << RulesPrefix << "show file: \"actions\" is not a list and is skipped";
        return;
    }
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject()) {
            qCWarning(lcLogic) << RulesPrefix
                               << "show file: an action entry that is not an object is skipped";
            continue;
        }
        // One bad entry does not stop the load: an action whose uuid is already listed is logged
        // and deleted in addAction(), and the loop goes on.
        addAction(Action::fromJson(entry.toObject(), m_models, m_mode, this));
    }
}

QJsonObject Rules::statusToJson(bool full)
{
    QJsonArray list;
    // qAsConst keeps the range loop from detaching, and so copying, the list when its data is
    // shared.
    for (Action *action : qAsConst(m_actions)) {
        const QJsonObject status = action->statusToJson(full);
        if (!status.isEmpty())
            list.append(status);
    }
    // An empty object, not an empty list, tells the caller that no action had status to report.
    if (list.isEmpty())
        return QJsonObject();
    return QJsonObject{{ActionsKey, list}};
}

void Rules::statusFromJson(const QJsonObject &status)
{
    const QJsonValue list = status.value(ActionsKey);
    if (!list.isArray())
        return;
    for (const QJsonValue &entry : list.toArray()) {
        // An entry that is not an object reads as an empty one, has no uuid string and is skipped.
        const QJsonValue uuid = entry.toObject().value(UuidKey);
        if (!uuid.isString())
            continue;
        if (Action *action = getAction(Utils::textToUuid(uuid)))
            action->statusFromJson(entry.toObject());
    }
}

void Rules::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("action"))
        return;
    // Adding and announcing come before the uuid lookup, since neither refers to an action already
    // in this list.
    if (command == QLatin1String("action-add")) {
        newAction(false);
        return;
    }
    if (command == QLatin1String("action-new")) {
        addAction(Action::fromJson(data, m_models, m_mode, this));
        return;
    }
    const QJsonValue uuid = data.value(UuidKey);
    if (!uuid.isString())
        return;
    // A uuid that is not listed ends the command without a log entry. Commands other than remove
    // and copy are left to the action itself.
    Action *action = getAction(Utils::textToUuid(uuid));
    if (!action)
        return;
    if (command == QLatin1String("action-remove"))
        removeAction(action, false);
    else if (command == QLatin1String("action-copy"))
        copyAction(action, false);
    else
        action->processMessageFromRemote(command, data);
}

void Rules::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void Rules::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

// Log texts pass through unchanged, like the commands above, until removeAction() disconnects the
// action.
void Rules::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
