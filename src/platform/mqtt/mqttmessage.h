#pragma once

#include <QByteArray>
#include <QString>

namespace QMQTT {

// One MQTT application message as the client sends or receives it. The id
// is the caller's; under QoS 0 MQTT 3.1.1 carries no packet identifier, so
// it never reaches the wire.
class Message final
{
public:
    Message() = default;
    Message(quint16 id, const QString &topic, const QByteArray &payload, quint8 qos = 0, bool retain = false,
            bool dup = false)
        : m_id(id), m_topic(topic), m_payload(payload), m_qos(qos), m_retain(retain), m_dup(dup)
    {
    }

    quint16 id() const { return m_id; }
    QString topic() const { return m_topic; }
    QByteArray payload() const { return m_payload; }
    quint8 qos() const { return m_qos; }
    bool retain() const { return m_retain; }
    bool dup() const { return m_dup; }

private:
    quint16 m_id = 0;
    QString m_topic;
    QByteArray m_payload;
    quint8 m_qos = 0;
    bool m_retain = false;
    bool m_dup = false;
};

} // namespace QMQTT
