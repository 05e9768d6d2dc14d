/*
 * Presents one child Input under a name and a unit, and registers it as a parameter in a data
 * store held through a shared pointer. Settings from the show file, commands or another indicator
 * go through the setters, and those that affect the shown name or unit also call
 * updateDataParameter. When the input's settings change, the automatic name and unit are read from
 * it again and the change is passed on. Mode 0 alone reacts to the input's toggles and values and
 * runs the log timer. The input's commands are relayed with a prefix added or removed.
 */
#include "logic/indicator.h"

#include "core/utils.h"
#include "logic/indicatordatastore.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QTimer>

namespace {
const char *const IndicatorPrefix = "@Indicator";
const QString kCommandPrefix = QStringLiteral("indicator-");
} // namespace

Indicator::Indicator(QObject *parent, const QString &name, Logic::Models models, int mode,
                     QSharedPointer<IndicatorDataStore> dataManager, const QString &uuidText)
    : QObject(parent), m_mode(mode)
{
    // Has to be set before the input is built and the parameter registered, since both are given
    // this uuid.
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_input = new Input(models, m_uuid, this);
    m_name = name;
    m_displayName = name;

    if (m_mode == 0) {
        // Slots run in the order they were connected. On a settings change the input is therefore
        // reconnected first, and receiveSettingsChanged, connected further down, reads the
        // automatic texts after that.
        connect(m_input, &Input::settingsChanged, this, &Indicator::createConnection);
        connect(m_input, &Input::toggle, this, &Indicator::inputToggle);
        connect(m_input, &Input::newValue, this, &Indicator::inputNewValue);
        // Connected in mode 0 alone, so in other modes statusUpdate does not raise the flag.
        connect(this, &Indicator::statusUpdate, this, [this] { m_statusChanged = true; });
    }

    m_dataManager = dataManager;
    // The store may be null, and it may refuse the uuid. The result is kept because the destructor
    // must remove the entry only if this object made it.
    if (m_dataManager)
        m_parameterRegistered =
            m_dataManager->registerParameter(m_uuid, name, QString(), QStringLiteral("*"));

    connect(m_input, &Input::clientRemoteCommand, this, &Indicator::receiveCommandForClient);
    connect(m_input, &Input::serverRemoteCommand, this, &Indicator::receiveCommandForServer);
    connect(m_input, &Input::settingsChanged, this, &Indicator::receiveSettingsChanged);

    // Other modes have no timer, which is why setLoggingInterval tests the pointer before
    // restarting it.
    if (m_mode == 0) {
        m_logTimer = new QTimer(this);
        connect(m_logTimer, &QTimer::timeout, this, &Indicator::logTick);
        m_logTimer->start(m_loggingInterval);
    }
}

// The shared pointer is a member and is released after this body, so the store is still alive for
// the call.
Indicator::~Indicator()
{
    // A twin that the store refused must not take the first one's entry.
    if (m_dataManager && m_parameterRegistered)
        m_dataManager->unregisterParameter(m_uuid);
}

Indicator *Indicator::fromJson(const QJsonObject &json, Logic::Models models, int mode,
                               QSharedPointer<IndicatorDataStore> dataManager, PanelDisplay *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (!name.isString() || !uuid.isString())
        return nullptr;
    // An empty uuid text is accepted and leads to a random uuid in the constructor; a non-empty
    // text that does not decode is refused.
    if (!uuid.toString().isEmpty() && Utils::textToUuid(uuid.toString()).isNull()) {
        qCWarning(lcLogic) << IndicatorPrefix << "refused: uuid" << uuid.toString() << "is no uuid";
        return nullptr;
    }
    // The constructor already registers the parameter under the plain name; the setters below then
    // call updateDataParameter as the stored texts and flags come in.
    auto *indicator = new Indicator(parent, name.toString(), models, mode, dataManager, uuid.toString());
    // Rows hold a key, a text setter and a flag setter, with the text setter null for flags. These
    // keys are the ones toJson writes; the command names in processMessageFromRemote are
    // different.
    static const Logic::Setting<Indicator> settings[] = {
        {"display-name", &Indicator::setDisplayName},
        {"unit", &Indicator::setUnit},
        {"enable-name", nullptr, &Indicator::setEnableName},
        {"enable-display", nullptr, &Indicator::setEnableDisplayName},
        {"enable-unit", nullptr, &Indicator::setEnableUnit},
        {"enable-r-log", nullptr, &Indicator::setEnableRemoteLogging},
        {"enable-c-log", nullptr, &Indicator::setEnableCustomCloudLogging}};
    for (const Logic::Setting<Indicator> &setting : settings)
        Logic::applySetting(indicator, setting, json);
    // Handled apart from the table, whose rows take texts and flags. A value that is no number,
    // does not convert or is below the minimum leaves the constructed interval in place.
    const QJsonValue interval = json.value(QStringLiteral("log-interval"));
    int ms = 0;
    if (interval.isDouble() && Logic::numberToInt(interval.toDouble(), &ms, IndicatorPrefix))
        indicator->setLoggingInterval(ms, false);
    const QJsonValue input = json.value(QStringLiteral("input"));
    if (input.isObject())
        indicator->m_input->fromJson(input.toObject());
    return indicator;
}

