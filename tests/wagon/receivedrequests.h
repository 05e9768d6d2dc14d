#pragma once

// Reading the requests the scripted wagon server received: the envelope of
// a peer line, the addresses of a scan request and the joystick a
// playback request carried.

#include "framework/wagonserverpeer.h"

#include "wagon/logging/logmanager.h"

#include "ClientServerMessages.pb.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ReceivedRequests {

using kd::dornbeck::client_server_messages::Request;

// The request a peer line framed alone, parsed.
inline Request parsed(const WagonServerPeer::Request &received)
{
    Request request;
    const QByteArray payload = received.frame.mid(4, received.frame.size() - 8);
    request.ParseFromArray(payload.constData(), payload.size());
    return request;
}

// The ip_to_scan entries of a scan request.
inline QStringList scannedAddresses(const WagonServerPeer::Request &received)
{
    const Request request = parsed(received);
    QStringList out;
    for (const std::string &address : request.client_request().scan_for_controllers_req().ip_to_scan())
        out << QString::fromStdString(address);
    return out;
}

// The addresses 10.11.x.y for x in [thirdFrom, thirdTo] and y in
// [fourthFrom, fourthTo], x first.
inline QStringList addressRange(int thirdFrom, int thirdTo, int fourthFrom, int fourthTo)
{
    QStringList out;
    for (int x = thirdFrom; x <= thirdTo; ++x) {
        for (int y = fourthFrom; y <= fourthTo; ++y)
            out << QStringLiteral("10.11.%1.%2").arg(x).arg(y);
    }
    return out;
}

// A joystick command as the server read it.
struct Joystick
{
    int deadman = -1;
    QList<int> speeds;
    QString client;
    QString playback;
};

inline Joystick joystick(const WagonServerPeer::Request &received)
{
    const auto playback = parsed(received).client_playback_request();
    Joystick out;
    out.deadman = int(playback.set_joystick().deadman());
    for (const qint32 speed : playback.set_joystick().speed_override())
        out.speeds << speed;
    out.client = QString::fromStdString(playback.client_name());
    out.playback = QString::fromStdString(playback.playback_name());
    return out;
}

// The log store's messages of the connection's category at `level`.
inline QStringList logTexts(KX::LogLevel level)
{
    QStringList out;
    for (const KX::LogEntry &entry : KX::LogManager::getInstance().messages()) {
        if (entry.category == QLatin1String("ServerConnection") && entry.level == level)
            out << entry.message;
    }
    return out;
}

} // namespace ReceivedRequests
