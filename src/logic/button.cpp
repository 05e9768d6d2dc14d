#include "logic/button.h"

#include "core/utils.h"
#include "logic/output.h"

#include <QDebug>
#include <QKeySequence>
#include <QStringList>

namespace {

const char *const Prefix = "Button:";
const QString CommandPrefix = QStringLiteral("button-");

// A time of day as "HH:mm:ss" (no milliseconds); a null time as "".
QString timeText(const QTime &time)
{
    return time.isNull() ? QString() : time.toString(Qt::TextDate);
}

QTime timeFromText(const QString &text)
{
    return text.isEmpty() ? QTime() : QTime::fromString(text, Qt::TextDate);
}

} // namespace

Button::Button(QObject *parent, const QString &name, Logic::Models models, int mode, const QString &uuidText)
    : QObject(parent), m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText)),
      m_mode(mode), m_name(name), m_displayName(name)
{
    m_output = new Output(models, m_uuid, this);
    if (m_mode == 0)
        connect(this, &Button::statusUpdate, this, [this]() { m_statusChanged = true; });
    connect(m_output, &Output::clientRemoteCommand, this, &Button::receiveCommandForClient);
    connect(m_output, &Output::serverRemoteCommand, this, &Button::receiveCommandForServer);
    connect(m_output, &Output::settingsChanged, this, &Button::receiveSettingsChanged);
}

Button *Button::fromJson(const QJsonObject &json, Logic::Models models, int mode, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (!name.isString() || !uuid.isString()) {
        qWarning() << Prefix << "an entry without a name or uuid text is skipped";
        return nullptr;
    }
    if (!uuid.toString().isEmpty() && Utils::textToUuid(uuid.toString()).isNull()) {
        qWarning() << Prefix << "entry" << name.toString() << "is skipped: its uuid" << uuid.toString()
                   << "does not decode";
        return nullptr;
    }
    auto *button = new Button(parent, name.toString(), models, mode, uuid.toString());
    const QJsonValue displayName = json.value(QStringLiteral("display-name"));
    if (displayName.isString())
        button->setDisplayName(displayName.toString(), false);
    const QJsonValue hotkey = json.value(QStringLiteral("hotkey"));
    if (hotkey.isString())
        button->setHotkey(hotkey.toString(), false);
    const QJsonValue enableName = json.value(QStringLiteral("enable-name"));
    if (enableName.isBool())
        button->setEnableName(enableName.toBool(), false);
    const QJsonValue enableDisplay = json.value(QStringLiteral("enable-display"));
    if (enableDisplay.isBool())
        button->setEnableDisplayName(enableDisplay.toBool(), false);
    const QJsonValue output = json.value(QStringLiteral("output"));
    if (output.isObject())
        button->m_output->fromJson(output.toObject());
    return button;
}

Button *Button::findInList(const QUuid &uuid, const QList<Button *> &list)
{
    for (Button *button : list) {
        if (button && button->m_uuid == uuid)
            return button;
    }
    return nullptr;
}

QString Button::hotkeyForKey(int qtKey)
{
    const int key = qtKey & ~int(Qt::KeyboardModifierMask);
    if (key == 0 || key == Qt::Key_unknown)
        return QString();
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
    return m_output->getDescription().replace(QStringLiteral("  "), QStringLiteral(" "));
}

void Button::send(bool remote, const QString &command, const QString &key, const QJsonValue &value)
{
    const QJsonObject data = Logic::commandData(m_uuid, key, value);
    if (remote) {
        emit clientRemoteCommand(command, data);
        return;
    }
    emit settingsChanged(this);
    emit serverRemoteCommand(command, data);
}

void Button::setName(const QString &name, bool remote)
{
    if (!remote) {
        m_name = name;
        if (m_displayName.isEmpty())
            setDisplayName(name, false);
    }
    send(remote, QStringLiteral("button-set-name"), QStringLiteral("name"), name);
}

void Button::setEnableName(bool enable, bool remote)
{
    if (!remote)
        m_enableName = enable;
    send(remote, QStringLiteral("button-enable-name"), QStringLiteral("enable"), enable);
}

void Button::setDisplayName(const QString &displayName, bool remote)
{
    if (!remote)
        m_displayName = displayName;
    send(remote, QStringLiteral("button-set-display-name"), QStringLiteral("display-name"), displayName);
}

void Button::setEnableDisplayName(bool enable, bool remote)
{
    if (!remote)
        m_enableDisplay = enable;
    send(remote, QStringLiteral("button-enable-display-name"), QStringLiteral("enable"), enable);
}

