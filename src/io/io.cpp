// Construction, settings JSON, columns, protocol switch, settings
// synchronisation, copying and end of life of an IO device.
#include "io/io.h"

#include "io/iomodbus.h"
#include "platform/logcategories.h"
#include "platform/mqtt/mqttclient.h"

#include <QDebug>
#include <QJsonArray>

namespace {

// The position in this table is the formula index: entry 0 belongs to column ColExpressionX (5)
// and entry 5 to ColExpressionR (10). fromJson and toJson both walk it, so its order must stay
// that of the columns and its texts are part of the settings format.
const char *const ExpressionKeys[6] = {"x-expression", "y-expression", "z-expression",
                                       "p-expression", "t-expression", "r-expression"};

struct ModeName
{
    const char *key;
    const char *label;
    int index; // row in the mode choosers
};

// The rows stand in the order of DigitalOutputMode, because the conversions below use the mode
// itself as subscript. MomentaryOff (3), for example, finds "t-off" and chooser row 4. Not Used is
// the last mode but takes row 0 in the choosers, so row and mode differ by one for the others.
const ModeName Modes[] = {{"on", "On", 1},
                          {"off", "Off", 2},
                          {"t-on", "Momentary On", 3},
                          {"t-off", "Momentary Off", 4},
                          {"t-pulse", "Pulse", 5},
                          {"not-used", "Not Used", 0}};

} // namespace

IO::IO(QObject *parent, const QString &name, bool isClient, const QString &ip, int port,
       const QString &uuidText)
    : QObject(parent), m_ip(ip), m_port(port), m_name(name), m_isClient(isClient)
{
    // A queued connection can only carry the tracking array once its type is registered under the
    // name that the signal's signature spells.
    qRegisterMetaType<IO::TrackingData>("IO::TrackingData");
    // An empty text gives the device a new identity; a given one keeps the identity it has in
    // stored or received settings.
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_settingsTimer.setSingleShot(true);
    // Coalesced edits go out no earlier than the delay promises (a coarse
    // timer may fire up to 5 % early).
    m_settingsTimer.setTimerType(Qt::PreciseTimer);
    // A mirror ends its construction here, so its link, MQTT client and poll timer stay null.
    // Later methods test these pointers to leave the transport alone on a mirror.
    if (m_isClient)
        return;
    m_mqttRetry.setSingleShot(true);
    connect(&m_mqttRetry, &QTimer::timeout, this, &IO::connectToMQTT);

    connect(this, &IO::infoUpdate, this, &IO::onInfoUpdate);
    connect(this, &IO::cellUpdate, this, &IO::onCellUpdate);
    m_modbusLink = new IOModbus(this, m_ip, m_port, 1, LinkPeriod);
    // The bound comes before the cast because a plain quint16 cast wraps: 70000 would become 4464,
    // a valid but unrelated port. Here it becomes 65535, and applyProtocol tests the unbounded
    // m_port before it connects.
    m_mqttClient = new QMQTT::Client(m_ip, quint16(qBound(0, m_port, 65535)), this);
    // A broker drops an existing session when a second client connects with the same id, so the id
    // carries the device's uuid.
    m_mqttClient->setClientId(QStringLiteral("TARVEL-") + m_uuid.toString());
    m_mqttClient->setAutoReconnect(true);
    m_mqttClient->setWillQos(0);
    m_mqttClient->setWillRetain(false);
    // The protocol still has its default, Modbus, at this point. fromJson applies the stored
    // protocol once it has read it.
    applyProtocol(m_protocol);
    connect(m_modbusLink, &IOModbus::procesExternalRegister, this, &IO::receiveRegisters);
    connect(m_modbusLink, &IOModbus::connectionChanged, this, &IO::onModbusConnectionChanged);
    connect(m_modbusLink, &IOModbus::log, this, &IO::log);
    connect(m_modbusLink, &IOModbus::writeDropped, this, &IO::onWriteDropped);
    connect(m_mqttClient, &QMQTT::Client::received, this, &IO::onMqttReceived);
    connect(m_mqttClient, &QMQTT::Client::connected, this, &IO::onMqttConnected);
    connect(m_mqttClient, &QMQTT::Client::disconnected, this, &IO::onMqttDisconnected);
    m_registerTimer = new QTimer(this);
    connect(m_registerTimer, &QTimer::timeout, this, &IO::loadRegisters);
    // The poll timer runs under every protocol; changing the protocol neither stops nor restarts
    // it.
    m_registerTimer->start(PollInterval);
}

