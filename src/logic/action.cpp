/*
 * Links an input condition to an output: when the input toggles, the output is switched on or off
 * and the switch is recorded in the status. Only mode 0 does this, and only once the arming timer
 * has fired; in other modes the object holds settings and relays commands and status. Commands
 * from the two parts leave with an added prefix, and processMessageFromRemote() strips it again to
 * route incoming ones. After retire(), toggles and the parts' commands are no longer passed on.
 */
#include "logic/action.h"

#include "core/utils.h"
#include "logic/input.h"
#include "logic/output.h"
#include "platform/logcategories.h"

#include <QDebug>

#include <initializer_list>
#include <utility>

namespace {
const char *const ActionPrefix = "Action:";
const QString ActionCommandPrefix = QStringLiteral("action-");

// The flat keys present in json, renamed (flat, nested) to a part's own keys.
QJsonObject flatPart(const QJsonObject &json,
                     std::initializer_list<std::pair<const char *, const char *>> keys)
{
    QJsonObject part;
    for (const auto &key : keys) {
        // Absent keys are left out rather than inserted as null, so the part's reader can tell
        // them from given ones.
        const auto found = json.constFind(QLatin1String(key.first));
        if (found != json.constEnd())
            part.insert(QLatin1String(key.second), found.value());
    }
    return part;
}
} // namespace

std::atomic_int Action::s_armingDelay{Action::ArmingDelay};

void Action::setArmingDelayForTests(int ms)
{
    // One value for all actions, read when an action is constructed: a change does not reach
    // timers already started. A negative ms restores ArmingDelay.
    s_armingDelay = ms < 0 ? ArmingDelay : ms;
}

int Action::armingDelay()
{
    return s_armingDelay;
}

// An empty uuidText makes a new identity. m_uuidText is rebuilt from m_uuid, and m_status takes
// m_uuidText, so the class must declare these members in that order.
Action::Action(QObject *parent, const QString &name, Logic::Models models, int mode, const QString &uuidText)
    : QObject(parent), m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText)),
      m_uuidText(Utils::uuidToText(m_uuid)), m_name(name), m_mode(mode), m_status(m_uuidText)
{
    m_input = new Input(models, m_uuid, this);
    m_output = new Output(models, m_uuid, this);

    connect(m_input, &Input::clientRemoteCommand, this, &Action::receiveCommandForClient);
    connect(m_input, &Input::serverRemoteCommand, this, &Action::receiveCommandForServer);
    connect(m_output, &Output::clientRemoteCommand, this, &Action::receiveCommandForClient);
    connect(m_output, &Output::serverRemoteCommand, this, &Action::receiveCommandForServer);
    connect(m_input, &Input::settingsChanged, this, &Action::receiveSettingsChanged);
    connect(m_output, &Output::settingsChanged, this, &Action::receiveSettingsChanged);

    // In any other mode no timer runs and toggles are not connected, so an input never switches
    // the output from here.
    if (m_mode != 0)
        return;
    // Never early: a coarse timer may fire up to 5 % before its time.
    m_armingTimer.setTimerType(Qt::PreciseTimer);
    m_armingTimer.setSingleShot(true);
    m_armingTimer.setInterval(armingDelay());
    connect(&m_armingTimer, &QTimer::timeout, this, &Action::initActions);
    m_armingTimer.start();
    connect(m_input, &Input::settingsChanged, this, &Action::createConnection);
    connect(m_input, &Input::toggle, this, &Action::inputToggle);
    connect(this, &Action::statusUpdate, this, [this] { m_status.raiseChanged(); });
}

Action::~Action() = default;

Action *Action::fromJson(const QJsonObject &json, Logic::Models models, int mode, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (!name.isString() || !uuid.isString()) {
        qCWarning(lcLogic) << ActionPrefix << "an entry without a \"name\" and \"uuid\" text is skipped";
        return nullptr;
    }
    // Without this check, entries with unreadable uuids would share the null uuid, and
    // findInList() could not tell them apart.
    if (Utils::textToUuid(uuid).isNull()) {
        qCWarning(lcLogic) << ActionPrefix << "entry" << name.toString() << "is skipped: its uuid"
                           << uuid.toString() << "is not valid";
        return nullptr;
    }
    auto *action = new Action(parent, name.toString(), models, mode, uuid.toString());
    const QJsonValue input = json.value(QStringLiteral("input"));
    if (input.isObject())
        action->m_input->fromJson(input.toObject());
    const QJsonValue output = json.value(QStringLiteral("output"));
    if (output.isObject())
        action->m_output->fromJson(output.toObject());

    // The flat keys of older show files, the condition's first; each part
    // reads them as it reads its nested object.
    action->m_input->fromJson(flatPart(json, {{"active-when", "active-when"},
                                              {"input-type", "type"},
                                              {"input-id", "id"},
                                              {"input-variable", "variable"},
                                              {"input-value", "value"}}));
    action->m_output->fromJson(flatPart(json, {{"output-type", "type"},
                                               {"output-id", "id"},
                                               {"output-variable", "variable"},
                                               {"output-value", "value"}}));
    return action;
}

