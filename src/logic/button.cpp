/*
 * Connects an operator's switch to one child Output. Settings arrive from a show-file object, a
 * command or another button and pass through the setters, which store first and announce
 * afterwards. A toggle either leaves as a command or, in mode 0, runs the effect; a switch the
 * effect carried out is then recorded in the status and signalled. Commands of the effect travel
 * through the button, gaining its prefix on the way out and losing it on the way in.
 */
#include "logic/button.h"

#include "core/utils.h"
#include "logic/output.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QKeySequence>
#include <QStringList>

namespace {

const char *const ButtonPrefix = "Button:";
// Shared by the relays that add it and the dispatcher that cuts it off by its length, so both
// directions stay in step.
const QString ButtonCommandPrefix = QStringLiteral("button-");

} // namespace

// Members are initialised in the order the class declares them. m_uuid must stay declared before
// m_status, because the status is built from the uuid's text.
Button::Button(QObject *parent, const QString &name, Logic::Models models, int mode, const QString &uuidText)
    : QObject(parent), m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText)),
      m_mode(mode), m_status(Utils::uuidToText(m_uuid)), m_name(name), m_displayName(name)
{
    m_output = new Output(models, m_uuid, this);
    // Connected first, so the changed flag is already up when slots connected later hear
    // statusUpdate. A mirror also emits statusUpdate, on received status, and must not mark that
    // as news of its own.
    if (m_mode == 0)
        connect(this, &Button::statusUpdate, this, [this]() { m_status.raiseChanged(); });
    connect(m_output, &Output::clientRemoteCommand, this, &Button::receiveCommandForClient);
    connect(m_output, &Output::serverRemoteCommand, this, &Button::receiveCommandForServer);
    connect(m_output, &Output::settingsChanged, this, &Button::receiveSettingsChanged);
}

Button *Button::fromJson(const QJsonObject &json, Logic::Models models, int mode, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (!name.isString() || !uuid.isString()) {
        qCWarning(lcLogic) << ButtonPrefix << "an entry without a name or uuid text is skipped";
        return nullptr;
    }
    // An empty uuid text passes this test on purpose: the constructor then makes a random uuid.
    // Just a non-empty text that decodes to null is refused.
    if (!uuid.toString().isEmpty() && Utils::textToUuid(uuid.toString()).isNull()) {
        qCWarning(lcLogic) << ButtonPrefix << "entry" << name.toString() << "is skipped: its uuid"
                           << uuid.toString() << "does not decode";
        return nullptr;
    }
    auto *button = new Button(parent, name.toString(), models, mode, uuid.toString());
    // Each row has a key, a text setter and a flag setter; flag rows leave the text setter null.
    // The keys are the show-file ones and differ from the command names: "enable-display" here,
    // "button-enable-display-name" there.
    static const Logic::Setting<Button> settings[] = {
        {"display-name", &Button::setDisplayName},
        {"hotkey", &Button::setHotkey},
        {"enable-name", nullptr, &Button::setEnableName},
        {"enable-display", nullptr, &Button::setEnableDisplayName}};
    for (const Logic::Setting<Button> &setting : settings)
        Logic::applySetting(button, setting, json);
    // Without an "output" object the effect keeps its constructed state, and the button is still
    // returned.
    const QJsonValue output = json.value(QStringLiteral("output"));
    if (output.isObject())
        button->m_output->fromJson(output.toObject());
    return button;
}

Button *Button::findInList(const QUuid &uuid, const QList<Button *> &list)
{
    for (Button *button : list) {
        // Null entries in the list are skipped, not treated as its end.
        if (button && button->m_uuid == uuid)
            return button;
    }
    return nullptr;
}

QString Button::hotkeyForKey(int qtKey)
{
    // Strips the modifier bits but keeps the key: Key_A with ShiftModifier, 0x02000041, becomes
    // 0x41 and ends as "a". Key_Shift itself is 0x01000020, outside the mask, so it reaches the
    // switch below.
    const int key = qtKey & ~int(Qt::KeyboardModifierMask);
    if (key == 0 || key == Qt::Key_unknown)
        return QString();
    // The key-sequence text has no name for a modifier key of its own.
    switch (key) {
    case Qt::Key_Shift:
        return QStringLiteral("shift");
    case Qt::Key_Control:
        return QStringLiteral("ctrl");
    case Qt::Key_Alt:
        return QStringLiteral("alt");
    case Qt::Key_AltGr:
        return QStringLiteral("altgr");
    case Qt::Key_Meta:
        return QStringLiteral("meta");
    default:
        break;
    }
    return QKeySequence(key).toString(QKeySequence::PortableText).toLower();
}

QString Button::getNameText() const
{
    if (m_enableName || m_automaticName.isEmpty())
        return m_name;
    return m_automaticName;
}

QString Button::getDisplayNameText() const
{
    return m_enableDisplay ? m_displayName : getNameText();
}

QString Button::getHotkeyText() const
{
    return QStringLiteral("Ctrl+Shift+") +
           (m_hotkey.isEmpty() ? QStringLiteral("[KEY]") : Utils::capitalise(m_hotkey));
}