IO::~IO()
{
    // The link's thread ends before QObject drops this object's incoming
    // connections: a signal the thread emits meanwhile would otherwise race
    // the teardown of its connection (and leak it).
    delete m_modbusLink;
    m_modbusLink = nullptr;
    // The list holds plain pointers that the device owns, and clearing it alone would not free
    // them.
    qDeleteAll(m_datablocks);
    m_datablocks.clear();
}

// Builds a device from the object toJson writes. The values go straight into the members instead
// of through setInformation, so loading schedules no settings send for them, and the stored ip and
// port are not replaced by the protocol's defaults. The caller gets null when a required key is
// missing or has the wrong type.
IO *IO::fromJson(const QJsonObject &json, bool isClient, QObject *parent)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    const QJsonValue ip = json.value(QStringLiteral("ip"));
    const QJsonValue port = json.value(QStringLiteral("port"));
    // Only the JSON types are tested here. An empty uuid text passes and yields a fresh uuid; a
    // port with a fraction passes too, but toInt turns it into 0, which applyProtocol refuses for
    // an MQTT connection.
    if (!name.isString() || !uuid.isString() || !ip.isString() || !port.isDouble()) {
        qCWarning(lcIo) << "@IO settings without a name, uuid, ip or port; no device made";
        return nullptr;
    }
    auto *io = new IO(parent, name.toString(), isClient, ip.toString(), port.toInt(), uuid.toString());
    for (int i = 0; i < 6; ++i) {
        // An expression that is missing or not a string leaves the formula at its initial value.
        const QJsonValue expression = json.value(QLatin1String(ExpressionKeys[i]));
        if (expression.isString())
            io->m_formulas.setExpression(i, expression.toString());
    }
    const QJsonValue type = json.value(QStringLiteral("type"));
    if (type.isString())
        io->m_type = type.toString();
    const QJsonValue protocol = json.value(QStringLiteral("protocol"));
    if (protocol.isString())
        io->m_protocol = IOCommon::protocolFromString(protocol.toString());
    // The constructor has applied the default protocol, so the transport has to be switched again
    // now that the stored one is known.
    io->applyProtocol(io->m_protocol);
    for (const QJsonValue &element : json.value(QStringLiteral("datablocks")).toArray()) {
        const QJsonObject datablock = element.toObject();
        // An entry that is no object, or has no datablock uuid text, is passed over and the
        // remaining entries are still read.
        if (element.isObject() && datablock.value(QStringLiteral("datablock-uuid")).isString())
            io->addDatablock(IOCommon::datablockFromJson(datablock), false);
    }
    return io;
}

// Gives the complete settings, never just the changed ones. Both settings sends use it, so the
// receiver gets the values of several coalesced edits in one object.
QJsonObject IO::toJson() const
{
    QJsonArray datablocks;
    for (const IOCommon::Datablock *datablock : m_datablocks)
        datablocks.append(IOCommon::datablockToJson(datablock, false));
    QJsonObject json{{QStringLiteral("name"), m_name},
                     {QStringLiteral("type"), m_type},
                     {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                     {QStringLiteral("ip"), m_ip},
                     {QStringLiteral("port"), m_port},
                     {QStringLiteral("protocol"), IOCommon::protocolToString(m_protocol)},
                     {QStringLiteral("datablocks"), datablocks}};
    for (int i = 0; i < 6; ++i)
        json.insert(QLatin1String(ExpressionKeys[i]), m_formulas.expression(i));
    return json;
}

// Returns the first device with this uuid. A null list and null entries in it are allowed.
IO *IO::findByUuid(const QUuid &uuid, QList<IO *> *list)
{
    if (!list)
        return nullptr;
    for (IO *io : *list) {
        if (io && io->getUuid() == uuid)
            return io;
    }
    return nullptr;
}

QJsonObject IO::uuidData() const
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)}};
}

// --- digital output modes ----------------------------------------------------

QString IO::digitalOutputModeLabel(int mode)
{
    // A mode outside 0 to 4 gets the Not Used row, which keeps the subscript within the table: 2
    // gives "Momentary On", while -1 and 7 give "Not Used".
    return QString::fromLatin1(mode >= 0 && mode < NotUsed ? Modes[mode].label : Modes[NotUsed].label);
}

