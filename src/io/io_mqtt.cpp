// MQTT and Pozyx inputs of an IO device: the client's connection, the
// subscriptions, value texts of "mqtt" devices and Pozyx tag arrays.
#include "io/io.h"

#include "platform/mqtt/mqttclient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString PozyxTopic = QStringLiteral("tags");
const QString PozyxVersion = QStringLiteral("2.0");

} // namespace

void IO::connectToMQTT()
{
    if (!m_mqttClient || (m_protocol != IOCommon::Mqtt && m_protocol != IOCommon::Pozyx))
        return;
    if (m_mqttClient->connectionState() != QMQTT::STATE_DISCONNECTED) {
        m_mqttRetry.start(MqttRetry);
        return;
    }
    m_mqttClient->setVersion(QMQTT::V3_1_1);
    m_mqttClient->connectToHost();
}

void IO::onMqttConnected()
{
    connectionChanged(true);
    if (m_protocol == IOCommon::Pozyx) {
        m_mqttClient->subscribe(PozyxTopic, 0);
    } else if (m_protocol == IOCommon::Mqtt) {
        for (const IOCommon::Datablock *datablock : qAsConst(m_datablocks))
            m_mqttClient->subscribe(datablock->topic, 0);
    }
}

void IO::onMqttDisconnected()
{
    connectionChanged(false);
}

void IO::onMqttReceived(const QMQTT::Message &message)
{
    processMqttMessage(message);
}

void IO::subscribeTopic(const QString &topic)
{
    if (m_mqttClient && m_mqttClient->isConnectedToHost())
        m_mqttClient->subscribe(topic, 0);
}

void IO::unsubscribeTopic(const QString &topic, const IOCommon::Datablock *except)
{
    if (!m_mqttClient || !m_mqttClient->isConnectedToHost())
        return;
    // Another datablock of the same topic keeps the subscription.
    for (const IOCommon::Datablock *datablock : qAsConst(m_datablocks)) {
        if (datablock != except && datablock->topic == topic)
            return;
    }
    m_mqttClient->unsubscribe(topic);
}

void IO::processMqttMessage(const QMQTT::Message &message)
{
    connectionChanged(true);
    if (m_protocol == IOCommon::Mqtt)
        processMqttValue(message);
    else if (m_protocol == IOCommon::Pozyx && message.topic() == PozyxTopic)
        processPozyx(message.payload());
}

void IO::processMqttValue(const QMQTT::Message &message)
{
    static const QStringList onWords{"ON", "On", "on", "1", "True", "true", "TRUE"};
    static const QStringList offWords{"OFF", "Off", "off", "0", "False", "false", "FALSE"};
    QByteArray payload = message.payload();
    const int end = payload.indexOf('\0');
    if (end >= 0)
        payload.truncate(end);
    const QString text = QString::fromUtf8(payload);
    const bool on = onWords.contains(text);
    const bool off = offWords.contains(text);
    bool isInteger = false;
    const int integer = text.toInt(&isInteger, 10);
    if (!on && !off && !isInteger)
        return;

    const QString topic = message.topic();
    bool anyChanged = false;
    for (const IOCommon::Datablock *datablock : qAsConst(m_datablocks)) {
        // Filters other than the exact topic and "#" match as the broker does.
        if (datablock->topic != QLatin1String("#") && datablock->topic != topic &&
            !QMQTT::Client::topicMatches(datablock->topic, topic))
            continue;
        for (const IOCommon::Cell *cell : datablock->cells) {
            const auto value = m_cellValues.find(cell->uuid);
            if (!cell->filter.isEmpty() || value == m_cellValues.end())
                continue;
            bool changed = false;
            if (on || off)
                Utils::setIfChanged(on, value->boolValue, changed);
            if (isInteger)
                Utils::setIfChanged(integer, value->intValue, changed);
            if (changed) {
                anyChanged = true;
                emit cellUpdate(cell->uuid);
            }
        }
    }
    if (anyChanged)
        emit statusUpdate(this);
}

void IO::processPozyx(const QByteArray &payload)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qDebug() << "====ERROR:POZYX:START====";
        qDebug() << payload;
        qDebug() << "====ERROR:POZYX:END====";
    }
    if (!document.isArray())
        return;
    bool anyChanged = false;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            continue;
        const QJsonObject tag = element.toObject();
        const QJsonValue success = tag.value(QStringLiteral("success"));
        const QJsonValue version = tag.value(QStringLiteral("version"));
        if (!success.isBool() || !version.isString()) {
            qDebug() << "POZYX Missing Arguments";
            return;
        }
        if (version.toString() != PozyxVersion) {
            qDebug() << "POZYX Version is " << version.toString();
            qDebug() << "accepted version is " << PozyxVersion;
            return;
        }
        if (!success.toBool()) {
            qDebug() << "POZYX Not success";
            return;
        }
        const QJsonValue tagId = tag.value(QStringLiteral("tagId"));
        if (!tagId.isString()) {
            qDebug() << "POZYX No TagId";
            return;
        }
        const QJsonValue data = tag.value(QStringLiteral("data"));
        if (!data.isObject()) {
            qDebug() << "POZYX No Data Object";
            return;
        }
        const QJsonValue coordinates = data.toObject().value(QStringLiteral("coordinates"));
        if (!coordinates.isObject()) {
            qDebug() << "POZYX No Coordinates Object";
            return;
        }
        const QJsonObject xyz = coordinates.toObject();
        const QJsonValue x = xyz.value(QStringLiteral("x"));
        const QJsonValue y = xyz.value(QStringLiteral("y"));
        const QJsonValue z = xyz.value(QStringLiteral("z"));
        if (!x.isDouble() || !y.isDouble() || !z.isDouble()) {
            qDebug() << "POZYX No X,Y,X values";
            return;
        }
        // Whole numbers only: a fraction, like a number out of range, reads as 0.
        if (updateTrackingData(tagId.toString(), IOCommon::Array3, x.toInt(), y.toInt(), z.toInt(), 0, 0, 0))
            anyChanged = true;
    }
    if (anyChanged)
        emit statusUpdate(this);
}