QString Button::getDescription() const
{
    // The replacement is a single pass over the text: two blanks become one, three become two.
    return m_output->getDescription().replace(QStringLiteral("  "), QStringLiteral(" "));
}

void Button::setName(const QString &name, bool remote)
{
    if (!remote) {
        m_name = name;
        // Runs after m_name is stored, so a listener to the display name's announcement already
        // reads the new name.
        if (m_displayName.isEmpty())
            setDisplayName(name, false);
    }
    Logic::announceSetting(this, remote, QStringLiteral("button-set-name"), QStringLiteral("name"), name);
}

void Button::setEnableName(bool enable, bool remote)
{
    if (!remote)
        m_enableName = enable;
    Logic::announceSetting(this, remote, QStringLiteral("button-enable-name"), QStringLiteral("enable"),
                           enable);
}

void Button::setDisplayName(const QString &displayName, bool remote)
{
    if (!remote)
        m_displayName = displayName;
    Logic::announceSetting(this, remote, QStringLiteral("button-set-display-name"),
                           QStringLiteral("display-name"), displayName);
}

void Button::setEnableDisplayName(bool enable, bool remote)
{
    if (!remote)
        m_enableDisplay = enable;
    Logic::announceSetting(this, remote, QStringLiteral("button-enable-display-name"),
                           QStringLiteral("enable"), enable);
}

// The text is stored as given, with no conversion to the form hotkeyForKey makes; callers have to
// pass that form for a key to match.
void Button::setHotkey(const QString &hotkey, bool remote)
{
    if (!remote)
        m_hotkey = hotkey;
    Logic::announceSetting(this, remote, QStringLiteral("button-set-hotkey"), QStringLiteral("hotkey"),
                           hotkey);
}

void Button::copySettings(const Button *other)
{
    if (!other || other == this)
        return;
    // Takes the text the other button shows, not its raw field. If the other shows the automatic
    // name "Fog on", that becomes the display name here, yet it is shown only if this button's own
    // enable flag is set.
    setDisplayName(other->getDisplayNameText(), false);
    m_output->copySettings(other->m_output);
}

// The keys must match those fromJson reads. The automatic name is left out because
// receiveSettingsChanged takes it from the effect.
QJsonObject Button::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), m_name},
                       {QStringLiteral("display-name"), m_displayName},
                       {QStringLiteral("hotkey"), m_hotkey},
                       {QStringLiteral("enable-name"), m_enableName},
                       {QStringLiteral("enable-display"), m_enableDisplay},
                       {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("output"), m_output->toJson()}};
}

QJsonObject Button::statusToJson(bool full)
{
    return m_status.toJson(full);
}

void Button::statusFromJson(const QJsonObject &json)
{
    if (m_status.fromJson(json, ButtonPrefix, m_name))
        emit statusUpdate(this);
}

void Button::toggle(bool active, bool remote)
{
    // Tested before the mode, so a mirror's request leaves as a command instead of being refused
    // below.
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("button-toggle"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("active"), active}});
        return;
    }
    if (m_mode != 0) {
        // A mirror only shows the back end's switches; running the effect
        // here would act on the mirror's own copy of the show.
        qCWarning(lcLogic) << ButtonPrefix << "a mirror does not execute" << m_name << "- toggle ignored";
        return;
    }
    // A switch the effect did not carry out ends here. After two presses in a row the status keeps
    // the time of the first, and no second statusUpdate goes out.
    if (!(active ? m_output->on() : m_output->off()))
        return;
    // Recorded before the signal, so listeners read the new state and time.
    m_status.recordSwitch(active);
    emit statusUpdate(this);
}

void Button::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    // toggle has the same (bool, bool) parameters as the enable setters, which lets it share their
    // table.
    static const Logic::SettingCommand<Button> commands[] = {
        {"button-set-name", {"name", &Button::setName}},
        {"button-enable-name", {"enable", nullptr, &Button::setEnableName}},
        {"button-set-display-name", {"display-name", &Button::setDisplayName}},
        {"button-enable-display-name", {"enable", nullptr, &Button::setEnableDisplayName}},
        {"button-set-hotkey", {"hotkey", &Button::setHotkey}},
        {"button-toggle", {"active", nullptr, &Button::toggle}}};
    if (Logic::applySettingCommand(this, commands, command, dataObject))
        return;
    // For "button-output-x" the second part is "output", and cutting the seven characters of
    // "button-" hands "output-x" to the effect. The prefix test is needed too, as the second part
    // alone would also accept "other-output-x".
    const QStringList parts = command.split(QLatin1Char('-'));
    if (parts.size() >= 2 && parts.at(1) == QLatin1String("output") &&
        command.startsWith(ButtonCommandPrefix))
        m_output->processMessageFromRemote(command.mid(ButtonCommandPrefix.size()), dataObject);
}

void Button::receiveSettingsChanged()
{
    // Refreshed before the signal, so a listener that calls getNameText gets the current automatic
    // name.
    m_automaticName = m_output->getAutomaticName();
    emit settingsChanged(this);
}

void Button::createConnection()
{
    m_output->resetState();
}

void Button::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(ButtonCommandPrefix + command, jsonObject);
}

void Button::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(ButtonCommandPrefix + command, jsonObject);
}

void Button::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