void Button::setHotkey(const QString &hotkey, bool remote)
{
    if (!remote)
        m_hotkey = hotkey;
    send(remote, QStringLiteral("button-set-hotkey"), QStringLiteral("hotkey"), hotkey);
}

void Button::copySettings(const Button *other)
{
    if (!other || other == this)
        return;
    setDisplayName(other->getDisplayNameText(), false);
    m_output->copySettings(other->m_output);
}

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
    if (!full) {
        if (!m_statusChanged)
            return QJsonObject();
        m_statusChanged = false;
    }
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("is-active"), m_isActive},
                       {QStringLiteral("active-triggered"), m_activeTriggered},
                       {QStringLiteral("active-time"), timeText(m_activeTime)},
                       {QStringLiteral("deactive-triggered"), m_deactiveTriggered},
                       {QStringLiteral("deactive-time"), timeText(m_deactiveTime)}};
}

void Button::statusFromJson(const QJsonObject &json)
{
    bool changed = false;
    const QJsonValue isActive = json.value(QStringLiteral("is-active"));
    if (isActive.isBool() && isActive.toBool() != m_isActive) {
        m_isActive = isActive.toBool();
        changed = true;
    }
    // A flag and its time are taken together or not at all.
    const auto takePair = [&](const char *flagKey, const char *timeKey, bool *flag, QTime *time) {
        const QJsonValue flagValue = json.value(QLatin1String(flagKey));
        const QJsonValue timeValue = json.value(QLatin1String(timeKey));
        if (!flagValue.isBool() || !timeValue.isString())
            return;
        const QTime readTime = timeFromText(timeValue.toString());
        if (flagValue.toBool() != *flag) {
            *flag = flagValue.toBool();
            changed = true;
        }
        if (readTime != *time) {
            *time = readTime;
            changed = true;
        }
    };
    takePair("active-triggered", "active-time", &m_activeTriggered, &m_activeTime);
    takePair("deactive-triggered", "deactive-time", &m_deactiveTriggered, &m_deactiveTime);
    if (changed)
        emit statusUpdate(this);
}

void Button::toggle(bool active, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("button-toggle"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("active"), active}});
        return;
    }
    if (m_mode != 0) {
        // A mirror only shows the back end's switches; running the effect
        // here would act on the mirror's own copy of the show.
        qWarning() << Prefix << "a mirror does not execute" << m_name << "- toggle ignored";
        return;
    }
    if (active) {
        if (!m_output->on())
            return;
        m_activeTriggered = true;
        m_activeTime = QTime::currentTime();
        m_isActive = true;
    } else {
        if (!m_output->off())
            return;
        m_deactiveTriggered = true;
        m_deactiveTime = QTime::currentTime();
        m_isActive = false;
    }
    emit statusUpdate(this);
}

void Button::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    const auto value = [&dataObject](const char *key) { return dataObject.value(QLatin1String(key)); };
    if (command == QLatin1String("button-set-name")) {
        if (value("name").isString())
            setName(value("name").toString(), false);
    } else if (command == QLatin1String("button-enable-name")) {
        if (value("enable").isBool())
            setEnableName(value("enable").toBool(), false);
    } else if (command == QLatin1String("button-set-display-name")) {
        if (value("display-name").isString())
            setDisplayName(value("display-name").toString(), false);
    } else if (command == QLatin1String("button-enable-display-name")) {
        if (value("enable").isBool())
            setEnableDisplayName(value("enable").toBool(), false);
    } else if (command == QLatin1String("button-set-hotkey")) {
        if (value("hotkey").isString())
            setHotkey(value("hotkey").toString(), false);
    } else if (command == QLatin1String("button-toggle")) {
        if (value("active").isBool())
            toggle(value("active").toBool(), false);
    } else {
        const QStringList parts = command.split(QLatin1Char('-'));
        if (parts.size() >= 2 && parts.at(1) == QLatin1String("output") && command.startsWith(CommandPrefix))
            m_output->processMessageFromRemote(command.mid(CommandPrefix.size()), dataObject);
    }
}

void Button::receiveSettingsChanged()
{
    m_automaticName = m_output->getAutomaticName();
    emit settingsChanged(this);
}

void Button::createConnection()
{
    m_output->resetState();
}

void Button::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(CommandPrefix + command, jsonObject);
}

void Button::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(CommandPrefix + command, jsonObject);
}

void Button::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