QString IO::digitalOutputModeToString(int mode)
{
    return QString::fromLatin1(mode >= 0 && mode < NotUsed ? Modes[mode].key : Modes[NotUsed].key);
}

IO::DigitalOutputMode IO::digitalOutputModeFromString(const QString &key)
{
    // The comparison is exact, including case. A key that matches no row ends as NotUsed.
    for (int mode = On; mode <= NotUsed; ++mode) {
        if (key == QLatin1String(Modes[mode].key))
            return DigitalOutputMode(mode);
    }
    return NotUsed;
}

IO::DigitalOutputMode IO::digitalOutputModeFromIndex(int index)
{
    // Row 3 becomes mode 2, Momentary On. Row 0 and rows outside the table become NotUsed, whose
    // value is 5, not -1.
    return index >= 1 && index <= 5 ? DigitalOutputMode(index - 1) : NotUsed;
}

int IO::indexFromDigitalOutputMode(int mode)
{
    return mode >= On && mode < NotUsed ? Modes[mode].index : 0;
}

// --- columns -------------------------------------------------------------------

QVariant IO::getInformation(int column) const
{
    switch (column) {
    case ColName:
        return m_name;
    case ColType:
        return m_type;
    case ColIp:
        return m_ip;
    case ColPort:
        return m_port;
    case ColProtocol:
        return IOCommon::protocolToString(m_protocol);
    default:
        // The offset from ColExpressionX is the formula index: column 7 reads formula 2, the z
        // expression. An unknown column gives an invalid QVariant.
        if (column >= ColExpressionX && column <= ColExpressionR)
            return m_formulas.expression(column - ColExpressionX);
        return QVariant();
    }
}

// Each column follows the same path: a value equal to the current one returns early, a changed one
// is stored and applied, and the settings timer is started at the end. The early return matters
// between the two roles, because a setting that comes back unchanged must not start another send.
void IO::setInformation(int column, const QVariant &value, bool remote)
{
    const QString key = QString::number(column);
    // Keys are noted only for user edits in a mirror, so this never holds back a change on the
    // back end. In a mirror it keeps an older value arriving from the back end from overwriting
    // what the user has just entered.
    if (!remote && m_pendingEdits.holds(key))
        return; // the user's edit goes out with the pending send
    switch (column) {
    case ColName:
    case ColType: {
        QString &target = column == ColName ? m_name : m_type;
        if (value.toString() == target)
            return;
        target = value.toString();
        break;
    }
    case ColIp:
        if (value.toString() == m_ip)
            return;
        m_ip = value.toString();
        if (m_modbusLink)
            m_modbusLink->setHost(m_ip, m_port);
        // An MQTT client has to disconnect and connect again to reach the new address, which
        // applyProtocol does. On a mirror the call returns at once.
        applyProtocol(m_protocol);
        break;
    case ColPort: {
        bool isNumber = false;
        const int port = value.toInt(&isNumber);
        // Text that is no number reads as 0 and normally goes on to the range test below, which
        // refuses it. The current port is kept on refusal and nothing is sent.
        if (port == m_port)
            return;
        if (!isNumber || port < 1 || port > 65535) {
            qCWarning(lcIo) << "@IO" << m_name << "port" << value << "is not a TCP port; ignored";
            return;
        }
        m_port = port;
        if (m_modbusLink)
            m_modbusLink->setHost(m_ip, m_port);
        applyProtocol(m_protocol);
        break;
    }
    case ColProtocol:
        // Choosing the protocol already in use must end here, or the defaults below would replace
        // an address the user has set.
        if (value.toString() == IOCommon::protocolToString(m_protocol))
            return;
        m_protocol = IOCommon::protocolFromString(value.toString());
        // The defaults come first, so that applyProtocol connects to the new address and not to
        // the old one. The replaced ip and port reach the other side because the send carries the
        // whole settings.
        setProtocolDefaults(m_protocol);
        applyProtocol(m_protocol);
        break;
    default: {
        if (column < ColExpressionX || column > ColExpressionR)
            return;
        const QString expression = value.toString();
        if (expression == m_formulas.expression(column - ColExpressionX))
            return;
        QString why;
        // A refused expression leaves the old formula working and schedules no send.
        if (!m_formulas.accepts(expression, &why)) {
            qCWarning(lcIo).noquote()
                << "@IO" << m_name << "formula" << expression.left(TrackingFormulas::MaxLength) << why
                << "; the formula stays" << m_formulas.expression(column - ColExpressionX);
            return;
        }
        m_formulas.setExpression(column - ColExpressionX, expression);
        // The back end keeps each cell's last raw sample, so a new formula changes the values at
        // once instead of at the next sample.
        if (!m_isClient)
            reevaluateExpressions();
        break;
    }
    }
    startSettingsTimer(remote, key);
}

