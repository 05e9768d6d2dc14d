/*
 * Turns one station's byte stream into packets and acts on each: readyRead() splits the stream,
 * handlePacket() checks the server password, then the access object, and after that emits audio or
 * chat or answers a credentials request. m_user holds the outcome of the latest check and also
 * gates writeData(), so speaking and hearing rest on the same login. m_gone marks a slot whose
 * socket has disconnected but whose deletion is still pending.
 */
#include "comms/intercom/radioserverslot.h"

#include "comms/showprotocol.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

RadioServerSlot::RadioServerSlot(QTcpSocket *socket, Access *access, AppProperties *properties,
                                 QObject *parent)
    : QObject(parent), m_socket(socket), m_properties(properties), m_access(access)
{
    // A socket from nextPendingConnection() is a child of its QTcpServer; the new parent lets it
    // outlive the listener and die with this slot.
    m_socket->setParent(this);
    // Voice goes packet by packet: no waiting to fill segments.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &RadioServerSlot::readyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &RadioServerSlot::clientDisconnected);
}

void RadioServerSlot::readyRead()
{
    if (m_gone)
        return;
    QList<QByteArray> packets;
    const bool withinCap = Utils::readPackets(m_socket, m_buffer, packets, MaxUnfinishedBytes);
    for (const QByteArray &packet : qAsConst(packets)) {
        // A wrong password closes the connection: nothing after it counts.
        if (m_gone || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        handlePacket(packet);
    }
    // Tested after the loop, so complete packets that arrived ahead of the oversized rest are
    // still handled.
    if (!withinCap && !m_gone) {
        qCWarning(lcLink) << "RadioServerSlot: unfinished packet past" << MaxUnfinishedBytes
                          << "bytes; connection closed";
        // Logged out first, because abort() emits disconnected() before it returns and runs
        // clientDisconnected() from here.
        m_user.type = Access::NoAccess;
        m_socket->abort();
    }
}

void RadioServerSlot::handlePacket(const QByteArray &piece)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(piece, &error);
    // A parse error is only logged here; the document is then null, so the isObject() test below
    // ends the call. The station is logged out but stays connected.
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLink).noquote() << "====ERROR:SERVER:START====";
        qCDebug(lcLink).noquote() << ShowProtocol::maskedDump(piece);
        qCDebug(lcLink).noquote() << "====ERROR:SERVER:END====";
    }
    // Every piece logs the station out until its credentials are checked.
    m_user.type = Access::NoAccess;
    if (!doc.isObject())
        return;
    const QJsonObject packet = doc.object();

    if (m_properties && m_properties->requiresAppPass()) {
        const QJsonValue given = packet.value(QStringLiteral("password"));
        if (!given.isString() || !m_properties->appPassMatches(given.toString())) {
            qCWarning(lcLink) << "RadioServerSlot: wrong or missing server password; connection closed";
            m_socket->disconnectFromHost();
            return;
        }
    }

    const QJsonValue access = packet.value(QStringLiteral("access"));
    // Without an access object m_user stays at NoAccess: a packet holding just a true
    // send-credentials is answered with the NoAccess name and an empty access-name.
    if (access.isObject() && m_access) {
        m_user = m_access->checkCredentials(access.toObject());
        // Wiped before m_user travels with the signals below.
        m_user.password.clear();
        m_user.passwordHash.clear();
    }

    if (m_user.type != Access::NoAccess) {
        const QJsonValue audio = packet.value(QStringLiteral("audio-data"));
        const QJsonValue message = packet.value(QStringLiteral("message-data"));
        // Audio wins when a packet holds both; its message is then dropped.
        if (audio.isString())
            emit audioData(QByteArray::fromBase64(audio.toString().toUtf8()), m_user, this);
        else if (message.isString())
            emit messageData(message.toString(), m_user, this);
    }

    const QJsonValue sendCredentials = packet.value(QStringLiteral("send-credentials"));
    if (sendCredentials.isBool() && sendCredentials.toBool() && !m_gone) {
        // The key text of a user record is a secret (a USB key): never sent.
        // Name and level only of a check that succeeded.
        const bool loggedIn = m_user.type != Access::NoAccess;
        const QJsonObject reply{{QStringLiteral("access-credentials"), Access::accessTypeName(m_user.type)},
                                {QStringLiteral("access-key"), QString()},
                                {QStringLiteral("access-name"), loggedIn ? m_user.username : QString()}};
        m_socket->write(Utils::jsonToPacket(reply));
    }
}

void RadioServerSlot::writeData(QByteArray data)
{
    if (m_gone || m_user.type == Access::NoAccess || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(data);
}

void RadioServerSlot::clientDisconnected()
{
    if (m_gone)
        return;
    // Set before the emit, so a second call does nothing. Deletion is deferred because this can
    // run inside readyRead(), when closing the connection ends it at once, and that loop still
    // reads m_gone afterwards.
    m_gone = true;
    emit disconnected(this);
    deleteLater();
}
