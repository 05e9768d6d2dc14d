/*
 * Keeps a TCP link to the intercom server and carries JSON packets over it. Two single-shot timers
 * drive the attempts: one starts the next attempt, the other gives up on one that hangs. Outgoing
 * audio and chat are queued to sendToSocket(), which adds the credentials and writes. Incoming
 * bytes gather in a buffer, are cut into packets and leave as signals. The socket, the timers and
 * the buffer belong to the connection's thread; an atomic flag tells other threads whether the
 * link is up.
 */
#include "comms/intercom/radioclientconnection.h"

#include "comms/intercom/radiocredentials.h"
#include "comms/showprotocol.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTcpSocket>

RadioClientConnection::RadioClientConnection(AppProperties *properties,
                                             std::shared_ptr<RadioCredentials> credentials,
                                             const Options &options, QObject *parent)
    : QObject(parent), m_properties(properties), m_credentials(std::move(credentials)), m_options(options)
{
    // The socket and the timers belong to the thread that runs this constructor, and the first
    // attempt starts before it returns. The object must therefore be created in the thread it is
    // to live in.
    m_socket = new QTcpSocket(this);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &RadioClientConnection::connectSocket);
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, &RadioClientConnection::attemptTimedOut);
    if (m_properties)
        connect(m_properties, &AppProperties::settingsChanged, this, &RadioClientConnection::settingsChanged);
    connect(m_socket, &QTcpSocket::readyRead, this, &RadioClientConnection::readBuffer);
    connect(m_socket, &QTcpSocket::connected, this, &RadioClientConnection::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &RadioClientConnection::disconnected);
    connectSocket();
}

// Without properties the fixed address is used, even when following the link address was asked
// for.
QString RadioClientConnection::addressToUse() const
{
    if (m_options.followLinkIp && m_properties)
        return m_properties->linkIp();
    return m_options.fixedAddress;
}

void RadioClientConnection::settingsChanged()
{
    if (!m_options.followLinkIp || !m_properties)
        return;
    // Compared with the address of the last attempt, so a change to some other setting does not
    // break a working connection.
    if (m_properties->linkIp() == m_serverAddress)
        return;
    // Aborting a live connection runs disconnected(), which sets the retry timer to reconnectMs;
    // connectSocket() then restarts it with retryMs.
    m_socket->abort();
    connectSocket();
}

// An empty address leaves the stored one as it is and just forces a new attempt.
void RadioClientConnection::connectTo(const QString &address)
{
    if (!address.isEmpty() && m_properties)
        m_properties->setLinkIp(address);
    QMetaObject::invokeMethod(this, &RadioClientConnection::connectToPrivate, Qt::QueuedConnection);
}

void RadioClientConnection::connectSocket()
{
    // Also reached from the retry timer while an attempt is still running; that attempt is left
    // alone and the timer is not restarted here.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->abort();
    m_buffer.clear();
    m_serverAddress = addressToUse();
    emit attemptStarted(m_serverAddress);
    m_socket->connectToHost(m_serverAddress, m_options.port, QIODevice::ReadWrite,
                            QAbstractSocket::AnyIPProtocol);
    // With the default times, an attempt that fails at once is followed by another at 1000 ms. If
    // it is still connecting then, the retry check does nothing, the attempt timer aborts it at
    // 5000 ms, and the next one starts at 6000 ms. A failure between those two checks also waits
    // for the attempt timer.
    m_attemptTimer.start(m_options.attemptTimeoutMs);
    m_retryTimer.start(m_options.retryMs);
}

void RadioClientConnection::attemptTimedOut()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    // A host that never answers: give this attempt up and try again.
    m_socket->abort();
    m_retryTimer.start(m_options.retryMs);
}

void RadioClientConnection::connectToPrivate()
{
    m_socket->abort();
    connectSocket();
}

void RadioClientConnection::connected()
{
    m_attemptTimer.stop();
    m_retryTimer.stop();
    // Voice goes packet by packet: no waiting to fill segments.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Set before the signal, so that a listener may call sendMessageData() right away and not be
    // refused.
    m_connected.store(true);
    emit connectionStatusChanged(true);
    // An otherwise empty packet presents the credentials to the server at once, without waiting
    // for sound or chat.
    sendToSocket(QJsonObject());
}

