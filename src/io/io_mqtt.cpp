// MQTT and Pozyx inputs of an IO device: the client's connection, the
// subscriptions, value texts of "mqtt" devices and Pozyx tag arrays.
#include "io/io.h"

#include "platform/logcategories.h"
#include "platform/mqtt/mqttclient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Feeds an IO device's values from an MQTT broker. connectToMQTT opens the connection,
// onMqttConnected subscribes to the datablock topics or, for Pozyx, to one fixed topic, and
// onMqttReceived passes messages to processMqttMessage. There the device's protocol picks the
// path: processMqttValue writes plain value texts into m_cellValues, while processPozyx checks a
// JSON array of tags and hands the positions to updateTrackingData. Both emit statusUpdate at most
// once per message, after the values are in place.
const QString PozyxTopic = QStringLiteral("tags");
const QString PozyxVersion = QStringLiteral("2.0");

} // namespace

void IO::connectToMQTT()
{
    if (!m_mqttClient || (m_protocol != IOCommon::Mqtt && m_protocol != IOCommon::Pozyx))
        return;
    // A client that is still connected, connecting or closing is not told to connect again;
    // m_mqttRetry is started instead.
    if (m_mqttClient->connectionState() != QMQTT::STATE_DISCONNECTED) {
        m_mqttRetry.start(MqttRetry);
        return;
    }
    // The connect request carries the protocol version, so it must be set first.
    m_mqttClient->setVersion(QMQTT::V3_1_1);
    m_mqttClient->connectToHost();
}

void IO::onMqttConnected()
{
    connectionChanged(true);
    if (m_protocol == IOCommon::Pozyx) {
        m_mqttClient->subscribe(PozyxTopic, 0);
    } else if (m_protocol == IOCommon::Mqtt) {
        // subscribeTopic skips topics while there is no connection, so the full list is subscribed
        // here on each connect. The 0 is the quality of service, at most one delivery.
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

// except names a block whose topic does not count; with null each block in the list counts. If two
// blocks use "hall/door" and one is removed, the other keeps the subscription.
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
    // Words match exactly as listed. "1" and "0" are also integers: "1" sets the bool to true and
    // the integer to 1, "ON" sets the bool only, "25" the integer only. Other text, such as "2.5",
    // changes nothing.
    static const QStringList onWords{"ON", "On", "on", "1", "True", "true", "TRUE"};
    static const QStringList offWords{"OFF", "Off", "off", "0", "False", "false", "FALSE"};
    QByteArray payload = message.payload();
    // Text from the first zero byte on is cut off, since a closing zero as in a C string would
    // keep the words from matching.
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
            // Only cells without a filter take the plain text of a message.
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
        qCDebug(lcIo) << "====ERROR:POZYX:START====";
        qCDebug(lcIo) << payload;
        qCDebug(lcIo) << "====ERROR:POZYX:END====";
    }
    // After a parse error the document is null and so no array, and the call ends here.
    if (!document.isArray())
        return;

    // The tags are checked first, up to the first that fails; the formulas
    // of those before it then run in one go, and they are applied in order.
    QStringList tagIds;
    // raws and tagIds run in parallel: index i in both is the same tag. apply reads them by
    // reference when it is called, which happens once, at the first failing tag or after the loop.
    QVector<TrackingData> raws;
    const auto apply = [this, &tagIds, &raws] {
        m_formulas.prepare(raws);
        bool anyChanged = false;
        for (int i = 0; i < tagIds.size(); ++i) {
            const TrackingData &raw = raws.at(i);
            if (updateTrackingData(tagIds.at(i), IOCommon::Array3, raw[0], raw[1], raw[2], 0, 0, 0))
                anyChanged = true;
        }
        m_formulas.forgetPrepared();
        return anyChanged;
    };
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            continue;
        const QJsonObject tag = element.toObject();
        const QJsonValue success = tag.value(QStringLiteral("success"));
        const QJsonValue version = tag.value(QStringLiteral("version"));
        const QJsonValue tagId = tag.value(QStringLiteral("tagId"));
        const QJsonValue data = tag.value(QStringLiteral("data"));
        // Missing members read as undefined and an absent object as empty, so the values can be
        // fetched before the checks below.
        const QJsonValue coordinates = data.toObject().value(QStringLiteral("coordinates"));
        const QJsonObject xyz = coordinates.toObject();
        const QJsonValue x = xyz.value(QStringLiteral("x"));
        const QJsonValue y = xyz.value(QStringLiteral("y"));
        const QJsonValue z = xyz.value(QStringLiteral("z"));
        const char *failure = nullptr;
        if (!success.isBool() || !version.isString())
            failure = "POZYX Missing Arguments";
        else if (version.toString() != PozyxVersion)
            failure = "version";
        else if (!success.toBool())
            failure = "POZYX Not success";
        else if (!tagId.isString())
            failure = "POZYX No TagId";
        else if (!data.isObject())
            failure = "POZYX No Data Object";
        else if (!coordinates.isObject())
            failure = "POZYX No Coordinates Object";
        else if (!x.isDouble() || !y.isDouble() || !z.isDouble())
            failure = "POZYX No X,Y,X values";
        if (failure) {
            apply(); // the tags before it stay applied; no status update
            // "version" is a marker, not a message: it selects the two lines that show the
            // received and the accepted version.
            if (qstrcmp(failure, "version") == 0) {
                qCDebug(lcIo) << "POZYX Version is " << version.toString();
                qCDebug(lcIo) << "accepted version is " << PozyxVersion;
            } else {
                qCDebug(lcIo) << failure;
            }
            return;
        }
        tagIds.append(tagId.toString());
        // Whole numbers only: a fraction, like a number out of range, reads as 0.
        raws.append(TrackingData{{x.toInt(), y.toInt(), z.toInt(), 0, 0, 0}});
    }
    if (apply())
        emit statusUpdate(this);
}
