#include "motion/library/iolib.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

IOLib::IOLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::IOLib, uuidText, name, parent)
{
}

IOLib::~IOLib()
{
    qDeleteAll(m_datablocks);
}

QVariant IOLib::getSetting(int index) const
{
    if (index == 0)
        return m_ip;
    if (index == 1)
        return m_port;
    return IOCommon::protocolToString(m_protocol);
}

bool IOLib::setSetting(int index, const QVariant &value)
{
    if (index == 0) {
        const QString host = value.toString().trimmed();
        if (host.isEmpty())
            return false;
        if (host != m_ip) {
            m_ip = host;
            reportChange();
        }
        return true;
    }
    if (index == 1) {
        bool ok = false;
        const int port = value.toString().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return false;
        if (port != m_port) {
            m_port = port;
            reportChange();
        }
        return true;
    }
    if (index == 2) {
        const QString key = value.toString();
        const IOCommon::Protocol protocol = IOCommon::protocolFromString(key);
        if (IOCommon::protocolToString(protocol) != key)
            return false;
        if (protocol != m_protocol) {
            m_protocol = protocol;
            reportChange();
        }
        return true;
    }
    return false;
}

bool IOLib::appendDatablock(IOCommon::Datablock *datablock)
{
    if (!datablock || IOCommon::findDatablock(datablock->uuid, m_datablocks)) {
        delete datablock;
        return false;
    }
    m_datablocks.append(datablock);
    reportChange();
    return true;
}

QJsonObject IOLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    json.insert(QStringLiteral("ip"), m_ip);
    json.insert(QStringLiteral("port"), m_port);
    json.insert(QStringLiteral("protocol"), IOCommon::protocolToString(m_protocol));
    QJsonArray blocks;
    for (const IOCommon::Datablock *datablock : m_datablocks)
        blocks.append(IOCommon::datablockToJson(datablock, false));
    json.insert(QStringLiteral("datablocks"), blocks);
    return json;
}

bool IOLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    const QString who = QStringLiteral("IO library entry \"%1\":").arg(name());
    if (json.contains(QStringLiteral("ip")) && !setSetting(0, json.value(QStringLiteral("ip")).toString()))
        qWarning().noquote() << who << "\"ip\" is no host text; kept" << m_ip;
    const QJsonValue port = json.value(QStringLiteral("port"));
    if (!port.isUndefined() && (!port.isDouble() || !setSetting(1, QString::number(port.toDouble()))))
        qWarning().noquote() << who << "\"port\" is no port number; kept" << m_port;
    const QJsonValue protocol = json.value(QStringLiteral("protocol"));
    if (!protocol.isUndefined() && (!protocol.isString() || !setSetting(2, protocol.toString())))
        qWarning().noquote() << who << "\"protocol\" is no protocol key; kept"
                             << IOCommon::protocolToString(m_protocol);
    const QJsonValue blocks = json.value(QStringLiteral("datablocks"));
    if (blocks.isArray()) {
        qDeleteAll(m_datablocks);
        m_datablocks.clear();
        for (const QJsonValue &element : blocks.toArray()) {
            const QJsonObject object = element.toObject();
            if (!object.value(QStringLiteral("datablock-uuid")).isString()) {
                qWarning().noquote() << who << "skipped a datablock without \"datablock-uuid\"";
                continue;
            }
            if (!appendDatablock(IOCommon::datablockFromJson(object)))
                qWarning().noquote() << who << "skipped a datablock whose uuid it already holds";
        }
        reportChange();
    } else if (!blocks.isUndefined()) {
        qWarning().noquote() << who << "\"datablocks\" is no array; kept the datablocks";
    }
    return true;
}