QJsonObject Action::toJson() const
{
    // Only the nested form is written, so a show read from flat keys is saved with "input" and
    // "output" objects.
    return QJsonObject{{QStringLiteral("name"), m_name},
                       {QStringLiteral("uuid"), m_uuidText},
                       {QStringLiteral("input"), m_input->toJson()},
                       {QStringLiteral("output"), m_output->toJson()}};
}

Action *Action::findInList(const QUuid &uuid, const QList<Action *> &actions)
{
    for (Action *action : actions) {
        if (action && action->m_uuid == uuid)
            return action;
    }
    return nullptr;
}

QString Action::getDescription() const
{
    QString text = m_output->getDescription();
    const QString condition = m_input->getDescription();
    if (!condition.isEmpty())
        text += QStringLiteral(" when the ") + condition;
    // Closes the gap where both texts bring a space: an output text ending in one, followed by "
    // when the ", would show two.
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

void Action::setName(const QString &name, bool remote)
{
    const QJsonObject data{{QStringLiteral("uuid"), m_uuidText}, {QStringLiteral("name"), name}};
    // A remote rename only sends the request; m_name stays until the command arrives at
    // processMessageFromRemote(), which calls back here with remote false.
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("action-set-name"), data);
        return;
    }
    m_name = name;
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("action-set-name"), data);
}

void Action::copySettings(const Action *source)
{
    if (!source || source == this)
        return;
    // Name, uuid and status stay this action's own.
    m_input->copySettings(source->m_input);
    m_output->copySettings(source->m_output);
}

QJsonObject Action::statusToJson(bool full)
{
    return m_status.toJson(full);
}

void Action::statusFromJson(const QJsonObject &status)
{
    if (m_status.fromJson(status, ActionPrefix, m_name))
        emit statusUpdate(this);
}

void Action::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    if (m_retired)
        return;
    // Handled first, since its second part is "set" and the routing below knows only "input" and
    // "output".
    if (command == QLatin1String("action-set-name")) {
        const QJsonValue name = dataObject.value(QStringLiteral("name"));
        if (name.isString())
            setName(name.toString(), false);
        return;
    }
    const QStringList parts = command.split(QLatin1Char('-'));
    if (parts.size() < 2 || !command.startsWith(ActionCommandPrefix))
        return;
    // For example, "action-input-x" splits into "action", "input" and "x"; inner becomes "input-x"
    // and goes to m_input. Other second parts are ignored.
    const QString inner = command.mid(ActionCommandPrefix.size());
    if (parts.at(1) == QLatin1String("input"))
        m_input->processMessageFromRemote(inner, dataObject);
    else if (parts.at(1) == QLatin1String("output"))
        m_output->processMessageFromRemote(inner, dataObject);
}

void Action::initActions()
{
    if (m_retired)
        return;
    m_armed = true;
    emit log(QStringLiteral("Action: ") + m_name, QString(), QStringLiteral("Action detection active"));
}

void Action::receiveSettingsChanged()
{
    emit settingsChanged(this);
}

void Action::createConnection()
{
    if (m_retired)
        return;
    // The output is reset before the input connects again, so a toggle raised while connecting
    // meets a reset output.
    m_output->resetState();
    m_input->createConnection();
}

void Action::inputToggle(bool active)
{
    // Toggles before arming are dropped, not queued: an input already active by then switches
    // nothing until it toggles again.
    if (!m_armed || m_retired)
        return;
    // When on() or off() returns false, nothing is recorded and no statusUpdate goes out.
    if (!(active ? m_output->on() : m_output->off()))
        return;
    m_status.recordSwitch(active);
    emit statusUpdate(this);
}

void Action::retire()
{
    // Nothing sets m_retired back. Stopping the timer keeps initActions() from arming later, and
    // the disconnects cut toggles, settings changes and relayed commands; the object itself lives
    // on.
    m_retired = true;
    m_armed = false;
    m_armingTimer.stop();
    disconnect(m_input, nullptr, this, nullptr);
    disconnect(m_output, nullptr, this, nullptr);
}

void Action::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // "input-x" leaves as "action-input-x", the form processMessageFromRemote() takes apart.
    emit clientRemoteCommand(ActionCommandPrefix + command, jsonObject);
}

void Action::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(ActionCommandPrefix + command, jsonObject);
}

void Action::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