void RadioClientConnection::disconnected()
{
    m_connected.store(false);
    // The rest of a half-received packet must not be put in front of the next connection's first
    // bytes.
    m_buffer.clear();
    emit connectionStatusChanged(false);
    m_retryTimer.start(m_options.reconnectMs);
}

void RadioClientConnection::sendAudioData(QByteArray audioData)
{
    // A capture thread held up for seconds hands over seconds of sound at
    // once; sent whole, its packet would pass what the server takes in one
    // packet and cost the connection. Pieces of whole samples keep every
    // packet small.
    for (int at = 0; at < audioData.size(); at += MaxAudioBytesPerPacket) {
        const QByteArray piece = audioData.mid(at, MaxAudioBytesPerPacket);
        const QJsonObject packet{{QStringLiteral("audio-data"), QString::fromLatin1(piece.toBase64())}};
        QMetaObject::invokeMethod(this, "sendToSocket", Qt::QueuedConnection, Q_ARG(QJsonObject, packet));
    }
}

// True means queued, not sent: if the link drops before the queued call runs, sendToSocket()
// discards the packet.
bool RadioClientConnection::sendMessageData(const QString &messageData)
{
    if (messageData.isEmpty() || !isConnected())
        return false;
    const QJsonObject packet{{QStringLiteral("message-data"), messageData}};
    QMetaObject::invokeMethod(this, "sendToSocket", Qt::QueuedConnection, Q_ARG(QJsonObject, packet));
    return true;
}

void RadioClientConnection::sendToSocket(QJsonObject dataObject)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Read at the moment of sending, so changed credentials apply from the next packet. Without a
    // credentials object, both keys are still sent, with empty values.
    if (m_credentials) {
        dataObject.insert(QStringLiteral("access"), m_credentials->access());
        dataObject.insert(QStringLiteral("password"), m_credentials->password());
    } else {
        dataObject.insert(QStringLiteral("access"), QJsonObject());
        dataObject.insert(QStringLiteral("password"), QString());
    }
    m_socket->write(Utils::jsonToPacket(dataObject));
}

void RadioClientConnection::readBuffer()
{
    QList<QByteArray> packets;
    const bool withinCap = Utils::readPackets(m_socket, m_buffer, packets, MaxUnfinishedBytes);
    // Complete packets are handed on before the cap is acted upon, so what arrived ahead of the
    // oversized remainder is not lost.
    for (const QByteArray &packet : qAsConst(packets))
        processDatagram(packet);
    if (!withinCap) {
        qCWarning(lcLink) << "RadioClientConnection: unfinished packet past" << MaxUnfinishedBytes
                          << "bytes from the server; reconnecting";
        // A connected socket reports disconnected(), which schedules the
        // next attempt.
        m_socket->abort();
    }
}

void RadioClientConnection::processDatagram(QByteArray datagram)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(datagram, &error);
    // A parse error is only logged here; the document is then null and the object test below ends
    // the call. Valid JSON that is not an object is dropped there without a log entry.
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLink).noquote() << "====ERROR:CLIENT:START====";
        qCDebug(lcLink).noquote() << ShowProtocol::maskedDump(datagram);
        qCDebug(lcLink).noquote() << "====ERROR:CLIENT:END====";
    }
    if (!doc.isObject())
        return;
    const QJsonObject packet = doc.object();
    const QJsonValue userValue = packet.value(QStringLiteral("user"));
    const QJsonValue locationValue = packet.value(QStringLiteral("location"));
    // A name or location that is not a string counts as empty, and the rest of the packet is still
    // used.
    const QString user = userValue.isString() ? userValue.toString() : QString();
    const QString location = locationValue.isString() ? locationValue.toString() : QString();
    const QJsonValue message = packet.value(QStringLiteral("message-data"));
    if (message.isString())
        emit messageReceived(message.toString(), user, location);
    const QJsonValue audio = packet.value(QStringLiteral("audio-data"));
    if (audio.isString())
        emit audioData(QByteArray::fromBase64(audio.toString().toUtf8()));
    // One packet can raise all three signals, in the order chat, audio, speaker; either a name or
    // a location is enough for the last.
    if (!user.isEmpty() || !location.isEmpty())
        emit speakerData(user, location);
}
