#pragma once

// A server connection and the scripted wagon server peer it talks to, on
// one loopback address per test; replies built here are framed by the peer.

#include "framework/wagonserverpeer.h"

#include "wagon/dkserverconnection.h"
#include "wagon/logging/logmanager.h"

#include "ClientServerMessages.pb.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtTest>

#include <memory>

using kd::dornbeck::client_server_messages::Request;
using kd::dornbeck::client_server_messages::Response;
using KX::DKServerConnection;

namespace ConnectionReplies {

inline QString hex(const Response &response)
{
    const std::string bytes = response.SerializeAsString();
    return QString::fromLatin1(QByteArray(bytes.data(), int(bytes.size())).toHex());
}

// A group rejection of `group` ("global", "client", "client_playback",
// "client_wagon", "playback_wagon") with `reason`.
inline Response groupRejection(const QString &group, int reason, quint32 sequenceNumber)
{
    Response r;
    r.set_sequence_number(sequenceNumber);
    if (group == QLatin1String("global")) {
        r.mutable_global_response()->mutable_global_request_rej()->set_reason(
            Response::GlobalRequestRej::Reason(reason));
    } else if (group == QLatin1String("client")) {
        r.mutable_client_response()->mutable_client_request_rej()->set_reason(
            Response::ClientRequestRej::Reason(reason));
    } else if (group == QLatin1String("client_playback")) {
        r.mutable_client_playback_response()->mutable_client_playback__request_rej()->set_reason(
            Response::ClientPlaybackRequestRej::Reason(reason));
    } else if (group == QLatin1String("client_wagon")) {
        r.mutable_client_wagon_response()->mutable_client_wagon_request_rej()->set_reason(
            Response::ClientWagonRequestRej::Reason(reason));
    } else {
        r.mutable_playback_wagon_response()->mutable_playback_wagon_request_rej()->set_reason(
            Response::PlaybackWagonRequestRej::Reason(reason));
    }
    return r;
}

// A get-messages confirmation naming `client`: a reply nothing acts on
// besides the handler of its request.
inline Response messagesReply(quint32 sequenceNumber, const std::string &client = "server")
{
    Response r;
    r.set_sequence_number(sequenceNumber);
    r.mutable_client_response()->set_client_name(client);
    r.mutable_client_response()->mutable_get_messages_cnf();
    return r;
}

} // namespace ConnectionReplies

// The log store's messages of the connection's category, as text.
inline QStringList connectionLogTexts()
{
    QStringList out;
    for (const KX::LogEntry &entry : KX::LogManager::getInstance().messages()) {
        if (entry.category == QLatin1String("ServerConnection"))
            out << entry.message;
    }
    return out;
}

class ConnectionSession
{
public:
    // Starts the peer on `host`; false (with a warning) when it did not.
    bool start(const QString &host)
    {
        QString error;
        if (!peer.start(host, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        connection = std::make_unique<DKServerConnection>();
        return true;
    }

    void connectToPeer() { connection->connectToServer(peer.host(), peer.udpPort(), peer.tcpPort()); }

    // Connects and waits until registered.
    bool connectAndRegister(int timeoutMs = 30000)
    {
        connectToPeer();
        return waitForState(DKServerConnection::Registered, timeoutMs);
    }

    bool waitForState(DKServerConnection::State state, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (connection->state() != state && !deadline.hasExpired())
            QTest::qWait(10);
        return connection->state() == state;
    }

    // Sends a request of the client group that the peer never answers
    // (get messages) with `callback`; its sequence number.
    quint32 sendUnanswered(DKServerConnection::ResponseCallback callback)
    {
        Request request;
        request.mutable_client_request()->set_client_name(connection->clientName().toStdString());
        request.mutable_client_request()->mutable_get_messages_req();
        connection->sendRequest(request, false, std::move(callback));
        return request.sequence_number();
    }

    // The peer sends `responses` as the records of one frame on `via`.
    void send(const QList<Response> &responses, const QString &via = QStringLiteral("udp"),
              const QString &options = QString())
    {
        QStringList records;
        for (const Response &r : responses)
            records << ConnectionReplies::hex(r);
        peer.scriptAndSync(QStringLiteral("send %1 %2 %3").arg(via, options, records.join(QLatin1Char(','))));
    }

    WagonServerPeer peer;
    std::unique_ptr<DKServerConnection> connection;
};
