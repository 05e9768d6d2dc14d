#include "io/io.h"

#include "core/utils.h"

IO::IO(QObject *parent, const QString &name, bool clientMode, const QString &ip, int port,
       const QString &uuidText)
    : QObject(parent), m_name(name), m_ip(ip), m_port(port)
{
    Q_UNUSED(clientMode)
    qRegisterMetaType<IO::TrackingData>("IO::TrackingData");
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
}

IO *IO::fromJson(const QJsonObject &json, bool clientMode, QObject *parent)
{
    auto *io = new IO(parent, json.value(QStringLiteral("name")).toString(), clientMode,
                      json.value(QStringLiteral("ip")).toString(), json.value(QStringLiteral("port")).toInt(),
                      json.value(QStringLiteral("uuid")).toString());
    const QJsonValue protocol = json.value(QStringLiteral("protocol"));
    if (protocol.isString())
        io->m_protocolKey = protocol.toString();
    return io;
}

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

QVariant IO::getInformation(int column) const
{
    switch (column) {
    case 0:
        return m_name;
    case 2:
        return m_ip;
    case 4:
        return m_protocolKey;
    default:
        return QVariant();
    }
}

void IO::getCellNames(int formatMask, QHash<QString, QUuid> *cells) const
{
    Q_UNUSED(formatMask)
    Q_UNUSED(cells)
}

void IO::copySettings(IO *source)
{
    if (!source)
        return;
    m_ip = source->m_ip;
    m_port = source->m_port;
    m_protocolKey = source->m_protocolKey;
}

void IO::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void IO::setDiscover(bool enable, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-discover"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                             {QStringLiteral("enable"), enable}});
        return;
    }
    m_discover = enable;
}

void IO::closeConnections() {}

void IO::shutdown()
{
    closeConnections();
    deleteLater();
}

QJsonObject IO::toJson() const
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("ip"), m_ip},
                       {QStringLiteral("port"), m_port},
                       {QStringLiteral("protocol"), m_protocolKey}};
}

QJsonObject IO::statusToJson(bool all)
{
    Q_UNUSED(all)
    return QJsonObject();
}

void IO::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}

QString IO::digitalOutputModeToString(int mode)
{
    switch (mode) {
    case OutputOn:
        return QStringLiteral("on");
    case OutputOff:
        return QStringLiteral("off");
    case OutputTOn:
        return QStringLiteral("t-on");
    case OutputTOff:
        return QStringLiteral("t-off");
    case OutputTPulse:
        return QStringLiteral("t-pulse");
    default:
        return QStringLiteral("not-used");
    }
}

int IO::digitalOutputModeFromString(const QString &text)
{
    for (int mode = OutputOn; mode < OutputNotUsed; ++mode) {
        if (text == digitalOutputModeToString(mode))
            return mode;
    }
    return OutputNotUsed;
}

void IO::setDigitalOutput(const QUuid &cell, int mode, double pulseTime, double delay, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-digital-output"),
                                 {{QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                                  {QStringLiteral("cell-uuid"), Utils::uuidToText(cell)},
                                  {QStringLiteral("mode"), mode},
                                  {QStringLiteral("pulse-time"), pulseTime}});
        return;
    }
    Q_UNUSED(delay)
    switch (mode) {
    case OutputOn:
    case OutputTOn:
        m_outputActive.insert(cell, true);
        break;
    case OutputOff:
    case OutputTOff:
    case OutputTPulse:
        m_outputActive.insert(cell, false);
        break;
    default:
        break;
    }
    emit onTarget(this);
}

bool IO::getDigitalOutputActive(const QUuid &cell) const
{
    return m_outputActive.value(cell, false);
}
