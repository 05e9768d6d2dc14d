/*
 * Runs an MQTT session on libmosquitto from the Qt event loop. connectToHost turns the host into a
 * list of addresses, and startConnection tries one of them at a time. Socket notifiers and a timer
 * then call the library's loop functions, whose callbacks only queue events in m_events;
 * checkResult has dispatch turn these into state changes and signals. Failures go through
 * addressFailed to the next address or to connectionFailed. closeHandle ends every attempt and
 * raises m_generation, by which code that was waiting or emitting notices that its connection is
 * gone.
 */
#include "platform/mqtt/mqttclient.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <mutex>

namespace QMQTT {

namespace {

constexpr int PacketsPerTurn = 64;

} // namespace

Client::Client(const QHostAddress &host, quint16 port, QObject *parent)
    : Client(host.toString(), port, parent)
{
}

Client::Client(const QString &hostName, quint16 port, QObject *parent)
    : QObject(parent), m_hostName(hostName), m_port(port)
{
    // Lets a Message travel through queued signal connections, which need a registered type.
    qRegisterMetaType<QMQTT::Message>("QMQTT::Message");
    m_housekeeping.setInterval(HousekeepingInterval);
    connect(&m_housekeeping, &QTimer::timeout, this, &Client::housekeeping);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &Client::connectToHost);
    m_connectTimeout.setSingleShot(true);
    connect(&m_connectTimeout, &QTimer::timeout, this,
            [this] { addressFailed(QStringLiteral("no answer from the broker")); });
}

// Closing the handle here emits no signal and doesn't call mosquitto_disconnect; an owner who
// wants an orderly end calls disconnectFromHost first.
Client::~Client()
{
    m_reconnectTimer.stop();
    closeHandle();
}

// The library is started once per process and the result is kept, so a failed start is reported to
// later clients too and not tried again.
bool Client::ensureLibrary()
{
    static std::once_flag once;
    static int result = MOSQ_ERR_SUCCESS;
    std::call_once(once, [] { result = mosquitto_lib_init(); });
    return result == MOSQ_ERR_SUCCESS;
}

void Client::connectToHost()
{
    if (m_state == STATE_CONNECTING || m_state == STATE_CONNECTED)
        return;
    m_reconnectTimer.stop();
    closeHandle();
    m_state = STATE_CONNECTING;
    m_addresses.clear();
    m_addressProblems.clear();
    m_addressIndex = -1;
    const QHostAddress address(m_hostName);
    if (!address.isNull()) {
        m_addresses.append(address.toString());
        tryNextAddress();
        return;
    }
    // Names are looked up without blocking the owner's thread.
    const quint64 generation = m_generation;
    // The captured generation tells this lookup from a later one: if the attempt was abandoned and
    // a new one is already connecting, the state alone would let the old answer through.
    m_lookupId = QHostInfo::lookupHost(m_hostName, this, [this, generation](const QHostInfo &info) {
        if (generation != m_generation || m_state != STATE_CONNECTING)
            return;
        m_lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            connectionFailed(QStringLiteral("host %1 not found").arg(m_hostName));
            return;
        }
        for (const QHostAddress &each : info.addresses())
            m_addresses.append(each.toString());
        tryNextAddress();
    });
}

void Client::tryNextAddress()
{
    // Needs a further entry in m_addresses. connectToHost starts with index -1 and at least one
    // address, and addressFailed checks before it calls.
    ++m_addressIndex;
    startConnection(m_addresses.at(m_addressIndex));
}

void Client::startConnection(const QString &address)
{
    if (!ensureLibrary()) {
        connectionFailed(QStringLiteral("the MQTT library did not start"));
        return;
    }
    const QByteArray id = m_clientId.toUtf8();
    // A null id makes the library generate one, which it permits only with a clean session (the
    // true). The last argument comes back as self in the callbacks.
    m_handle = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_handle) {
        connectionFailed(QStringLiteral("no MQTT session could be made"));
        return;
    }
    mosquitto_int_option(m_handle, MOSQ_OPT_PROTOCOL_VERSION,
                         m_version == V3_1_1 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V31);
    mosquitto_connect_callback_set(m_handle, &Client::onConnect);
    mosquitto_disconnect_callback_set(m_handle, &Client::onDisconnect);
    mosquitto_message_callback_set(m_handle, &Client::onMessage);

    const int rc = mosquitto_connect_async(m_handle, address.toUtf8().constData(), m_port, KeepAlive);
    const int socket = mosquitto_socket(m_handle);
    // Without a socket there is nothing for the notifiers to watch. The failure counts against
    // this address only, so the next one still gets its turn.
    if ((rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_PENDING) || socket < 0) {
        addressFailed(QString::fromUtf8(mosquitto_strerror(rc)));
        return;
    }
    m_readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &Client::loopRead);
    m_writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &Client::loopWrite);
    updateWriteNotifier();
    m_housekeeping.start();
    m_connectTimeout.start(ConnectWait);
}

