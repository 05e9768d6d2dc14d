/*
 * Accepts connections and passes packets between them. start() leads to sessionOpened(), which
 * makes the QTcpServer and reports the result through listening(). Each accepted socket is wrapped
 * in a RadioServerSlot whose signals come back here: text and audio go to relay(), a disconnection
 * takes the slot out of m_slots. The slots test the login themselves, so relay() leaves out only
 * the sender.
 */
#include "comms/intercom/radioserversocket.h"

#include "comms/intercom/radioserverslot.h"
#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

RadioServerSocket::RadioServerSocket(AppProperties *properties, Access *access, QObject *parent,
                                     const QHostAddress &address, quint16 port)
    : QObject(parent), m_properties(properties), m_access(access), m_address(address), m_port(port)
{
    qCDebug(lcLink) << "@RadioServerSocket Created in working thread: " << QThread::currentThreadId();
}

RadioServerSocket::~RadioServerSocket()
{
    // The listener is created without a parent, so nothing else deletes it.
    if (m_listener) {
        m_listener->disconnect();
        delete m_listener;
    }
    // The slots are children and are destroyed after this body, in ~QObject; cutting their signals
    // first keeps disconnected() from reaching m_slots during the teardown.
    for (RadioServerSlot *slot : qAsConst(m_slots))
        slot->disconnect(this);
    m_slots.clear();
}

quint16 RadioServerSocket::serverPort() const
{
    return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0;
}

void RadioServerSocket::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!sessionRequired())
        sessionOpened();
}

void RadioServerSocket::sessionOpened()
{
    if (m_listener)
        m_listener->deleteLater();
    m_listener = new QTcpServer;
    connect(m_listener, &QTcpServer::newConnection, this, &RadioServerSocket::sendFortune);
    // On failure the listener is kept but does not listen, so serverPort() goes on answering 0.
    if (!m_listener->listen(m_address, m_port)) {
        qCWarning(lcLink) << "Unable to start the server: " << m_listener->errorString().toLatin1();
        emit listening(0);
        return;
    }
    emit listening(m_listener->serverPort());
}

void RadioServerSocket::sendFortune()
{
    QTcpSocket *socket = m_listener ? m_listener->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    auto *slot = new RadioServerSlot(socket, m_access, m_properties, this);
    m_slots.append(slot);
    // Runs inside the slot's emit, before its deleteLater() takes effect, so the list does not
    // keep a pointer to a deleted slot.
    connect(slot, &RadioServerSlot::disconnected, this,
            [this](RadioServerSlot *gone) { m_slots.removeAll(gone); });
    connect(slot, &RadioServerSlot::messageData, this,
            [this](const QString &text, const Access::UserAccess &user, RadioServerSlot *from) {
                relay(QByteArray(), text, user, from);
            });
    connect(slot, &RadioServerSlot::audioData, this,
            [this](const QByteArray &audio, const Access::UserAccess &user, RadioServerSlot *from) {
                // Empty audio still travels as audio.
                relay(audio.isNull() ? QByteArray("") : audio, QString(), user, from);
            });
}

void RadioServerSocket::relay(const QByteArray &audioData, const QString &message,
                              const Access::UserAccess &sender, RadioServerSlot *from)
{
    // A null audioData, not merely an empty one, selects chat: the text "hi" gives message-data
    // "hi" plus the user name and an empty location.
    QJsonObject packet;
    if (!audioData.isNull())
        packet.insert(QStringLiteral("audio-data"), QString::fromLatin1(audioData.toBase64()));
    else
        packet.insert(QStringLiteral("message-data"), message);
    packet.insert(QStringLiteral("user"), sender.username);
    packet.insert(QStringLiteral("location"), QString());
    const QByteArray bytes = Utils::jsonToPacket(packet);
    for (RadioServerSlot *slot : qAsConst(m_slots)) {
        // Compared by connection, not by user name: two stations logged in as the same user hear
        // each other.
        if (slot != from)
            slot->writeData(bytes);
    }
}
