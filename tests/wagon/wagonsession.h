#pragma once

// A registered server connection with one wagon, against the scripted
// wagon server peer: the peer lists the wagon in its server status, so the
// connection makes (and keeps) the wagon object itself. The test reads each
// request the peer received and has the peer send the reply it builds here.

#include "wagon/connectionsession.h"

#include "wagon/dkwagon.h"

#include <QMap>
#include <QPointer>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <atomic>
#include <string>

class WagonSession
{
public:
    static constexpr quint32 wagonId = 7;

    // Starts the peer on `host`, registers and waits for the wagon.
    bool start(const QString &host)
    {
        if (!s.start(host))
            return false;
        if (!s.peer.scriptAndSync(QStringLiteral("status wagons=%1").arg(wagonId)))
            return false;
        if (!s.connectAndRegister())
            return false;
        QDeadlineTimer deadline(30000);
        while (!s.connection->wagon(wagonId) && !deadline.hasExpired())
            QTest::qWait(10);
        wagon = s.connection->wagon(wagonId);
        return !wagon.isNull();
    }

    // The record of a frame the peer rebuilt, parsed.
    static Request parsed(const WagonServerPeer::Request &received)
    {
        Request request;
        const QByteArray record = received.frame.mid(4, received.frame.size() - 8);
        request.ParseFromArray(record.constData(), record.size());
        return request;
    }

    // The next request of `member` not yet taken by this call (waits for
    // it); `ok` tells whether it came.
    Request next(const QString &member, bool *ok)
    {
        const int index = m_taken.value(member);
        *ok = s.peer.waitForRequests(member, index + 1, 30000);
        if (!*ok)
            return {};
        m_taken[member] = index + 1;
        return parsed(s.peer.requests(member).at(index));
    }

    // Waits until the peer has received everything sent so far and counts
    // every request received as taken.
    bool skipAll()
    {
        const int markers = received(QStringLiteral("get_messages_req"));
        s.sendUnanswered(DKServerConnection::ResponseCallback());
        if (!s.peer.waitForRequests(QStringLiteral("get_messages_req"), markers + 1, 30000))
            return false;
        m_taken.clear();
        for (const WagonServerPeer::Request &r : s.peer.requests())
            m_taken[r.member] += 1;
        return true;
    }

    // Requests of `member` received so far, taken or not.
    int received(const QString &member) { return s.peer.requests(member).size(); }

    // A reply to `request` in its own group (or in `group`, a field name of
    // Response such as "client_wagon_response"), addressed as the request
    // was, whose member is the field `member` of that group.
    static Response reply(const Request &request, const std::string &member,
                          std::string group = std::string())
    {
        Response response;
        response.set_sequence_number(request.sequence_number());
        if (group.empty())
            group = request.has_client_wagon_request() ? "client_wagon_response" : "playback_wagon_response";
        if (group == "client_wagon_response") {
            auto *g = response.mutable_client_wagon_response();
            g->set_client_name(clientName(request));
            g->set_wagon_id(wagonIdOf(request));
        } else if (group == "playback_wagon_response") {
            auto *g = response.mutable_playback_wagon_response();
            g->set_client_name(clientName(request));
            g->set_playback_name(request.playback_wagon_request().playback_name());
            g->set_wagon_id(wagonIdOf(request));
        } else {
            response.mutable_client_response()->set_client_name(clientName(request));
            response.mutable_client_response()->mutable_get_messages_cnf();
            return response;
        }
        google::protobuf::Message *g = response.GetReflection()->MutableMessage(
            &response, response.GetDescriptor()->FindFieldByName(group));
        const google::protobuf::FieldDescriptor *field = g->GetDescriptor()->FindFieldByName(member);
        if (field)
            g->GetReflection()->MutableMessage(g, field);
        return response;
    }

    // The peer sends `response`; returns once the client has handled it
    // (a marker reply in the same frame has reached its handler).
    bool deliver(const Response &response)
    {
        auto handled = std::make_shared<std::atomic<bool>>(false);
        const quint32 marker = s.sendUnanswered([handled](const Response &) { *handled = true; });
        s.send(
            {response, ConnectionReplies::messagesReply(marker, s.connection->clientName().toStdString())});
        QDeadlineTimer deadline(30000);
        while (!*handled && !deadline.hasExpired())
            QTest::qWait(5);
        return *handled;
    }

    ConnectionSession s;
    QPointer<KX::DKWagon> wagon;

private:
    static std::string clientName(const Request &request)
    {
        return request.has_client_wagon_request() ? request.client_wagon_request().client_name()
                                                  : request.playback_wagon_request().client_name();
    }
    static quint32 wagonIdOf(const Request &request)
    {
        return request.has_client_wagon_request() ? request.client_wagon_request().wagon_id()
                                                  : request.playback_wagon_request().wagon_id();
    }

    QMap<QString, int> m_taken;
};