// Leaves m_state and the address list alone, because addressFailed calls it between two addresses
// of the same attempt. Queued events are dropped, as they belong to the old handle.
void Client::closeHandle()
{
    ++m_generation;
    m_events.clear();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_housekeeping.stop();
    m_connectTimeout.stop();
    // The notifiers go before the handle, since destroying that closes the socket they watch.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_handle) {
        mosquitto_destroy(m_handle);
        m_handle = nullptr;
    }
}

void Client::disconnectFromHost()
{
    m_reconnectTimer.stop();
    const bool wasConnected = m_state == STATE_CONNECTED;
    if (m_handle && wasConnected)
        mosquitto_disconnect(m_handle); // written at once: no callback is running
    // Also clears a Lost event that the disconnect may have queued, so the end is signalled once.
    // The state is set before the signal, and a receiver may therefore connect again at once.
    closeHandle();
    m_state = STATE_DISCONNECTED;
    if (wasConnected)
        emit disconnected();
}

void Client::addressFailed(const QString &why)
{
    if (m_state != STATE_CONNECTING || m_addressIndex < 0) {
        connectionFailed(why);
        return;
    }
    m_addressProblems.append(
        m_addresses.size() > 1 ? m_addresses.at(m_addressIndex) + QLatin1String(": ") + why : why);
    if (m_addressIndex + 1 < m_addresses.size()) {
        closeHandle();
        tryNextAddress();
        return;
    }
    connectionFailed(m_addressProblems.join(QLatin1String("; ")));
}

void Client::connectionFailed(const QString &why)
{
    const bool wasConnected = m_state == STATE_CONNECTED;
    closeHandle();
    m_state = STATE_DISCONNECTED;
    // Repeated attempts report once until the reason changes.
    if (wasConnected || why != m_lastProblem)
        qCDebug(lcIo).noquote() << "@MQTT" << m_clientId << m_hostName << m_port
                                << (wasConnected ? "connection lost:" : "no connection:") << why;
    m_lastProblem = why;
    // Scheduled before the signal, so that a receiver of disconnected() can still cancel it with
    // disconnectFromHost.
    if (m_autoReconnect)
        scheduleReconnect();
    if (wasConnected)
        emit disconnected();
}

void Client::scheduleReconnect()
{
    m_reconnectTimer.start(m_reconnectInterval);
}

void Client::loopRead()
{
    if (m_handle)
        checkResult(mosquitto_loop_read(m_handle, PacketsPerTurn), "read");
}

void Client::loopWrite()
{
    if (m_handle)
        checkResult(mosquitto_loop_write(m_handle, PacketsPerTurn), "write");
}

void Client::housekeeping()
{
    if (m_handle)
        checkResult(mosquitto_loop_misc(m_handle), "keep-alive");
}

void Client::checkResult(int rc, const char *where)
{
    // Messages read before a loss still go out first.
    QPointer<Client> alive(this);
    // A receiver called by dispatch may close the connection or delete the client. The result code
    // then belongs to a handle that is gone. This also keeps a loss from being handled twice when
    // the callback has queued Lost and the loop function returns an error as well.
    const quint64 generation = m_generation;
    if (rc == MOSQ_ERR_SUCCESS)
        updateWriteNotifier();
    dispatch();
    if (rc != MOSQ_ERR_SUCCESS && alive && generation == m_generation)
        addressFailed(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mosquitto_strerror(rc)), QLatin1String(where)));
}

// A socket is writable nearly all the time, so the notifier is enabled only while the library has
// data to send; otherwise it would fire without end.
void Client::updateWriteNotifier()
{
    if (m_handle && m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_handle));
}

