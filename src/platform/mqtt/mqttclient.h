#pragma once

#include "platform/mqtt/mqttmessage.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

namespace QMQTT {

enum ConnectionState { STATE_INIT = 0, STATE_CONNECTING, STATE_CONNECTED, STATE_DISCONNECTED };
enum MQTTVersion { V3_1_0 = 3, V3_1_1 = 4 };

// Stands in for the Qt MQTT client (QMQTT::Client), which Debian does not
// package: the calls and signals IO devices use, on libmosquitto. The real
// kit runs its own socket in the owner's thread; so does this layer:
// libmosquitto is driven without its own thread, by socket notifiers on its
// socket and a housekeeping timer, so every signal is emitted in the thread
// the client lives in. Connecting never blocks: host names are looked up
// asynchronously, the TCP connection is made non-blocking.
//
// A host name is tried address by address, in the resolver's order, until
// one connects (a stock hosts file gives "localhost" as ::1 before
// 127.0.0.1, while many brokers listen on IPv4 only). An address whose
// connection fails or brings no broker's answer within ConnectWait gives
// way to the next; a broker that answers and refuses ends the attempt.
// Only when every address failed is the attempt failed (one diagnostic
// naming each address's reason) and, with automatic reconnection, the
// whole list tried again after reconnectInterval ms.
//
// Each connection gets a fresh session (clean session); subscriptions are
// the owner's to renew after connected(). With automatic reconnection a
// lost or failed connection is tried again after reconnectInterval ms until
// disconnectFromHost().
//
// Threads: every member is used in the client's thread only. Signals are
// emitted after libmosquitto has returned, so a receiver may call any
// function of the client, including disconnectFromHost, or delete it later.
class Client final : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultReconnectInterval = 1000; // ms
    static constexpr int ConnectWait = 5000;              // ms for the broker's answer, per address
    static constexpr int KeepAlive = 10;                  // s
    static constexpr int HousekeepingInterval = 250;      // ms

    Client(const QHostAddress &host, quint16 port, QObject *parent = nullptr);
    Client(const QString &hostName, quint16 port, QObject *parent = nullptr);
    ~Client() override;

    void setHost(const QHostAddress &host) { m_hostName = host.toString(); }
    void setHostName(const QString &hostName) { m_hostName = hostName; }
    QString hostName() const { return m_hostName; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setClientId(const QString &id) { m_clientId = id; }
    QString clientId() const { return m_clientId; }
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    bool autoReconnect() const { return m_autoReconnect; }
    void setAutoReconnectInterval(int ms) { m_reconnectInterval = qMax(10, ms); }
    void setVersion(MQTTVersion version) { m_version = version; }
    MQTTVersion version() const { return m_version; }
    // Kept for the will message, which this client never sets.
    void setWillQos(quint8 qos) { m_willQos = qos; }
    void setWillRetain(bool retain) { m_willRetain = retain; }

    ConnectionState connectionState() const { return m_state; }
    bool isConnectedToHost() const { return m_state == STATE_CONNECTED; }

    void connectToHost();
    // Ends the session (a DISCONNECT is sent when connected) and any
    // reconnection; emits disconnected() when a session was up.
    void disconnectFromHost();

    // False (with a diagnostic) when not connected or the filter is not a
    // valid MQTT 3.1.1 topic filter.
    bool subscribe(const QString &topic, quint8 qos = 0);
    bool unsubscribe(const QString &topic);
    // False (with a diagnostic) when the message was not handed to the
    // socket: not connected, or a wildcard or empty topic.
    bool publish(const Message &message);

    // MQTT 3.1.1 topic matching: whether the topic name falls under the filter.
    static bool topicMatches(const QString &filter, const QString &topic);
    // A topic filter a subscription may use.
    static bool isValidFilter(const QString &filter);

signals:
    void connected();
    void disconnected();
    void received(const QMQTT::Message &message);

private:
    struct Event
    {
        enum Kind { Connected, Refused, Lost, Received } kind;
        Message message;
    };

    void tryNextAddress();
    void startConnection(const QString &address);
    void closeHandle();
    // The current address failed before the broker answered: the next one
    // is tried, or, after the last, the attempt fails.
    void addressFailed(const QString &why);
    void connectionFailed(const QString &why);
    void scheduleReconnect();
    void loopRead();
    void loopWrite();
    void housekeeping();
    void checkResult(int rc, const char *where);
    void updateWriteNotifier();
    void dispatch();
    bool ensureLibrary();

    static void onConnect(mosquitto *handle, void *self, int rc);
    static void onDisconnect(mosquitto *handle, void *self, int rc);
    static void onMessage(mosquitto *handle, void *self, const mosquitto_message *message);

    QString m_hostName;
    quint16 m_port = 1883;
    QString m_clientId;
    bool m_autoReconnect = false;
    int m_reconnectInterval = DefaultReconnectInterval;
    MQTTVersion m_version = V3_1_1;
    quint8 m_willQos = 0;
    bool m_willRetain = false;

    ConnectionState m_state = STATE_INIT;
    mosquitto *m_handle = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_housekeeping;
    QTimer m_reconnectTimer;
    QTimer m_connectTimeout;
    int m_lookupId = -1;
    QStringList m_addresses; // of the attempt under way, in the resolver's order
    int m_addressIndex = -1; // the one being tried
    QStringList m_addressProblems;
    quint64 m_generation = 0; // a new one per connection attempt
    QVector<Event> m_events;  // collected in libmosquitto callbacks
    bool m_dispatching = false;
    QString m_lastProblem; // the last reason no connection was made
};

} // namespace QMQTT

Q_DECLARE_METATYPE(QMQTT::Message)