void IO::setDatablockInformation(int column, const QVariant &value, const QUuid &datablockUuid, bool remote)
{
    IOCommon::Datablock *datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    if (!datablock)
        return;
    // The uuid in front of the column keeps this key apart from the device's own column keys and
    // from other datablocks, so one pending edit holds back only its own setting.
    const QString key = Utils::uuidToText(datablockUuid) + QLatin1Char('/') + QString::number(column);
    if (!remote && m_pendingEdits.holds(key))
        return;
    switch (column) {
    case IOCommon::ColDoWrite:
        if (value.toBool() == datablock->doWrite)
            return;
        datablock->doWrite = value.toBool();
        break;
    case IOCommon::ColType:
        if (value.toString() == IOCommon::registerTypeToString(datablock->type))
            return;
        datablock->type = IOCommon::registerTypeFromString(value.toString());
        break;
    case IOCommon::ColRegister:
    case IOCommon::ColAddress: {
        // Both columns are 32-bit integers, so one reference serves the comparison and the
        // assignment.
        qint32 &target = column == IOCommon::ColRegister ? datablock->modbusRegister : datablock->address;
        if (value.toInt() == target)
            return;
        target = value.toInt();
        break;
    }
    case IOCommon::ColTopic: {
        if (value.toString() == datablock->topic)
            return;
        // The old topic is saved before it is overwritten, because unsubscribeTopic still needs
        // it.
        const QString old = datablock->topic;
        datablock->topic = value.toString();
        if (isMqtt()) {
            unsubscribeTopic(old, datablock);
            subscribeTopic(datablock->topic);
        }
        break;
    }
    default:
        return;
    }
    startSettingsTimer(remote, key);
}

void IO::setCellInformation(int column, const QVariant &value, const QUuid &datablockUuid,
                            const QUuid &cellUuid, bool remote)
{
    IOCommon::Cell *cell = IOCommon::findCell(datablockUuid, cellUuid, m_datablocks);
    if (!cell)
        return;
    // Datablock, cell and column together name the setting, so a pending edit of a cell's name
    // does not hold back its unit.
    const QString key = Utils::uuidToText(datablockUuid) + QLatin1Char('/') + Utils::uuidToText(cellUuid) +
                        QLatin1Char('/') + QString::number(column);
    if (!remote && m_pendingEdits.holds(key))
        return;
    switch (column) {
    case IOCommon::ColFormat:
        if (value.toString() == IOCommon::cellFormatToString(cell->format))
            return;
        cell->format = IOCommon::cellFormatFromString(value.toString());
        // The new format is stored before this call, so the cell already carries it when its
        // timers are set up.
        createCellTimers(datablockUuid, cell->uuid);
        break;
    case IOCommon::ColName:
    case IOCommon::ColUnit:
    case IOCommon::ColFilter: {
        QString &target = column == IOCommon::ColName   ? cell->name
                          : column == IOCommon::ColUnit ? cell->unit
                                                        : cell->filter;
        if (value.toString() == target)
            return;
        target = value.toString();
        break;
    }
    default:
        return;
    }
    startSettingsTimer(remote, key);
}

// --- settings synchronisation ---------------------------------------------------

