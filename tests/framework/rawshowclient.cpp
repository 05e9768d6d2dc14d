/*
 * Collects what a server sends and lets a test wait for it. Incoming bytes pass through
 * onReadyRead, which keeps them verbatim and also cuts them into packets, adding one message per
 * packet. The wait methods all rest on waitFor, which spins the event loop so that onReadyRead can
 * run between checks.
 */
#include "rawshowclient.h"

#include "core/utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

RawShowClient::RawShowClient(QObject *parent) : QObject(parent)
{
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &RawShowClient::onReadyRead);
}

RawShowClient::~RawShowClient()
{
    // The socket is a child and is deleted only in ~QObject, after this class's members are gone;
    // aborting here closes it while they still exist.
    m_socket->abort();
}

void RawShowClient::limitReceiveBuffer(int bytes)
{
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

bool RawShowClient::connectTo(const QHostAddress &address, quint16 port, int timeoutMs)
{
    m_socket->connectToHost(address, port);
    // Success means a message arrived, not just a connection: a silent server gives false.
    // Messages left from before satisfy this at once unless clear() was called.
    return waitFor([this] { return count() >= 1; }, timeoutMs);
}

void RawShowClient::writeRaw(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void RawShowClient::send(const QJsonObject &message)
{
    writeRaw(Utils::jsonToPacket(message));
}

void RawShowClient::pause()
{
    m_paused = true;
    // The flag alone would let Qt go on buffering without limit; with the cap it stops at 4096
    // unread bytes, the kernel's buffer fills and TCP holds the peer back.
    m_socket->setReadBufferSize(4096);
}

void RawShowClient::resume()
{
    m_paused = false;
    m_socket->setReadBufferSize(0);
    // Bytes buffered during the pause have already had their signal, so they are fetched by hand.
    // The flag must be down by now, or this call returns at once.
    onReadyRead();
}

bool RawShowClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

// Leaves m_buffer alone, as it belongs to the packet reading still in progress.
void RawShowClient::clear()
{
    m_messages.clear();
    m_raw.clear();
}

void RawShowClient::onReadyRead()
{
    if (m_paused)
        return;
    // A copy of what arrives is kept whole for byte-exact checks.
    QByteArray bytes = m_socket->readAll();
    m_raw.append(bytes);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QList<QByteArray> packets;
    Utils::readPackets(&device, m_buffer, packets, qint64(1) << 30);
    for (const QByteArray &packet : qAsConst(packets)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(packet, &error);
        // Anything but an object, valid arrays included, is kept as text cut to 200 bytes, so
        // count() still equals the number of packets.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            m_messages.append(doc.object());
        else
            m_messages.append(QJsonObject{{"unparsed", QString::fromUtf8(packet.left(200))}});
    }
}

bool RawShowClient::waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when idle; the sleep keeps the loop from taking a whole
        // core.
        QThread::msleep(2);
    }
    return true;
}

bool RawShowClient::waitForCount(int wanted, int timeoutMs)
{
    return waitFor([this, wanted] { return count() >= wanted; }, timeoutMs);
}

bool RawShowClient::waitForDisconnected(int timeoutMs)
{
    return waitFor([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

QList<QJsonObject> RawShowClient::withKey(const QString &key) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &message : m_messages) {
        if (message.contains(key))
            found.append(message);
    }
    return found;
}
