#pragma once

#include "show/access.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

class AppProperties;
class QTcpServer;
class RadioServerSlot;

// The intercom server's listener and relay: accepts stations, keeps their
// slots in connection order and passes the audio and chat of a logged-in
// station to every other logged-in station, tagged with the sender's user
// name. Only the audio or the text leaves the server, never credentials.
//
// Thread: created, used and deleted in the intercom server's thread.
class RadioServerSocket final : public QObject
{
    Q_OBJECT
public:
    // address and port: where to listen (every address, port 1026 in a
    // show; tests give their own). Port 0 takes a free port.
    RadioServerSocket(AppProperties *properties, Access *access, QObject *parent = nullptr,
                      const QHostAddress &address = QHostAddress::Any, quint16 port = 1026);
    ~RadioServerSocket() override;

    // Whether the platform needs a network session opened before listening
    // (bearer management); never the case on this system's platforms, so
    // the listener is made at once.
    static bool sessionRequired() { return false; }

    const QList<RadioServerSlot *> &slotList() const { return m_slots; }
    // The port listened on; 0 while not listening.
    quint16 serverPort() const;

    // Sends the audio (non-empty audioData) or else the text to every
    // logged-in slot but the sender.
    void relay(const QByteArray &audioData, const QString &message, const Access::UserAccess &sender,
               RadioServerSlot *from);

signals:
    // After each listening attempt: the port, 0 when it failed.
    void listening(quint16 port);

public slots:
    // Starts listening; only the first call counts.
    void start();
    void sessionOpened();
    // Accepts one pending connection.
    void sendFortune();

private:
    AppProperties *m_properties = nullptr;
    Access *m_access = nullptr;
    QHostAddress m_address;
    quint16 m_port = 1026;
    bool m_started = false;
    QList<RadioServerSlot *> m_slots;
    QTcpServer *m_listener = nullptr;
};