void Client::dispatch()
{
    // A receiver that runs a nested event loop can lead back here. The inner call leaves its
    // events in the queue for the outer loop, which keeps them in order.
    if (m_dispatching)
        return;
    m_dispatching = true;
    QPointer<Client> alive(this);
    const quint64 generation = m_generation;
    while (alive && generation == m_generation && !m_events.isEmpty()) {
        const Event event = m_events.takeFirst();
        switch (event.kind) {
        case Event::Connected:
            m_connectTimeout.stop();
            // Set before the signal, because subscribe and publish refuse to work in any other
            // state and receivers call them from connected().
            m_state = STATE_CONNECTED;
            m_lastProblem.clear();
            emit connected();
            break;
        case Event::Refused:
            connectionFailed(QStringLiteral("refused by the broker"));
            break;
        case Event::Lost:
            addressFailed(QStringLiteral("closed"));
            break;
        case Event::Received:
            emit received(event.message);
            break;
        }
    }
    // After a receiver has deleted the client, no member may be touched.
    if (alive)
        m_dispatching = false;
}

// True means that the library took the request, not that the broker granted it. A qos above 2 is
// lowered to 2.
bool Client::subscribe(const QString &topic, quint8 qos)
{
    if (!isValidFilter(topic)) {
        qCWarning(lcIo).noquote() << "@MQTT" << m_clientId << "topic filter" << topic
                                  << "is not valid; not subscribed";
        return false;
    }
    if (m_state != STATE_CONNECTED || !m_handle)
        return false;
    const int rc = mosquitto_subscribe(m_handle, nullptr, topic.toUtf8().constData(), qMin<int>(qos, 2));
    updateWriteNotifier();
    return rc == MOSQ_ERR_SUCCESS;
}

bool Client::unsubscribe(const QString &topic)
{
    if (m_state != STATE_CONNECTED || !m_handle || !isValidFilter(topic))
        return false;
    const int rc = mosquitto_unsubscribe(m_handle, nullptr, topic.toUtf8().constData());
    updateWriteNotifier();
    return rc == MOSQ_ERR_SUCCESS;
}

// The message's id and dup flag are not passed on. True means that the library accepted the
// message; no acknowledgement is awaited.
bool Client::publish(const Message &message)
{
    if (m_state != STATE_CONNECTED || !m_handle) {
        qCWarning(lcIo).noquote() << "@MQTT" << m_clientId << "not connected; nothing published on"
                                  << message.topic();
        return false;
    }
    const QByteArray topic = message.topic().toUtf8();
    const QByteArray payload = message.payload();
    const int rc = mosquitto_publish(m_handle, nullptr, topic.constData(), payload.size(),
                                     payload.constData(), qMin<int>(message.qos(), 2), message.retain());
    updateWriteNotifier();
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcIo).noquote() << "@MQTT" << m_clientId << "publish on" << message.topic()
                                  << "failed:" << mosquitto_strerror(rc);
        return false;
    }
    return true;
}

// A filter or topic the library rejects counts as no match. The filter a/+ covers a/b but not
// a/b/c.
bool Client::topicMatches(const QString &filter, const QString &topic)
{
    bool result = false;
    return mosquitto_topic_matches_sub(filter.toUtf8().constData(), topic.toUtf8().constData(), &result) ==
               MOSQ_ERR_SUCCESS &&
           result;
}

bool Client::isValidFilter(const QString &filter)
{
    return !filter.isEmpty() && mosquitto_sub_topic_check(filter.toUtf8().constData()) == MOSQ_ERR_SUCCESS;
}

// --- libmosquitto callbacks: only collect, dispatch() emits ---------------------

void Client::onConnect(mosquitto *, void *self, int rc)
{
    static_cast<Client *>(self)->m_events.append({rc == 0 ? Event::Connected : Event::Refused, Message()});
}

void Client::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<Client *>(self)->m_events.append({Event::Lost, Message()});
}

// The library frees the message after the callback, so topic and payload are copied. Its struct
// carries no dup flag, hence the false.
void Client::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    if (!message || !message->topic)
        return;
    const QByteArray payload(static_cast<const char *>(message->payload), qMax(0, message->payloadlen));
    static_cast<Client *>(self)->m_events.append(
        {Event::Received, Message(quint16(message->mid), QString::fromUtf8(message->topic), payload,
                                  quint8(message->qos), message->retain, false)});
}

} // namespace QMQTT