// The automatic name and unit are not written, because they are derived from the input again in
// receiveSettingsChanged.
QJsonObject Indicator::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("display-name"), m_displayName);
    json.insert(QStringLiteral("unit"), m_unit);
    json.insert(QStringLiteral("enable-name"), m_enableName);
    json.insert(QStringLiteral("enable-display"), m_enableDisplay);
    json.insert(QStringLiteral("enable-unit"), m_enableUnit);
    json.insert(QStringLiteral("enable-r-log"), m_remoteLogging);
    json.insert(QStringLiteral("enable-c-log"), m_cloudLogging);
    json.insert(QStringLiteral("log-interval"), m_loggingInterval);
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    json.insert(QStringLiteral("input"), m_input->toJson());
    return json;
}

void Indicator::copySettings(const Indicator *source)
{
    if (!source || source == this)
        return;
    // Copies the texts the source shows, not its raw fields. If the source shows the automatic
    // unit "V", then "V" is stored as the unit here, while the copied enable flag stays off and
    // this indicator goes on showing its own automatic unit.
    setDisplayName(source->getDisplayNameText(), false);
    setUnit(source->getUnitText(), false);
    setEnableName(source->m_enableName, false);
    setEnableUnit(source->m_enableUnit, false);
    setEnableDisplayName(source->m_enableDisplay, false);
    setEnableRemoteLogging(source->m_remoteLogging, false);
    m_input->copySettings(source->m_input);
}

// --- texts ------------------------------------------------------------------

QString Indicator::getNameText() const
{
    // The plain name also stands in while the input has given no automatic name, so the text is
    // not blank just for that reason.
    if (m_enableName || m_automaticName.isEmpty())
        return m_name;
    return m_automaticName;
}

QString Indicator::getDisplayNameText() const
{
    return m_enableDisplay ? m_displayName : getNameText();
}

QString Indicator::getUnitText() const
{
    // Unlike the name, the unit has no fallback: with the flag off and no automatic unit the
    // result is empty.
    return m_enableUnit ? m_unit : m_automaticUnit;
}

QString Indicator::getDescription() const
{
    return m_input->getDescription().replace(QStringLiteral("  "), QStringLiteral(" "));
}

// --- setters ----------------------------------------------------------------