void IO::startSettingsTimer(bool remote, const QString &key)
{
    // Only an edit made in a mirror is noted; it stays held until sendRemoteSettings clears it.
    if (remote && m_isClient)
        m_pendingEdits.note(key);
    // Each edit starts the delay anew. Edits at 0, 100 and 200 ms lead to one send at about 450
    // ms, not to three.
    m_settingsTimer.stop();
    m_settingsTimer.setSingleShot(true);
    // The timer's target is chosen anew for each edit. Without dropping the earlier connection,
    // one timeout would run several sends.
    disconnect(m_settingsConnection);
    // A pending user edit decides the direction even if the latest change was a local one;
    // otherwise the local change would redirect the send and the user's edit would never be asked
    // for.
    m_settingsConnection =
        connect(&m_settingsTimer, &QTimer::timeout, this,
                remote || m_pendingEdits.any() ? &IO::sendRemoteSettings : &IO::sendLocalSettings);
    m_settingsTimer.start(SettingsDelay);
}

void IO::sendLocalSettings()
{
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("io-set-settings"), toJson());
}

void IO::sendRemoteSettings()
{
    // The held keys are released before the signals go out, so from here on the back end's values
    // are accepted again, including its answer to this command.
    m_pendingEdits.clear();
    emit settingsChanged(this);
    emit clientRemoteCommand(QStringLiteral("io-set-settings"), toJson());
}

// --- protocol ---------------------------------------------------------------------

void IO::applyProtocol(IOCommon::Protocol protocol)
{
    // Without a link there is no transport to switch: the device is a mirror or has been shut
    // down.
    if (!m_modbusLink || int(protocol) >= IOCommon::ProtocolCount)
        return;
    // A retry left over from the previous settings would otherwise connect after the switch.
    m_mqttRetry.stop();
    // The client is disconnected even when the protocol stays MQTT, since a changed ip or port
    // takes effect only with a new connection.
    if (m_mqttClient)
        m_mqttClient->disconnectFromHost();
    if (IOCommon::isModbus(protocol)) {
        // The status is not reset on this path; the link's own reports set it through
        // onModbusConnectionChanged.
        m_modbusLink->setActive(true);
        m_modbusLink->setHost(m_ip, m_port);
        return;
    }
    m_modbusLink->setActive(false);
    // What the link reported no longer counts; the MQTT client reports from
    // here on.
    connectionChanged(false);
    // The remaining protocols use neither transport, so both stay idle and the status stays
    // offline.
    if (!m_mqttClient || (protocol != IOCommon::Mqtt && protocol != IOCommon::Pozyx))
        return;
    // The test precedes the cast to quint16 below, which would turn an out-of-range number into
    // another port.
    if (m_port < 1 || m_port > 65535) {
        qCWarning(lcIo) << "@IO" << m_name << "port" << m_port << "is not a TCP port; no MQTT connection";
        return;
    }
    m_mqttClient->setHostName(m_ip);
    m_mqttClient->setPort(quint16(m_port));
    connectToMQTT();
}

// Only changes the members; the new address takes effect when the caller applies the protocol
// afterwards. A mirror is left alone and receives the result with the back end's settings. A
// protocol without a case here keeps the current ip and port.
void IO::setProtocolDefaults(IOCommon::Protocol protocol)
{
    if (m_isClient || !m_modbusLink)
        return;
    QString ip = m_ip;
    int port = m_port;
    switch (protocol) {
    case IOCommon::Modbus:
        ip = QStringLiteral("192.168.18.1");
        port = 502;
        break;
    case IOCommon::ModbusControlTechniques:
        ip = QStringLiteral("192.168.18.40");
        port = 503;
        break;
    case IOCommon::Mqtt:
        ip = QStringLiteral("127.0.0.1");
        port = 1883;
        break;
    case IOCommon::Pozyx:
        ip = QStringLiteral("192.168.1.1");
        port = 1883;
        // A Pozyx device that has no datablock yet gets one; existing datablocks are kept.
        if (m_datablocks.isEmpty())
            newDatablock(false);
        break;
    default:
        return;
    }
    m_ip = ip;
    m_port = port;
}

// --- copy and end of life --------------------------------------------------------

void IO::copySettings(IO *source)
{
    // Copying a device onto itself would append to the very list the last loop walks.
    if (!source || source == this)
        return;
    for (int column : {int(ColIp), int(ColPort), int(ColType), int(ColProtocol)})
        setInformation(column, source->getInformation(column), false);
    for (int column = ColExpressionX; column <= ColExpressionR; ++column)
        setInformation(column, source->getInformation(column), false);
    // The trip through JSON makes an independent copy, which addDatablock takes over, so the two
    // devices share no datablock. The copies are added to those this device already has.
    for (const IOCommon::Datablock *datablock : source->m_datablocks)
        addDatablock(IOCommon::datablockFromJson(IOCommon::datablockToJson(datablock, true)), false);
}

// Stops the traffic but keeps both objects. The retry is stopped first, or it could connect again
// after the disconnect.
void IO::closeConnections()
{
    m_mqttRetry.stop();
    if (m_mqttClient)
        m_mqttClient->disconnectFromHost();
    if (m_modbusLink)
        m_modbusLink->stopThread();
}

// The order counts: the transport is closed while its objects still exist, then every timer is
// stopped, then the link is let go. The device itself lives until the event loop deletes it, and
// nothing may fire on it in between.
void IO::shutdown()
{
    closeConnections();
    delete m_mqttClient;
    m_mqttClient = nullptr;
    for (const DigitalOutput &output : qAsConst(m_digitalOutputs)) {
        // The output timers are children of the device and exist until it is deleted, so they must
        // be stopped here to keep a pending pulse or delay from triggering.
        output.pulseTimer->stop();
        output.delayTimer->stop();
    }
    if (m_registerTimer)
        m_registerTimer->stop();
    // An edit still waiting for its delay is not sent any more.
    m_settingsTimer.stop();
    // The pointer is kept in a local because the member is cleared before the release. The
    // destructor then finds null and has no link to wait for.
    if (IOModbus *link = m_modbusLink) {
        // Neither this call nor the device's deletion waits for the link
        // thread, which may still be in a socket wait.
        m_modbusLink = nullptr;
        // The link outlives this call, so its signals are cut off from the device first.
        disconnect(link, nullptr, this, nullptr);
        link->release();
    }
    // Deletion is deferred because the call may come from one of the device's own slots or
    // signals, which must be able to return.
    deleteLater();
}

// --- read access --------------------------------------------------------------------

QList<QUuid> IO::getDatablocks() const
{
    return IOCommon::getDatablocks(m_datablocks);
}

QList<QUuid> IO::getCells(const QUuid &datablockUuid) const
{
    return IOCommon::getCells(datablockUuid, m_datablocks);
}

QVariant IO::getDatablockInformation(int column, const QUuid &datablockUuid) const
{
    return IOCommon::getDatablockInformation(column, datablockUuid, m_datablocks);
}

QVariant IO::getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid) const
{
    return IOCommon::getCellInformation(column, datablockUuid, cellUuid, m_datablocks);
}

QVariant IO::getCellInformationByUuid(int column, const QUuid &cellUuid) const
{
    return IOCommon::getCellInformationByUuid(column, cellUuid, m_datablocks);
}

bool IO::isDatablockWritable(const QUuid &datablockUuid) const
{
    return IOCommon::isDatablockWritable(datablockUuid, m_datablocks);
}

bool IO::isCellWritable(const QUuid &cellUuid) const
{
    return IOCommon::isCellWritable(cellUuid, m_datablocks);
}

void IO::getCellNames(int formatMask, QHash<QString, QUuid> *cells) const
{
    IOCommon::getCellNames(formatMask, cells, m_datablocks);
}

// The pointer leads into the hash itself, so it must not be kept beyond the cell's removal. It is
// const, so a reader cannot disturb the change flag the status delta depends on.
const IO::CellValue *IO::cellValue(const QUuid &cellUuid) const
{
    const auto found = m_cellValues.constFind(cellUuid);
    return found == m_cellValues.constEnd() ? nullptr : &found.value();
}

void IO::onModbusConnectionChanged(bool connected)
{
    if (IOCommon::isModbus(m_protocol))
        connectionChanged(connected);
}

void IO::connectionChanged(bool connected)
{
    m_statusText = connected ? QStringLiteral("CONNECTED") : QStringLiteral("--");
    const Utils::StatusLevel level = connected ? Utils::StatusOK : Utils::StatusOffline;
    // Repeated reports of the same state end here. applyProtocol reports false each time it
    // switches to a protocol other than Modbus, and only a device that was connected then signals
    // a change.
    if (level == m_statusLevel)
        return;
    m_statusLevel = level;
    // On the back end this runs onInfoUpdate, connected in the constructor, before the listeners
    // of statusUpdate are called.
    emit infoUpdate(this);
    emit statusUpdate(this);
}