void Indicator::setName(const QString &name, bool remote)
{
    if (!remote) {
        m_name = name;
        // m_name is stored by now, so listeners to this nested announcement, which comes before
        // the name's own, already see the new name.
        if (m_displayName.isEmpty())
            setDisplayName(name, false);
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-set-name"), QStringLiteral("name"), name);
}

void Indicator::setEnableName(bool enable, bool remote)
{
    if (!remote)
        m_enableName = enable;
    Logic::announceSetting(this, remote, QStringLiteral("indicator-enable-name"), QStringLiteral("enable"),
                           enable);
}

void Indicator::setDisplayName(const QString &displayName, bool remote)
{
    // The field is stored before updateDataParameter runs, and listeners are told last, so neither
    // step works from the old text. The next three setters keep the same order.
    if (!remote) {
        m_displayName = displayName;
        updateDataParameter();
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-set-display-name"),
                           QStringLiteral("display-name"), displayName);
}

void Indicator::setEnableDisplayName(bool enable, bool remote)
{
    // The flag selects which text is shown and leaves m_displayName alone, so switching it off and
    // on again brings the same text back.
    if (!remote) {
        m_enableDisplay = enable;
        updateDataParameter();
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-enable-display-name"),
                           QStringLiteral("enable"), enable);
}

void Indicator::setUnit(const QString &unit, bool remote)
{
    if (!remote) {
        m_unit = unit;
        updateDataParameter();
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-set-unit"), QStringLiteral("unit"), unit);
}

void Indicator::setEnableUnit(bool enable, bool remote)
{
    if (!remote) {
        m_enableUnit = enable;
        updateDataParameter();
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-enable-unit"), QStringLiteral("enable"),
                           enable);
}

// Touches no shown text, so unlike the setters above it has no need to call updateDataParameter.
void Indicator::setEnableRemoteLogging(bool enable, bool remote)
{
    if (!remote)
        m_remoteLogging = enable;
    Logic::announceSetting(this, remote, QStringLiteral("indicator-enable-remote-logging"),
                           QStringLiteral("enable"), enable);
}

void Indicator::setEnableCustomCloudLogging(bool enable, bool remote)
{
    if (!remote)
        m_cloudLogging = enable;
    Logic::announceSetting(this, remote, QStringLiteral("indicator-enable-custom-cloud-logging"),
                           QStringLiteral("enable"), enable);
}

void Indicator::setLoggingInterval(int interval, bool remote)
{
    // A zero or negative interval would spin the log timer on the back-end
    // worker; very short ones flood the logger.
    if (interval < MinLoggingIntervalMs) {
        qCWarning(lcLogic) << IndicatorPrefix << m_name << "logging interval" << interval
                           << "ms refused (at least" << MinLoggingIntervalMs << "ms); keeps"
                           << m_loggingInterval << "ms";
        return;
    }
    if (!remote) {
        m_loggingInterval = interval;
        // Starting a running QTimer restarts its count. If 800 ms of a 5000 ms interval have
        // passed and 10000 is accepted, the next tick comes 10000 ms from now.
        if (m_logTimer)
            m_logTimer->start(m_loggingInterval);
    }
    Logic::announceSetting(this, remote, QStringLiteral("indicator-set-logging-interval"),
                           QStringLiteral("interval"), interval);
}

// --- commands ---------------------------------------------------------------

void Indicator::processMessageFromRemote(QString command, QJsonObject dataObject)
{
    static const Logic::SettingCommand<Indicator> commands[] = {
        {"indicator-set-name", {"name", &Indicator::setName}},
        {"indicator-set-display-name", {"display-name", &Indicator::setDisplayName}},
        {"indicator-set-unit", {"unit", &Indicator::setUnit}},
        {"indicator-enable-name", {"enable", nullptr, &Indicator::setEnableName}},
        {"indicator-enable-display-name", {"enable", nullptr, &Indicator::setEnableDisplayName}},
        {"indicator-enable-unit", {"enable", nullptr, &Indicator::setEnableUnit}},
        {"indicator-enable-remote-logging", {"enable", nullptr, &Indicator::setEnableRemoteLogging}},
        {"indicator-enable-custom-cloud-logging",
         {"enable", nullptr, &Indicator::setEnableCustomCloudLogging}}};
    if (Logic::applySettingCommand(this, commands, command, dataObject))
        return;
    // The value is a number, which the table's text and flag rows do not cover. The branch returns
    // even when the value is unusable, since the command has been recognised.
    if (command == QLatin1String("indicator-set-logging-interval")) {
        const QJsonValue v = dataObject.value(QStringLiteral("interval"));
        int interval = 0;
        if (v.isDouble() && Logic::numberToInt(v.toDouble(), &interval, IndicatorPrefix))
            setLoggingInterval(interval, false);
        return;
    }
    // For "indicator-input-x" the section between the first two dashes is "input", and dropping
    // the ten characters of the prefix passes "input-x" on.
    if (command.startsWith(kCommandPrefix) &&
        command.section(QLatin1Char('-'), 1, 1) == QLatin1String("input"))
        m_input->processMessageFromRemote(command.mid(kCommandPrefix.size()), dataObject);
}

// The reverse of the cut in processMessageFromRemote: the input's "input-x" leaves as
// "indicator-input-x", which the other side can route back to its own input.
void Indicator::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(kCommandPrefix + command, jsonObject);
}

void Indicator::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(kCommandPrefix + command, jsonObject);
}

void Indicator::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

// In mode 0 this also runs whenever the input's settings change, so it must stand being called
// repeatedly.
void Indicator::createConnection()
{
    m_input->createConnection();
}

void Indicator::receiveSettingsChanged()
{
    // Both texts are fetched before updateDataParameter and the signal, so the parameter and the
    // listeners work from the input's current settings.
    m_automaticName = m_input->getAutomaticName();
    m_automaticUnit = m_input->getAutomaticUnit();
    updateDataParameter();
    emit settingsChanged(this);
}
